# What a list revision is, the one place that says so: which texts are
# revisions, where a list states its own, and the package version and man
# page date each gives. The build includes it (public_suffix/CMakeLists.txt,
# packaging/version.cmake), and so do scripts run by cmake -P; run as a
# script itself, it answers for one revision or one list:
#
#   cmake -DREVISION=TEXT -P revision.cmake   prints three lines: the package
#       version's part after "+psl", the date (empty if none), and why TEXT
#       is no revision (empty if it is one)
#   cmake -DLIST=FILE -P revision.cmake       prints two lines: the revision
#       FILE states (its header, else its name's date, else "unknown"), and
#       FILE:LINE: reason when its header is refused (then the first is empty)
#
# A revision goes into a C++ string, messages, a file name and a package
# version as it is, so it is 1 to 64 letters, digits and "._:+-", starting
# with a letter or digit. One that begins with a date (a month 01-12, a day
# 01-31: 2026-08-19, 20260819, 2026-08, 2026-08-01_10-00-00_UTC) gives the
# version part 20260819, 20260800 (a month sorts before its first day) or
# 20260801.100000 (the digits after the date: a time sorts after its date
# alone). Any other revision gives "0." and its text, with every character a
# Debian version may not hold made a ".", which sorts before every dated one,
# so that it is never taken for an upgrade; it has no date.
#
# build_table reads a list's revision the same way when it is not given one
# (builder::list_revision); tests/generator_test.py holds the two to the
# same answers.
include_guard(GLOBAL)
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

