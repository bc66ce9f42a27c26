# Run by `cmake --install` (and so by CPack): writes public_suffix.pc (or
# url/public_suffix_url.pc, from its own template) for the
# prefix being installed to, which is known only now (--prefix, or /usr for
# the Debian package), and installs it. The install code before it sets
# pc_template, pc_output, pc_version, pc_revision, pc_libdir, pc_includedir
# and pc_shared (BUILD_SHARED_LIBS), as the build was configured.

set(prefix "${CMAKE_INSTALL_PREFIX}")
foreach(dir IN ITEMS libdir includedir)
    if(IS_ABSOLUTE "${pc_${dir}}")
        set(${dir} "${pc_${dir}}")
    else()
        set(${dir} "\${prefix}/${pc_${dir}}")
    endif()
endforeach()
# A shared library's callers see its declarations as it was compiled with
# them (public_suffix.hpp).
set(cflags "-I\${includedir}")
if(pc_shared)
    string(APPEND cflags " -DPUBLIC_SUFFIX_SHARED")
endif()
set(version "${pc_version}")
set(revision "${pc_revision}")
configure_file("${pc_template}" "${pc_output}" @ONLY)

if(IS_ABSOLUTE "${pc_libdir}")
    set(destination "${pc_libdir}/pkgconfig")
else()
    set(destination "${CMAKE_INSTALL_PREFIX}/${pc_libdir}/pkgconfig")
endif()
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${pc_output}")
