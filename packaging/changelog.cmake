# CHANGELOG.md, read by CMake: the newest release's date for version.cmake,
# and the Debian changelog that both packages install, written when the
# build is configured. packaging/README.md describes the form CHANGELOG.md
# keeps for this:
#
#   ## Unreleased                               at most one, before the releases
#   ## VERSION — YYYY-MM-DD                     a release, the newest first
#   Built with the Public Suffix List of revision REVISION.   once in a release
#   ### Group                                   optional
#   - A bullet, its further lines
#     indented by two spaces.
#
# Text before the first "## " heading is the file's own introduction. Inside
# a section every other non-blank line is refused, so that nothing written
# there is left out of the Debian changelog unnoticed.
include_guard(GLOBAL)
# The functions keep these policies whoever includes this file, a script
# run by cmake -P included.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

# A Debian changelog line holds at most this many characters.
set(DOMAINCHECK_CHANGELOG_WIDTH 80)

# Stops the configuration (or the script) with FILE:LINE: reason, the reason
# given in one or more pieces.
function(_changelog_refuse file line)
    string(CONCAT reason ${ARGN})
    message(FATAL_ERROR "${file}:${line}: ${reason}")
endfunction()

# Sets `lines` in the caller to the lines of FILE as a list. The characters
# that a CMake list treats specially (";", "[", "]", and "\", which escapes
# the ";" that separates two items) are held as control characters, which
# _changelog_text turns back. (file(READ) has made line ends of CR LF plain
# LFs already.)
function(_changelog_lines file)
    file(READ "${file}" text)
    string(ASCII 28 semicolon)
    string(ASCII 29 open)
    string(ASCII 30 close)
    string(ASCII 31 backslash)
    string(REPLACE "\\" "${backslash}" text "${text}")
    string(REPLACE ";" "${semicolon}" text "${text}")
    string(REPLACE "[" "${open}" text "${text}")
    string(REPLACE "]" "${close}" text "${text}")
    string(REGEX REPLACE "\n$" "" text "${text}")
    string(REPLACE "\n" ";" text "${text}")
    set(lines "${text}" PARENT_SCOPE)
endfunction()

