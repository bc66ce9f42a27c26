# The package version made from each form of list revision, and that dpkg
# sorts the versions in the order of the lists' dates.
#   cmake -DSOURCE_DIR=<tree> -DDPKG=/usr/bin/dpkg -P tests/package_version_test.cmake
set(PROJECT_VERSION 1.0.0)
set(PUBLIC_SUFFIX_LIST_REVISION 2000-01-01)
include("${SOURCE_DIR}/packaging/version.cmake")

# revision, package version, man page date; oldest first
set(cases
    "2026-13-45|1.0.0+psl0.2026.13.45|${DOMAINCHECK_RELEASE_DATE}"
    "123456f|1.0.0+psl0.123456f|${DOMAINCHECK_RELEASE_DATE}"
    "git:abc/1|1.0.0+psl0.git.abc.1|${DOMAINCHECK_RELEASE_DATE}"
    "unknown|1.0.0+psl0.unknown|${DOMAINCHECK_RELEASE_DATE}"
    "2023-02-09|1.0.0+psl20230209|2023-02-09"
    "20230211|1.0.0+psl20230211|2023-02-11"
    "2026-08|1.0.0+psl20260800|2026-08"
    "2026-08-01|1.0.0+psl20260801|2026-08-01"
    "2026-08-01_09-05-07_UTC|1.0.0+psl20260801.090507|2026-08-01"
    "2026-08-01_10-00-00_UTC|1.0.0+psl20260801.100000|2026-08-01"
    "2026-08-02|1.0.0+psl20260802|2026-08-02")
set(failures 0)
set(previous "")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 revision)
    list(GET case 1 expected_version)
    list(GET case 2 expected_date)
    domaincheck_package_version("${revision}" version date)
    if(NOT version STREQUAL expected_version OR NOT date STREQUAL expected_date)
        message(SEND_ERROR "${revision}: ${version} ${date}, not ${expected_version} ${expected_date}")
    endif()
    if(previous)
        execute_process(COMMAND "${DPKG}" --compare-versions "${previous}" lt "${version}"
            RESULT_VARIABLE ordered)
        if(NOT ordered EQUAL 0)
            message(SEND_ERROR "dpkg does not sort ${previous} before ${version}")
        endif()
    endif()
    set(previous "${version}")
endforeach()
