# The package version and the man page date, both made from the revision of
# the list compiled in: a rebuild against a newer list is a newer package,
# and the page is dated without reading the clock.
# public_suffix/revision.cmake says how a revision maps to both
# (1.0.0+psl20230209 and 2023-02-09 for 2023-02-09) and how they sort; a
# revision that is not a date gets the release date for its page.

include("${CMAKE_CURRENT_LIST_DIR}/changelog.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../public_suffix/revision.cmake")

# The date of the newest release in CHANGELOG.md.
cmake_path(SET DOMAINCHECK_CHANGELOG NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG.md")
domaincheck_newest_release_date("${DOMAINCHECK_CHANGELOG}" DOMAINCHECK_RELEASE_DATE)
if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${DOMAINCHECK_CHANGELOG}")
endif()

# Sets VERSION_VAR to the package version of release RELEASE built with the
# list of REVISION, and revision_date (empty when it is not a date).
function(domaincheck_release_package_version release revision version_var)
    public_suffix_read_revision("${revision}")
    set(revision_date "${revision_date}" PARENT_SCOPE)
    set(${version_var} "${release}+psl${revision_version}" PARENT_SCOPE)
endfunction()

# Sets VERSION_VAR and DATE_VAR for REVISION and this project's version, and
# revision_date (empty when it is not a date).
function(domaincheck_package_version revision version_var date_var)
    domaincheck_release_package_version("${PROJECT_VERSION}" "${revision}" version)
    set(revision_date "${revision_date}" PARENT_SCOPE)
    set(${version_var} "${version}" PARENT_SCOPE)
    if(revision_date)
        set(${date_var} "${revision_date}" PARENT_SCOPE)
    else()
        set(${date_var} "${DOMAINCHECK_RELEASE_DATE}" PARENT_SCOPE)
    endif()
endfunction()

domaincheck_package_version("${PUBLIC_SUFFIX_LIST_REVISION}"
    DOMAINCHECK_PACKAGE_VERSION DOMAINCHECK_MAN_DATE)
if(NOT revision_date)
    message(WARNING "The list revision '${PUBLIC_SUFFIX_LIST_REVISION}' is not a date, so the "
        "package version ${DOMAINCHECK_PACKAGE_VERSION} sorts before every dated one; "
        "give the list's date with -DPUBLIC_SUFFIX_LIST_REVISION=YYYY-MM-DD")
endif()