# Sets OUT to TEXT with the characters that _changelog_lines held turned
# back, and the Markdown marks of code (`) taken out: the Debian changelog
# is plain text.
function(_changelog_text text out)
    string(ASCII 28 semicolon)
    string(ASCII 29 open)
    string(ASCII 30 close)
    string(ASCII 31 backslash)
    string(REPLACE "`" "" text "${text}")
    string(REPLACE "${backslash}" "\\" text "${text}")
    string(REPLACE "${semicolon}" ";" text "${text}")
    string(REPLACE "${open}" "[" text "${text}")
    string(REPLACE "${close}" "]" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Reads FILE into global properties, one set per section in the file's order:
#   changelog_sections         s0;s1;...
#   changelog_<s>_version      the version; empty for "Unreleased"
#   changelog_<s>_date         YYYY-MM-DD; empty for "Unreleased"
#   changelog_<s>_revision     the list revision of the release
#   changelog_<s>_line         the line of its heading, for messages
#   changelog_<s>_groups       g0;g1;... in order; g0 holds the bullets
#                              before the first group heading
#   changelog_<s>_<g>_name     the group's heading (empty for g0)
#   changelog_<s>_<g>_items    its bullets, each one line of text (still
#                              held as _changelog_lines holds them)
# Every rule of the form is checked here.
function(domaincheck_read_changelog file)
    _changelog_lines("${file}")
    set(sections "")
    set(section "")
    set(group "")
    set(item "")       # the bullet being read, to be stored when it ends
    set(in_item FALSE)
    set(number 0)
    set(previous_version "")
    set(previous_date "")
    # Stores the bullet read so far; a macro, so that it sees the loop's
    # variables.
    macro(end_item)
        if(in_item)
            set_property(GLOBAL APPEND PROPERTY "changelog_${section}_${group}_items" "${item}")
            set(in_item FALSE)
        endif()
    endmacro()
    macro(end_section)
        end_item()
        if(section)
            get_property(groups GLOBAL PROPERTY "changelog_${section}_groups")
            set(any_item FALSE)
            foreach(g IN LISTS groups)
                get_property(items GLOBAL PROPERTY "changelog_${section}_${g}_items")
                get_property(name GLOBAL PROPERTY "changelog_${section}_${g}_name")
                if(NOT items STREQUAL "")
                    set(any_item TRUE)
                elseif(NOT name STREQUAL "")
                    _changelog_refuse("${file}" "${group_line_${g}}" "the group \"${name}\" has no bullet")
                endif()
            endforeach()
            get_property(heading_line GLOBAL PROPERTY "changelog_${section}_line")
            if(NOT any_item)
                _changelog_refuse("${file}" "${heading_line}" "a section without a bullet")
            endif()
            get_property(version GLOBAL PROPERTY "changelog_${section}_version")
            get_property(revision GLOBAL PROPERTY "changelog_${section}_revision")
            if(version AND NOT revision)
                _changelog_refuse("${file}" "${heading_line}" "release ${version} names no list revision "
                    "(a line \"Built with the Public Suffix List of revision REVISION.\")")
            endif()
        endif()
    endmacro()

    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        string(REGEX REPLACE " +$" "" line "${line}")
        if(line MATCHES "^## ")
            end_section()
            list(LENGTH sections index)
            set(section "s${index}")
            if(line STREQUAL "## Unreleased")
                if(index GREATER 0)
                    _changelog_refuse("${file}" "${number}" "\"Unreleased\" comes before every release")
                endif()
                set(version "")
                set(date "")
            elseif(line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) (—|-) ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
                set(version "${CMAKE_MATCH_1}")
                set(date "${CMAKE_MATCH_3}-${CMAKE_MATCH_4}-${CMAKE_MATCH_5}")
                domaincheck_day_of_week("${CMAKE_MATCH_3}" "${CMAKE_MATCH_4}" "${CMAKE_MATCH_5}" day)
                if(day STREQUAL "")
                    _changelog_refuse("${file}" "${number}" "${date} is no date")
                endif()
                if(previous_version AND NOT previous_version VERSION_GREATER version)
                    _changelog_refuse("${file}" "${number}" "release ${version} follows ${previous_version}: "
                        "the newest release comes first")
                endif()
                if(previous_date AND previous_date STRLESS date)
                    _changelog_refuse("${file}" "${number}" "release ${version} of ${date} is older than "
                        "${previous_version} of ${previous_date}, but dated later")
                endif()
                set(previous_version "${version}")
                set(previous_date "${date}")
            else()
                _changelog_refuse("${file}" "${number}" "a section heading is \"## Unreleased\" or "
                    "\"## VERSION — YYYY-MM-DD\", not \"${line}\"")
            endif()
            list(APPEND sections "${section}")
            set_property(GLOBAL PROPERTY "changelog_${section}_version" "${version}")
            set_property(GLOBAL PROPERTY "changelog_${section}_date" "${date}")
            set_property(GLOBAL PROPERTY "changelog_${section}_revision" "")
            set_property(GLOBAL PROPERTY "changelog_${section}_line" "${number}")
            set_property(GLOBAL PROPERTY "changelog_${section}_groups" g0)
            set_property(GLOBAL PROPERTY "changelog_${section}_g0_name" "")
            set_property(GLOBAL PROPERTY "changelog_${section}_g0_items" "")
            set(group g0)
            continue()
        endif()
        if(NOT section)
            continue()  # the introduction
        endif()
        if(line STREQUAL "")
            end_item()
        elseif(line MATCHES "^### (.+)$")
            end_item()
            set(name "${CMAKE_MATCH_1}")
            get_property(groups GLOBAL PROPERTY "changelog_${section}_groups")
            foreach(g IN LISTS groups)
                get_property(other GLOBAL PROPERTY "changelog_${section}_${g}_name")
                if(other STREQUAL name)
                    _changelog_refuse("${file}" "${number}" "a second group \"${name}\" in one section")
                endif()
            endforeach()
            list(LENGTH groups index)
            set(group "g${index}")
            set(group_line_${group} "${number}")
            set_property(GLOBAL APPEND PROPERTY "changelog_${section}_groups" "${group}")
            set_property(GLOBAL PROPERTY "changelog_${section}_${group}_name" "${name}")
            set_property(GLOBAL PROPERTY "changelog_${section}_${group}_items" "")
        elseif(line MATCHES "^- (.+)$")
            end_item()
            set(item "${CMAKE_MATCH_1}")
            set(in_item TRUE)
        elseif(in_item AND NOT line MATCHES "^  [-*+] " AND line MATCHES "^  ([^ ].*)$")
            string(APPEND item " ${CMAKE_MATCH_1}")
        elseif(line MATCHES "^Built with the Public Suffix List of revision ([^ ]+)\\.$")
            end_item()
            set(revision "${CMAKE_MATCH_1}")
            get_property(version GLOBAL PROPERTY "changelog_${section}_version")
            get_property(stated GLOBAL PROPERTY "changelog_${section}_revision")
            if(NOT version)
                _changelog_refuse("${file}" "${number}" "\"Unreleased\" names no list revision: "
                    "the package names the one it is built with")
            elseif(NOT stated STREQUAL "")
                _changelog_refuse("${file}" "${number}" "a second list revision for ${version}")
            endif()
            set_property(GLOBAL PROPERTY "changelog_${section}_revision" "${revision}")
        else()
            _changelog_refuse("${file}" "${number}" "neither a bullet (\"- \"), its continuation "
                "(indented by two spaces), a group heading (\"### \") nor the list revision: \"${line}\"")
        endif()
    endforeach()
    end_section()
    set(releases "${sections}")
    if(NOT releases STREQUAL "")
        get_property(first GLOBAL PROPERTY "changelog_s0_version")
        if(first STREQUAL "")
            list(REMOVE_AT releases 0)
        endif()
    endif()
    if(releases STREQUAL "")
        _changelog_refuse("${file}" "${number}" "no release")
    endif()
    set_property(GLOBAL PROPERTY changelog_sections "${sections}")
endfunction()

# Sets OUT to the English abbreviation of the day of the week of YEAR-MONTH-DAY
# (Gregorian calendar), or to nothing when that is no date.
function(domaincheck_day_of_week year month day out)
    math(EXPR year "${year}")    # "08" -> 8
    math(EXPR month "${month}")
    math(EXPR day "${day}")
    set(lengths 31 28 31 30 31 30 31 31 30 31 30 31)
    math(EXPR by4 "${year} % 4")
    math(EXPR by100 "${year} % 100")
    math(EXPR by400 "${year} % 400")
    if((by4 EQUAL 0 AND NOT by100 EQUAL 0) OR by400 EQUAL 0)
        set(leap TRUE)
    else()
        set(leap FALSE)
    endif()
    if(month LESS 1 OR month GREATER 12 OR day LESS 1)
        set(${out} "" PARENT_SCOPE)
        return()
    endif()
    math(EXPR index "${month} - 1")
    list(GET lengths ${index} length)
    if(month EQUAL 2 AND leap)
        set(length 29)
    endif()
    if(day GREATER length)
        set(${out} "" PARENT_SCOPE)
        return()
    endif()
    # Sakamoto's method: the offset of each month's first day, with January
    # and February counted as the previous year's last months.
    set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    list(GET offsets ${index} offset)
    if(month LESS 3)
        math(EXPR year "${year} - 1")
    endif()
    math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
    set(names Sun Mon Tue Wed Thu Fri Sat)
    list(GET names ${weekday} name)
    set(${out} "${name}" PARENT_SCOPE)
endfunction()

# Sets OUT to the date of the newest release in FILE (YYYY-MM-DD).
function(domaincheck_newest_release_date file out)
    domaincheck_read_changelog("${file}")
    get_property(sections GLOBAL PROPERTY changelog_sections)
    foreach(section IN LISTS sections)
        get_property(date GLOBAL PROPERTY "changelog_${section}_date")
        if(NOT date STREQUAL "")
            set(${out} "${date}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()

# Appends to the caller's `text` the bullet TEXT wrapped at the width: FIRST
# before its first line, REST before each further one. A word longer than a
# line gets a line of its own.
function(_changelog_wrap first rest bullet)
    # Wrapped as _changelog_lines holds it, so that the words make a list;
    # each held character stands for one, so the lengths are the same.
    string(REPLACE "`" "" bullet "${bullet}")
    string(REGEX REPLACE "  +" " " bullet "${bullet}")
    string(REPLACE " " ";" words "${bullet}")
    set(line "${first}")
    set(line_is_empty TRUE)
    set(wrapped "")
    foreach(word IN LISTS words)
        string(LENGTH "${line} ${word}" length)
        if(line_is_empty)
            string(APPEND line "${word}")
            set(line_is_empty FALSE)
        elseif(length GREATER DOMAINCHECK_CHANGELOG_WIDTH)
            string(APPEND wrapped "${line}\n")
            set(line "${rest}${word}")
        else()
            string(APPEND line " ${word}")
        endif()
    endforeach()
    _changelog_text("${wrapped}${line}\n" wrapped)
    string(APPEND text "${wrapped}")
    set(text "${text}" PARENT_SCOPE)
endfunction()

# Appends to the caller's `text` the bullets of the sections given (their
# ids), as the changes of one Debian changelog entry: the bullets before any
# group first, then each group, the groups of the same name in the sections
# merged, in the order given.
function(_changelog_changes)
    set(sections ${ARGN})
    set(names "")        # group names, in order; "-" stands for the bullets
    set(index 0)         # before any group
    foreach(section IN LISTS sections)
        get_property(groups GLOBAL PROPERTY "changelog_${section}_groups")
        foreach(g IN LISTS groups)
            get_property(name GLOBAL PROPERTY "changelog_${section}_${g}_name")
            get_property(items GLOBAL PROPERTY "changelog_${section}_${g}_items")
            if(name STREQUAL "")
                set(name "-")
            endif()
            string(MD5 key "${name}")
            list(FIND names "${name}" found)
            if(found EQUAL -1)
                list(APPEND names "${name}")
                set(items_${key} "")
            endif()
            list(APPEND items_${key} ${items})
        endforeach()
    endforeach()
    foreach(name IN LISTS names)
        string(MD5 key "${name}")
        if(items_${key} STREQUAL "")
            continue()
        endif()
        if(name STREQUAL "-")
            foreach(item IN LISTS items_${key})
                _changelog_wrap("  * " "    " "${item}")
            endforeach()
        else()
            _changelog_wrap("  * " "    " "${name}:")
            foreach(item IN LISTS items_${key})
                _changelog_wrap("    - " "      " "${item}")
            endforeach()
        endif()
    endforeach()
    set(text "${text}" PARENT_SCOPE)
endfunction()

# domaincheck_debian_changelog(OUT MARKDOWN file PACKAGE name MAINTAINER who
#     NEWEST_VERSION version NEWEST_REVISION revision VERSION_FUNCTION fn
#     [PROJECT_VERSION version])
# Sets OUT to the Debian changelog of MARKDOWN: an entry for each release,
# the newest first, each dated by its heading. The newest release's entry
# has the version NEWEST_VERSION and ends with the list revision the package
# is built with, NEWEST_REVISION; "Unreleased" bullets go into it too, as
# they are in the package built from this tree, merged into its groups of
# the same name. Every older entry has the version that
# FN(RELEASE_VERSION REVISION OUT_VAR) gives it. When PROJECT_VERSION is
# given, the newest release must be it.
# A release is dated midnight UTC of its day, and an hour later for each
# older release of the same day, since Debian wants each entry dated later
# than the one before.
function(domaincheck_debian_changelog out)
    cmake_parse_arguments(PARSE_ARGV 1 arg ""
        "MARKDOWN;PACKAGE;MAINTAINER;NEWEST_VERSION;NEWEST_REVISION;VERSION_FUNCTION;PROJECT_VERSION" "")
    domaincheck_read_changelog("${arg_MARKDOWN}")
    get_property(sections GLOBAL PROPERTY changelog_sections)
    set(unreleased "")
    get_property(first GLOBAL PROPERTY "changelog_s0_version")
    if(first STREQUAL "")
        list(POP_FRONT sections unreleased)
    endif()
    list(GET sections 0 newest)
    get_property(newest_version GLOBAL PROPERTY "changelog_${newest}_version")
    if(arg_PROJECT_VERSION AND NOT newest_version STREQUAL arg_PROJECT_VERSION)
        get_property(line GLOBAL PROPERTY "changelog_${newest}_line")
        _changelog_refuse("${arg_MARKDOWN}" "${line}" "the newest release is ${newest_version}, but "
            "the project's version is ${arg_PROJECT_VERSION}: CHANGELOG.md needs a section "
            "\"## ${arg_PROJECT_VERSION} — YYYY-MM-DD\"")
    endif()
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    set(text "")
    foreach(section IN LISTS sections)
        get_property(version GLOBAL PROPERTY "changelog_${section}_version")
        get_property(date GLOBAL PROPERTY "changelog_${section}_date")
        get_property(revision GLOBAL PROPERTY "changelog_${section}_revision")
        if(section STREQUAL newest)
            set(debian_version "${arg_NEWEST_VERSION}")
        else()
            _changelog_text("${revision}" revision)
            cmake_language(CALL "${arg_VERSION_FUNCTION}" "${version}" "${revision}" debian_version)
        endif()
        if(NOT text STREQUAL "")
            string(APPEND text "\n")
        endif()
        string(APPEND text "${arg_PACKAGE} (${debian_version}) unstable; urgency=medium\n\n")
        if(section STREQUAL newest)
            _changelog_changes("${unreleased}" "${section}")
            _changelog_wrap("  * " "    " "Built with the list of revision ${arg_NEWEST_REVISION}.")
        else()
            _changelog_changes("${section}")
        endif()
        # The hour: the older releases of the same day.
        set(hour 0)
        set(older FALSE)
        foreach(other IN LISTS sections)
            if(other STREQUAL section)
                set(older TRUE)
            elseif(older)
                get_property(other_date GLOBAL PROPERTY "changelog_${other}_date")
                if(other_date STREQUAL date)
                    math(EXPR hour "${hour} + 1")
                endif()
            endif()
        endforeach()
        if(hour GREATER 23)
            get_property(line GLOBAL PROPERTY "changelog_${section}_line")
            _changelog_refuse("${arg_MARKDOWN}" "${line}" "more than 24 releases on ${date}")
        endif()
        string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _ "${date}")
        set(year "${CMAKE_MATCH_1}")
        set(month "${CMAKE_MATCH_2}")
        set(day "${CMAKE_MATCH_3}")
        domaincheck_day_of_week("${year}" "${month}" "${day}" weekday)
        math(EXPR month_index "${month} - 1")   # "08" is 8, not an octal number
        list(GET months ${month_index} month_name)
        if(hour LESS 10)
            set(hour "0${hour}")
        endif()
        string(APPEND text "\n -- ${arg_MAINTAINER}  "
            "${weekday}, ${day} ${month_name} ${year} ${hour}:00:00 +0000\n")
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

cmake_policy(POP)