set(PUBLIC_SUFFIX_REVISION_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# Sets OUT to the length of TEXT before its first NUL, where a CMake regular
# expression ends (a CMake string does not); the whole length without one.
function(_revision_before_nul text out)
    set(length 0)
    if(text MATCHES "^(.*)$")
        string(LENGTH "${CMAKE_MATCH_1}" length)
    endif()
    set(${out} ${length} PARENT_SCOPE)
endfunction()

# Sets OUT to TEXT for a one-line message, its ASCII control characters
# (NUL included) written as \xNN.
function(_revision_shown text out)
    _revision_before_nul("${text}" at)
    string(LENGTH "${text}" length)
    if(at LESS length)
        string(SUBSTRING "${text}" ${at} 1 nul)
        set(shown "")
        while(NOT at EQUAL -1)
            string(SUBSTRING "${text}" 0 ${at} head)
            math(EXPR at "${at} + 1")
            string(SUBSTRING "${text}" ${at} -1 text)
            string(APPEND shown "${head}\\x00")
            string(FIND "${text}" "${nul}" at)
        endwhile()
        set(text "${shown}${text}")
    endif()
    foreach(code RANGE 1 31)
        string(ASCII ${code} char)
        math(EXPR high "${code} / 16")
        math(EXPR low "${code} % 16")
        string(SUBSTRING "0123456789abcdef" ${low} 1 low)
        string(REPLACE "${char}" "\\x${high}${low}" text "${text}")
    endforeach()
    string(ASCII 127 delete)
    string(REPLACE "${delete}" "\\x7f" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# public_suffix_read_revision(REVISION): sets in the caller revision_version
# (the package version's part after "+psl"), revision_date (YYYY-MM-DD or
# YYYY-MM; empty for a revision that does not begin with a date) and
# revision_problem (why REVISION is no revision; empty for a good one).
function(public_suffix_read_revision revision)
    string(LENGTH "${revision}" length)
    _revision_before_nul("${revision}" before_nul)
    if(length GREATER 64 OR before_nul LESS length
       OR NOT revision MATCHES "^[0-9A-Za-z][0-9A-Za-z._:+-]*$")
        set(problem "is not 1 to 64 letters, digits and '._:+-' starting with a letter or digit")
    else()
        set(problem "")
    endif()
    set(date "")
    if(revision MATCHES "^([0-9][0-9][0-9][0-9])-?([0-9][0-9])(-?([0-9][0-9]))?(.*)$")
        set(year "${CMAKE_MATCH_1}")
        set(month "${CMAKE_MATCH_2}")
        set(day "${CMAKE_MATCH_4}")
        set(rest "${CMAKE_MATCH_5}")
        # Digits that are no date (a commit hash, a build number) give none.
        if(month GREATER_EQUAL 1 AND month LESS_EQUAL 12
           AND (day STREQUAL "" OR (day GREATER_EQUAL 1 AND day LESS_EQUAL 31)))
            string(REGEX REPLACE "[^0-9]" "" time "${rest}")
            if(day STREQUAL "")
                set(version "${year}${month}00")
                set(date "${year}-${month}")
            else()
                set(version "${year}${month}${day}")
                set(date "${year}-${month}-${day}")
            endif()
            if(NOT time STREQUAL "")
                string(APPEND version ".${time}")
            endif()
        endif()
    endif()
    if(date STREQUAL "")
        # One "." for each character, not for each byte of its UTF-8.
        string(ASCII 128 continuation_first)
        string(ASCII 191 continuation_last)
        string(REGEX REPLACE "[${continuation_first}-${continuation_last}]" "" version "0.${revision}")
        string(REGEX REPLACE "[^A-Za-z0-9.+~]" "." version "${version}")
    endif()
    set(revision_version "${version}" PARENT_SCOPE)
    set(revision_date "${date}" PARENT_SCOPE)
    set(revision_problem "${problem}" PARENT_SCOPE)
endfunction()

# public_suffix_list_revision(LIST REVISION_VAR REFUSAL_VAR): sets
# REVISION_VAR to the revision the list file LIST states, and REFUSAL_VAR to
# empty; or, when the list cannot state one, REVISION_VAR to empty and
# REFUSAL_VAR to "LIST:LINE: reason" ("LIST: reason" for the whole file).
# The revision is the first "// VERSION: ..." line's among the first 50
# lines, else a date in the file's name (four digits, two, perhaps two more,
# with or without hyphens between), else "unknown". A stated revision that is
# no revision is refused, and so is a list whose line ends hide its lines (a
# CR that ends none: CR-only line ends would make the file one header line).
function(public_suffix_list_revision list revision_var refusal_var)
    set(${revision_var} "" PARENT_SCOPE)
    set(${refusal_var} "" PARENT_SCOPE)
    file(READ "${list}" data)
    # What may stand after "//" before "VERSION:": the ASCII white space of
    # Unicode (tab to carriage return, the separators U+001C-001F, space); a
    # line holds no line feed.
    set(spaces " \t\r")
    foreach(code 11 12 28 29 30 31)
        string(ASCII ${code} char)
        string(APPEND spaces "${char}")
    endforeach()

    # A CR that ends no line. (A regular expression ends at a NUL, so one
    # past a NUL is left to the build, where build_table refuses it.)
    _revision_before_nul("${data}" before_nul)
    string(SUBSTRING "${data}" 0 ${before_nul} text)
    string(FIND "${text}" "\r" cr)
    if(NOT cr EQUAL -1 AND text MATCHES "\r[^\r\n]")
        string(FIND "${text}" "\n" lf)
        if(lf EQUAL -1)
            set(${refusal_var} "${list}: line ends are CR only; a list's lines end with LF or CR LF" PARENT_SCOPE)
        else()
            string(REGEX REPLACE "\r[^\r\n].*$" "" before "${text}")
            string(REGEX REPLACE "[^\n]" "" line_feeds "${before}")
            string(LENGTH "${line_feeds}" number)
            math(EXPR number "${number} + 1")
            set(${refusal_var}
                "${list}:${number}: a CR that ends no line (line ends mixing CR only with LF)" PARENT_SCOPE)
        endif()
        return()
    endif()

    # The lines are cut from `data` by position, which a NUL does not stop;
    # a regular expression looks only at a line's start, up to any NUL.
    set(rest "${data}")
    foreach(number RANGE 1 50)
        string(FIND "${rest}" "\n" end)
        if(end EQUAL -1)
            set(line "${rest}")
        else()
            string(SUBSTRING "${rest}" 0 ${end} line)
        endif()
        string(SUBSTRING "${line}" 0 2 opening)
        if(opening STREQUAL "//")
            string(SUBSTRING "${line}" 2 -1 after)
            if(after MATCHES "^([${spaces}]+)")
                string(LENGTH "${CMAKE_MATCH_1}" skip)
                string(SUBSTRING "${after}" ${skip} -1 after)
            endif()
            string(SUBSTRING "${after}" 0 8 keyword)
            if(keyword STREQUAL "VERSION:")
                string(SUBSTRING "${after}" 8 -1 stated)
                if(stated MATCHES "^([ \t\r]+)")
                    string(LENGTH "${CMAKE_MATCH_1}" skip)
                    string(SUBSTRING "${stated}" ${skip} -1 stated)
                endif()
                string(LENGTH "${stated}" stated_length)
                while(stated_length GREATER 0)
                    math(EXPR last "${stated_length} - 1")
                    string(SUBSTRING "${stated}" ${last} 1 char)
                    if(NOT char STREQUAL " " AND NOT char STREQUAL "\t" AND NOT char STREQUAL "\r")
                        break()
                    endif()
                    string(SUBSTRING "${stated}" 0 ${last} stated)
                    set(stated_length ${last})
                endwhile()
                public_suffix_read_revision("${stated}")
                if(revision_problem)
                    _revision_shown("${stated}" shown)
                    set(${refusal_var} "${list}:${number}: revision '${shown}' ${revision_problem}" PARENT_SCOPE)
                else()
                    set(${revision_var} "${stated}" PARENT_SCOPE)
                endif()
                return()
            endif()
        endif()
        if(end EQUAL -1)
            break()
        endif()
        math(EXPR end "${end} + 1")
        string(SUBSTRING "${rest}" ${end} -1 rest)
    endforeach()

    string(REGEX REPLACE "^.*[/\\]" "" name "${list}")
    if(name MATCHES "([0-9][0-9][0-9][0-9])-?([0-9][0-9])(-?([0-9][0-9]))?")
        set(revision "${CMAKE_MATCH_1}-${CMAKE_MATCH_2}")
        if(NOT "${CMAKE_MATCH_4}" STREQUAL "")
            string(APPEND revision "-${CMAKE_MATCH_4}")
        endif()
        set(${revision_var} "${revision}" PARENT_SCOPE)
    else()
        set(${revision_var} "unknown" PARENT_SCOPE)
    endif()
endfunction()

cmake_policy(POP)

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(DEFINED REVISION)
        public_suffix_read_revision("${REVISION}")
        execute_process(COMMAND "${CMAKE_COMMAND}" -E echo
            "${revision_version}\n${revision_date}\n${revision_problem}")
    elseif(DEFINED LIST)
        public_suffix_list_revision("${LIST}" revision refusal)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${revision}\n${refusal}")
    else()
        message(FATAL_ERROR "usage: cmake -DREVISION=TEXT -P ${CMAKE_CURRENT_LIST_FILE}\n"
            "       cmake -DLIST=FILE -P ${CMAKE_CURRENT_LIST_FILE}")
    endif()
endif()
