# Run by CPack on the Debian packages it has made: CPack writes no
# Built-Using field, so a package whose binaries inspect_binaries.cmake found
# linked with a Debian-packaged static library is unpacked, the field is
# added to its control file, and it is packed again (owner root, as CPack
# packs it; file times and md5sums kept).
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${deb}" NAME)
    string(REGEX REPLACE "_.*" "" package "${name}")
    set(built_using "${CPACK_DOMAINCHECK_BUILT_USING_${package}}")
    if(NOT built_using)
        continue()
    endif()
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    file(READ "${tree}/DEBIAN/control" control)
    string(REPLACE "\nDescription:" "\nBuilt-Using: ${built_using}\nDescription:"
        control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${deb}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
