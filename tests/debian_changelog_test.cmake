# The Debian changelog that packaging/changelog.cmake makes from a changelog
# in Markdown: whole outputs for small changelogs (wrapping, groups, the
# Unreleased bullets, dates and hours), the day of the week of many dates,
# and each form of Markdown it refuses, with the line it names.
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<scratch> -P tests/debian_changelog_test.cmake
# A case that must stop is run in a cmake of its own (this script again, with
# CASE_MARKDOWN set), since a refusal ends the run.

cmake_minimum_required(VERSION 3.25)
include("${SOURCE_DIR}/packaging/changelog.cmake")

# The version of an older release, made without revision.cmake.
function(test_release_version release revision out)
    string(REPLACE "-" "" revision "${revision}")
    set(${out} "${release}+psl${revision}" PARENT_SCOPE)
endfunction()

function(test_changelog markdown project_version out)
    domaincheck_debian_changelog(text
        MARKDOWN "${markdown}"
        PACKAGE domaincheck
        MAINTAINER "domaincheck developers <domaincheck@domaincheck.invalid>"
        NEWEST_VERSION "${project_version}+psl20990101"
        NEWEST_REVISION 2099-01-01
        VERSION_FUNCTION test_release_version
        PROJECT_VERSION "${project_version}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(DEFINED CASE_MARKDOWN)
    test_changelog("${CASE_MARKDOWN}" "${CASE_PROJECT_VERSION}" text)
    file(WRITE "${CASE_OUTPUT}" "${text}")
    return()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(trailer " -- domaincheck developers <domaincheck@domaincheck.invalid>")

# Runs the Markdown MD as CHANGELOG.md of project version VERSION; sets
# `output` and `error` in the caller.
function(convert name md version)
    set(markdown "${WORK_DIR}/${name}.md")
    file(WRITE "${markdown}" "${md}")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${SOURCE_DIR}" "-DCASE_MARKDOWN=${markdown}"
            "-DCASE_PROJECT_VERSION=${version}" "-DCASE_OUTPUT=${WORK_DIR}/${name}.out"
            -P "${CMAKE_CURRENT_LIST_FILE}"
        RESULT_VARIABLE status ERROR_VARIABLE stderr OUTPUT_QUIET)
    if(status EQUAL 0)
        file(READ "${WORK_DIR}/${name}.out" text)
        set(output "${text}" PARENT_SCOPE)
        set(error "" PARENT_SCOPE)
    else()
        # CMake wraps its messages; compare them with single spaces.
        string(REGEX REPLACE "[ \n]+" " " stderr "${stderr}")
        set(output "" PARENT_SCOPE)
        set(error "${stderr}" PARENT_SCOPE)
    endif()
endfunction()

# ---- Whole outputs -------------------------------------------------------

set(expected_cases "")

