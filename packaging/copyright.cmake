# The copyright file installed beside the commands, in Debian's
# machine-readable form: the project's licence (from LICENSE) and the list's,
# with the revision and origin of the list compiled in. The package adds a
# paragraph for each library linked statically into a command
# (inspect_binaries.cmake).

file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
string(REGEX MATCH "Permission is hereby granted.*SOFTWARE\\.\n" license "${license}")
if(NOT license)
    message(FATAL_ERROR "LICENSE no longer holds the permission notice that the copyright file quotes")
endif()
# Every line indented by one space, an empty one as " ."
string(REGEX REPLACE "\n$" "" license "${license}")
string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
string(REGEX REPLACE "\n" "\n " DOMAINCHECK_LICENSE_TEXT " ${license}")

file(REAL_PATH "${PROJECT_SOURCE_DIR}/public_suffix/public_suffix_list.dat" vendored_list)
if(PUBLIC_SUFFIX_LIST_PATH STREQUAL vendored_list)
    set(origin_file "${PROJECT_SOURCE_DIR}/public_suffix/public_suffix_list.origin")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${origin_file}")
    file(STRINGS "${origin_file}" PUBLIC_SUFFIX_LIST_ORIGIN LIMIT_COUNT 1)
else()
    set(PUBLIC_SUFFIX_LIST_ORIGIN "the file given to the build, ${PUBLIC_SUFFIX_LIST_PATH}")
endif()

configure_file("${CMAKE_CURRENT_LIST_DIR}/copyright.in" copyright @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/copyright"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT command)
