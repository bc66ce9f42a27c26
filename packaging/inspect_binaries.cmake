# Run by CPack on the files staged for the Debian packages, before it packs
# them; each component is staged in a folder of its own name. For each ELF
# executable it removes the .comment section (the compiler's name and
# version, of no use at run time) and looks at how the file is linked:
#   dynamically  -> dpkg-shlibdeps writes Depends;
#   statically   -> the Debian source packages of the static libraries in its
#                   link map go to Built-Using (see add_built_using.cmake);
#                   a static executable gets the lintian override that says
#                   why it is static, or, position-independent, why its
#                   dynamic section names no library.
# A static library gets what Debian strips from one: debugging sections,
# .comment and .note, with the archive's dates and owners zeroed.
# An override is written only for a file that raises its tag: lintian
# reports an override it had no use for.

# The source packages ("glibc (= 2.36-9)") of the Debian-packaged static
# libraries named in a link map. GCC's own run-time libraries (libgcc,
# libstdc++) are left out: the GCC Runtime Library Exception puts no
# condition on code linked with them, so Debian does not list gcc there.
function(built_using_of map out_var)
    if(NOT dpkg_query)
        message(FATAL_ERROR "dpkg-query is needed to name the libraries linked into ${map}")
    endif()
    file(READ "${map}" text)
    string(REGEX MATCHALL "/[^ \t\r\n():]+\\.a\\(" archives "${text}")
    list(TRANSFORM archives REPLACE "\\($" "")
    list(REMOVE_DUPLICATES archives)
    set(sources "")
    foreach(archive IN LISTS archives)
        file(REAL_PATH "${archive}" archive)
        execute_process(COMMAND "${dpkg_query}" --search "${archive}"
            OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
        if(NOT status EQUAL 0)
            continue()  # not from a Debian package: this project's own library
        endif()
        string(REGEX REPLACE ": .*" "" owner "${owner}")
        execute_process(
            COMMAND "${dpkg_query}" --show "--showformat=\${source:Package} (= \${source:Version})"
                "${owner}"
            OUTPUT_VARIABLE source COMMAND_ERROR_IS_FATAL ANY)
        if(NOT source MATCHES "^gcc-[0-9]+ ")
            list(APPEND sources "${source}")
        endif()
    endforeach()
    set(${out_var} "${sources}" PARENT_SCOPE)
endfunction()

# The compiled-in table is binary data, and its bytes may happen to spell a
# word that lintian takes for a misspelling: an inline label beside the next
# node's bytes ("auto" and an index whose low byte is "R"). Which words
# appear changes with the list and with where the hash places its nodes, so
# each one listed here gets its override only in a file that holds it.
set(table_spellings "autoR author")

# Appends to the caller's overrides one for each of table_spellings (word
# and lintian's correction) that the file at `path` holds as a word.
function(add_table_spellings path)
    foreach(entry IN LISTS table_spellings)
        string(REPLACE " " ";" pair "${entry}")
        list(GET pair 0 word)
        list(GET pair 1 correction)
        file(STRINGS "${root}/${path}" found REGEX "(^|[^A-Za-z])${word}([^A-Za-z]|$)")
        if(found)
            list(APPEND overrides
                "# Bytes of the compiled-in table that happen to spell a word, not text."
                "${package}: spelling-error-in-binary ${word} ${correction} [${path}]")
        endif()
    endforeach()
    set(overrides "${overrides}" PARENT_SCOPE)
endfunction()

# Looks at one staged ELF file; appends to the caller's overrides,
# built_using and dynamic.
function(inspect_elf path)
    execute_process(COMMAND "${CPACK_DOMAINCHECK_OBJCOPY}" --remove-section=.comment "${root}/${path}"
        COMMAND_ERROR_IS_FATAL ANY)
    add_table_spellings("${path}")
    execute_process(
        COMMAND "${CPACK_DOMAINCHECK_READELF}" --wide --file-header --program-headers --dynamic
            "${root}/${path}"
        OUTPUT_VARIABLE elf COMMAND_ERROR_IS_FATAL ANY)
    if(elf MATCHES "\\(NEEDED\\)|program interpreter")
        set(dynamic TRUE PARENT_SCOPE)
        # The dynamic binaries (the Python extension, domaincheck-batch-icu)
        # are compiled with -D_FORTIFY_SOURCE=2, but where the compiler
        # proves every size safe no call goes through a checking function,
        # which is all lintian looks for.
        execute_process(COMMAND "${CPACK_DOMAINCHECK_READELF}" --wide --dyn-syms "${root}/${path}"
            OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
        string(REPLACE "__stack_chk_fail@" "" symbols "${symbols}")
        if(NOT symbols MATCHES "_chk@"
           AND symbols MATCHES " UND (memcpy|memmove|memset|read|readlink|poll|strcpy|snprintf)@")
            list(APPEND overrides
                "# Compiled with -D_FORTIFY_SOURCE=2: no call needs a checking function."
                "${package}: hardening-no-fortify-functions [${path}]")
        endif()
        set(overrides "${overrides}" PARENT_SCOPE)
        return()
    endif()
    if(elf MATCHES "Type: +EXEC")
        list(APPEND overrides
            "# Linked statically on purpose: a run costs little more than starting"
            "# a process, and the command needs no library at run time."
            "${package}: statically-linked-binary [${path}]")
    else()
        # A static-pie (the freestanding domaincheck, domaincheck-batch): its
        # dynamic section serves only the start's own relocation of the file,
        # so no library is missing. No ';' in these lines: it would split the
        # list item.
        list(APPEND overrides
            "# A static position-independent executable: its dynamic section is only"
            "# for relocating itself at start, and it needs no shared library."
            "${package}: shared-library-lacks-prerequisites [${path}]")
    endif()
    get_filename_component(name "${path}" NAME)
    set(map "${CPACK_DOMAINCHECK_LINK_MAPS}/${name}.map")
    if(NOT EXISTS "${map}")
        message(FATAL_ERROR "${path} is linked statically, but there is no link map ${map} "
            "to say which libraries went into it (packaging/CMakeLists.txt writes one for "
            "each executable of the top directory)")
    endif()
    built_using_of("${map}" sources)
    list(APPEND built_using ${sources})
    foreach(source IN LISTS sources)
        set_property(GLOBAL APPEND PROPERTY "linked_into ${source}" "${path}")
    endforeach()
    set(built_using "${built_using}" PARENT_SCOPE)
    set(overrides "${overrides}" PARENT_SCOPE)
endfunction()

# Strips the staged static library at PATH.
function(strip_archive path)
    execute_process(
        COMMAND "${CPACK_DOMAINCHECK_STRIP}" --strip-debug --remove-section=.comment
            --remove-section=.note --enable-deterministic-archives "${root}/${path}"
        COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Looks at the files staged for COMPONENT, whose package is PACKAGE; sets
# CPACK_DEBIAN_<COMPONENT>_PACKAGE_SHLIBDEPS and
# CPACK_DOMAINCHECK_BUILT_USING_<PACKAGE> in the caller.
function(inspect_component component package)
    set(root "${CPACK_TEMPORARY_DIRECTORY}/${component}")
    if(NOT IS_DIRECTORY "${root}")
        message(FATAL_ERROR "Nothing is staged for the component ${component} in ${root}: "
            "the packages are made one for each component (CPACK_DEB_COMPONENT_INSTALL)")
    endif()
    set(overrides "")
    set(built_using "")
    set(dynamic FALSE)
    file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
    foreach(path IN LISTS staged)
        file(READ "${root}/${path}" magic LIMIT 8 HEX)
        if(magic MATCHES "^7f454c46")
            inspect_elf("${path}")
        elseif(magic STREQUAL "213c617263683e0a")  # "!<arch>\n"
            strip_archive("${path}")
        endif()
    endforeach()

    string(TOUPPER "${component}" upper)
    if(dynamic)
        set(CPACK_DEBIAN_${upper}_PACKAGE_SHLIBDEPS ON PARENT_SCOPE)
    endif()
    list(REMOVE_DUPLICATES built_using)
    list(SORT built_using)

    # The copyright file gets a paragraph for each library linked in, with its
    # terms and where its source is. Only libraries whose terms are written here
    # can be shipped: another one stops the packaging until they are.
    set(copyright_file "${root}/usr/share/doc/${package}/copyright")
    if(built_using AND NOT EXISTS "${copyright_file}")
        message(FATAL_ERROR "The package holds no ${copyright_file} to name the libraries linked into it")
    endif()
    set(license_paragraphs "")
    foreach(source IN LISTS built_using)
        string(REGEX MATCH "^([^ ]+) \\(= ([^)]+)\\)$" _ "${source}")
        set(name "${CMAKE_MATCH_1}")
        set(version "${CMAKE_MATCH_2}")
        get_property(paths GLOBAL PROPERTY "linked_into ${source}")
        list(JOIN paths " " files)
        if(name STREQUAL "glibc")
            file(APPEND "${copyright_file}" "
Files: ${files}
Copyright: Free Software Foundation, Inc., and the contributors to the GNU C Library
License: LGPL-2.1+
Comment:
 The GNU C Library is linked statically into ${files}.
 It is Debian's source package glibc, version ${version}, which the
 package's Built-Using field names too. Its source is in Debian's archive:
 apt-get source glibc=${version}, or
 https://sources.debian.org/src/glibc/${version}/.
 A few of its parts carry other free licences, which
 /usr/share/doc/libc6/copyright lists.
")
            string(APPEND license_paragraphs "
License: LGPL-2.1+
 The GNU C Library is free software under the GNU Lesser General Public
 License, version 2.1 or, at your option, any later version.
 .
 On Debian systems, the full text of version 2.1 is in
 /usr/share/common-licenses/LGPL-2.1.
")
        else()
            message(FATAL_ERROR "${files} links ${source} statically, whose terms "
                "packaging/inspect_binaries.cmake does not know: add them to the copyright file")
        endif()
    endforeach()
    if(license_paragraphs)
        file(APPEND "${copyright_file}" "${license_paragraphs}")
    endif()
    list(JOIN built_using ", " joined)
    set(CPACK_DOMAINCHECK_BUILT_USING_${package} "${joined}" PARENT_SCOPE)
    if(overrides)
        list(JOIN overrides "\n" text)
        file(WRITE "${root}/usr/share/lintian/overrides/${package}" "${text}\n")
    endif()
endfunction()

find_program(dpkg_query dpkg-query)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER "${component}" upper)
    inspect_component("${component}" "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
endforeach()
