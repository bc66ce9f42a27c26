# Cross-compiling for s390x, a big-endian machine, with Debian's
# g++-s390x-linux-gnu; programs built (the tests, and build_table, which the
# build runs to compile the suffix list) run under qemu-user, which is handed
# the target's libraries. Packages come only from the target's tree and from
# S390X_EXTRA_ROOT (where .ci/big_endian installs GoogleTest), never the host's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(s390x_sysroot /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH "${s390x_sysroot}" ${S390X_EXTRA_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L "${s390x_sysroot}")
