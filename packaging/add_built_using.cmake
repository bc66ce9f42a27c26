# Run by CPack on each Debian package it has made: CPack writes no
# Built-Using field, so the package is unpacked, the field that
# inspect_binaries.cmake found is added to its control file, and it is packed
# again (owner root, as CPack packs it; file times and md5sums kept).
if(NOT CPACK_DOMAINCHECK_BUILT_USING)
    return()
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    file(READ "${tree}/DEBIAN/control" control)
    string(REPLACE "\nDescription:" "\nBuilt-Using: ${CPACK_DOMAINCHECK_BUILT_USING}\nDescription:"
        control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${deb}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
