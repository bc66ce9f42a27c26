# The package version and the man page date, both made from the revision of
# the list compiled in: a rebuild against a newer list is a newer package,
# and the page is dated without reading the clock.
#
#   2023-02-09               -> 1.0.0+psl20230209          2023-02-09
#   2025-01-02_03-04-05_UTC  -> 1.0.0+psl20250102.030405   2025-01-02
#   2026-08                  -> 1.0.0+psl20260800          2026-08
#   unknown (no date)        -> 1.0.0+psl0.unknown         the release date
#
# A month without a day sorts before that month's first day; a revision that
# is not a date sorts before every dated one, so that apt never takes it for
# an upgrade.

# The date of the newest entry of packaging/changelog.in.
set(DOMAINCHECK_RELEASE_DATE 2026-12-21)

function(domaincheck_package_version revision version_var date_var)
    set(date_form "^([0-9][0-9][0-9][0-9])-?([0-9][0-9])(-?([0-9][0-9]))?(.*)$")
    if(revision MATCHES "${date_form}")
        set(year "${CMAKE_MATCH_1}")
        set(month "${CMAKE_MATCH_2}")
        set(day "${CMAKE_MATCH_4}")
        string(REGEX REPLACE "[^0-9]" "" time "${CMAKE_MATCH_5}")
        if(day)
            set(date "${year}-${month}-${day}")
        else()
            set(day 00)
            set(date "${year}-${month}")
        endif()
        set(suffix "${year}${month}${day}")
        if(time)
            string(APPEND suffix ".${time}")
        endif()
    else()
        # A native Debian version may hold letters, digits and . + ~ only.
        string(REGEX REPLACE "[^A-Za-z0-9.+~]" "." suffix "0.${revision}")
        set(date "${DOMAINCHECK_RELEASE_DATE}")
    endif()
    set(${version_var} "${PROJECT_VERSION}+psl${suffix}" PARENT_SCOPE)
    set(${date_var} "${date}" PARENT_SCOPE)
endfunction()

domaincheck_package_version("${PUBLIC_SUFFIX_LIST_REVISION}"
    DOMAINCHECK_PACKAGE_VERSION DOMAINCHECK_MAN_DATE)
if(DOMAINCHECK_PACKAGE_VERSION MATCHES "\\+psl0\\.")
    message(WARNING "The list revision '${PUBLIC_SUFFIX_LIST_REVISION}' is not a date, so the "
        "package version ${DOMAINCHECK_PACKAGE_VERSION} sorts before every dated one; "
        "give the list's date with -DPUBLIC_SUFFIX_LIST_REVISION=YYYY-MM-DD")
endif()
