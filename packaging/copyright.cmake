# The copyright files of the packages, in Debian's machine-readable form:
# the project's licence (from LICENSE) and the list's, with the revision and
# origin of the list compiled in. The commands' package adds a paragraph for
# each library linked statically into a command (inspect_binaries.cmake).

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

# One for each package (packages.cmake).
set(DOMAINCHECK_COPYRIGHT_HOLDS "The package holds domaincheck and domaincheck-batch, their manual
 pages and this file. Both commands carry the Public Suffix List, compiled
 into them as read-only tables.")
if(TARGET public_suffix_url AND DOMAINCHECK_STATIC)
    # ICU is linked dynamically: its package (libicu72) carries its terms.
    set(DOMAINCHECK_COPYRIGHT_HOLDS "The package holds domaincheck and domaincheck-batch, their manual
 pages, domaincheck-batch-icu (domaincheck-batch linked with ICU's shared
 library, which its --url and --idna need) and this file. The commands
 carry the Public Suffix List, compiled into them as read-only tables.")
endif()
set(DOMAINCHECK_COPYRIGHT_LIST_INTO "both commands")
configure_file("${CMAKE_CURRENT_LIST_DIR}/copyright.in" copyright @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/copyright"
    DESTINATION "${DOMAINCHECK_COMMAND_DOCDIR}" COMPONENT command)

set(DOMAINCHECK_COPYRIGHT_HOLDS "The package holds the static library public_suffix, its header, the
 files that let CMake and pkg-config find it, and this file. The library
 carries the Public Suffix List, compiled into it as read-only tables.")
if(ICU_FOUND)
    set(DOMAINCHECK_COPYRIGHT_HOLDS "The package holds the static libraries public_suffix and
 public_suffix_url (which links ICU's shared library), their headers, the
 files that let CMake and pkg-config find them, and this file. The library
 public_suffix carries the Public Suffix List, compiled into it as
 read-only tables.")
endif()
set(DOMAINCHECK_COPYRIGHT_LIST_INTO "the library")
configure_file("${CMAKE_CURRENT_LIST_DIR}/copyright.in" library/copyright @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/library/copyright"
    DESTINATION "${DOMAINCHECK_LIBRARY_DOCDIR}" COMPONENT development)