list(APPEND expected_cases wrapping)
set(wrapping_version 2.0.0)
set(wrapping_md [=[
# Changelog

Text before the first section is the file's own.

## 2.0.0 — 2026-12-21

Built with the Public Suffix List of revision 2026-08-19.

- `--jobs` judges on several threads; a line [of any length] that memory can hold is
  judged whole, and the output is the same as that of one thread in every respect.
- A word longer than any line:
  aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
  stands alone.
]=])
set(wrapping_expected "\
domaincheck (2.0.0+psl20990101) unstable; urgency=medium

  * --jobs judges on several threads; a line [of any length] that memory can
    hold is judged whole, and the output is the same as that of one thread in
    every respect.
  * A word longer than any line:
    aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
    stands alone.
  * Built with the list of revision 2099-01-01.

${trailer}  Mon, 21 Dec 2026 00:00:00 +0000
")

# Unreleased bullets join the newest entry, group by group; an older release
# of the same day is an hour earlier; an older release's version names its
# own list.
list(APPEND expected_cases groups)
set(groups_version 1.2.0)
set(groups_md [=[
## Unreleased

### Library

- A pkg-config file.

### Packaging

- Two packages.

## 1.2.0 — 2024-02-29

Built with the Public Suffix List of revision 2024-02-01.

- A bullet outside the groups.

### Library

- look_up.

## 1.1.0 — 2024-02-29

Built with the Public Suffix List of revision 2024-01-15.

- Same day, earlier.

## 1.0.0 — 2023-12-31

Built with the Public Suffix List of revision 2023-02-09.

### Commands
- The first release.
]=])
set(groups_expected "\
domaincheck (1.2.0+psl20990101) unstable; urgency=medium

  * A bullet outside the groups.
  * Library:
    - A pkg-config file.
    - look_up.
  * Packaging:
    - Two packages.
  * Built with the list of revision 2099-01-01.

${trailer}  Thu, 29 Feb 2024 01:00:00 +0000

domaincheck (1.1.0+psl20240115) unstable; urgency=medium

  * Same day, earlier.

${trailer}  Thu, 29 Feb 2024 00:00:00 +0000

domaincheck (1.0.0+psl20230209) unstable; urgency=medium

  * Commands:
    - The first release.

${trailer}  Sun, 31 Dec 2023 00:00:00 +0000
")

# A backslash is text like any other: at the end of a word or a line it
# must not join what follows it, nor stand for a list's separator.
list(APPEND expected_cases backslash)
set(backslash_version 2.0.0)
set(backslash_md [=[
## 2.0.0 — 2026-12-21

Built with the Public Suffix List of revision 2026-08-19.

- Written as `\\`, `\t`; a path C:\ ends a word, a line ends with one\
  and the bullet goes on.
]=])
set(backslash_expected [=[
domaincheck (2.0.0+psl20990101) unstable; urgency=medium

  * Written as \\, \t; a path C:\ ends a word, a line ends with one\ and the
    bullet goes on.
  * Built with the list of revision 2099-01-01.

]=])
string(APPEND backslash_expected "${trailer}  Mon, 21 Dec 2026 00:00:00 +0000\n")

# Line ends of CR LF read as LF.
list(APPEND expected_cases crlf)
set(crlf_version 2.0.0)
string(REPLACE "\n" "\r\n" crlf_md "${wrapping_md}")
set(crlf_expected "${wrapping_expected}")

foreach(case IN LISTS expected_cases)
    convert(${case} "${${case}_md}" "${${case}_version}")
    if(NOT error STREQUAL "")
        message(SEND_ERROR "${case}: refused: ${error}")
    elseif(NOT output STREQUAL ${case}_expected)
        message(SEND_ERROR "${case}: got\n${output}\nnot\n${${case}_expected}")
    endif()
endforeach()

# ---- The day of the week -------------------------------------------------

# year, month, day, weekday (empty for no date)
set(dates
    "2026|12|21|Mon" "2024|02|29|Thu" "2000|01|01|Sat" "2000|02|29|Tue" "1900|03|01|Thu"
    "2100|03|01|Mon" "2023|01|01|Sun" "2023|12|31|Sun" "2026|08|19|Wed" "2026|09|09|Wed"
    "2023|02|29|" "1900|02|29|" "2026|13|01|" "2026|00|10|" "2026|04|31|" "2026|01|00|"
    "2026|01|32|")
foreach(date IN LISTS dates)
    string(REPLACE "|" ";" date "${date}")
    list(GET date 0 year)
    list(GET date 1 month)
    list(GET date 2 day)
    list(LENGTH date fields)
    set(expected "")
    if(fields EQUAL 4)
        list(GET date 3 expected)
    endif()
    domaincheck_day_of_week(${year} ${month} ${day} weekday)
    if(NOT weekday STREQUAL expected)
        message(SEND_ERROR "${year}-${month}-${day}: '${weekday}', not '${expected}'")
    endif()
endforeach()

# ---- Refusals ------------------------------------------------------------

set(release "## 1.0.0 — 2026-12-21\n\nBuilt with the Public Suffix List of revision 2026-08-19.\n\n")
# name, project version, Markdown, the message (after "FILE.md:")
set(refusals "")
macro(refusal name version md message)
    list(APPEND refusals ${name})
    set(${name}_version "${version}")
    set(${name}_md "${md}")
    set(${name}_message "${message}")
endmacro()
refusal(no_revision 1.0.0 "## 1.0.0 — 2026-12-21\n\n- A bullet.\n"
    "1: release 1.0.0 names no list revision")
refusal(second_revision 1.0.0 "${release}- A bullet.\n\nBuilt with the Public Suffix List of revision 2026-08-20.\n"
    "7: a second list revision for 1.0.0")
refusal(revision_unreleased 1.0.0
    "## Unreleased\n\nBuilt with the Public Suffix List of revision 2026-08-19.\n- A.\n\n${release}- B.\n"
    "3: \"Unreleased\" names no list revision")
refusal(unreleased_late 1.0.0 "${release}- A.\n\n## Unreleased\n\n- B.\n"
    "7: \"Unreleased\" comes before every release")
refusal(order 1.1.0
    "${release}- A.\n\n## 1.1.0 — 2026-12-21\n\nBuilt with the Public Suffix List of revision 2026-08-19.\n\n- B.\n"
    "7: release 1.1.0 follows 1.0.0: the newest release comes first")
refusal(dates 1.1.0
    "## 1.1.0 — 2026-12-20\n\nBuilt with the Public Suffix List of revision 2026-08-19.\n\n- B.\n\n${release}- A.\n"
    "7: release 1.0.0 of 2026-12-21 is older than 1.1.0 of 2026-12-20, but dated later")
refusal(heading 1.0.0 "## v1.0.0 (2026-12-21)\n\n- A.\n"
    "1: a section heading is \"## Unreleased\" or \"## VERSION — YYYY-MM-DD\", not \"## v1.0.0 (2026-12-21)\"")
refusal(no_date 1.0.0 "## 1.0.0 — 2026-02-30\n\n- A.\n" "1: 2026-02-30 is no date")
refusal(nested 1.0.0 "${release}- A.\n  - B.\n" "6: neither a bullet")
refusal(paragraph 1.0.0 "${release}- A.\n\nSome words of their own.\n" "7: neither a bullet")
refusal(continued_after_gap 1.0.0 "${release}- A.\n\n  more of A.\n" "7: neither a bullet")
refusal(star_bullet 1.0.0 "${release}* A.\n" "5: neither a bullet")
refusal(empty_group 1.0.0 "${release}### Library\n\n### Commands\n\n- A.\n"
    "5: the group \"Library\" has no bullet")
refusal(second_group 1.0.0 "${release}### Library\n\n- A.\n\n### Library\n\n- B.\n"
    "9: a second group \"Library\" in one section")
refusal(empty_section 1.0.0 "${release}" "1: a section without a bullet")
refusal(only_unreleased 1.0.0 "## Unreleased\n\n- A.\n" "3: no release")
refusal(project_version 1.1.0 "${release}- A.\n"
    "1: the newest release is 1.0.0, but the project's version is 1.1.0")

foreach(case IN LISTS refusals)
    convert(${case} "${${case}_md}" "${${case}_version}")
    string(FIND "${error}" "${case}.md:${${case}_message}" found)
    if(error STREQUAL "")
        message(SEND_ERROR "${case}: accepted, giving\n${output}")
    elseif(found EQUAL -1)
        message(SEND_ERROR "${case}: \"${${case}_message}\" not said in: ${error}")
    endif()
endforeach()

# ---- The project's own CHANGELOG.md --------------------------------------

# Every line of its Debian form, but the trailers, fits in 80 columns.
file(STRINGS "${SOURCE_DIR}/CHANGELOG.md" first_release REGEX "^## [0-9]" LIMIT_COUNT 1)
string(REGEX REPLACE "^## ([^ ]+) .*" "\\1" project_version "${first_release}")
test_changelog("${SOURCE_DIR}/CHANGELOG.md" "${project_version}" text)
string(REPLACE ";" "," text "${text}")
string(REPLACE "\n" ";" lines "${text}")
foreach(line IN LISTS lines)
    string(LENGTH "${line}" length)
    if(length GREATER 80 AND NOT line MATCHES "^ -- ")
        message(SEND_ERROR "CHANGELOG.md: a line of ${length} characters: ${line}")
    endif()
endforeach()
