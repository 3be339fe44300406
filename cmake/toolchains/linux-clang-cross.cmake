# SPDX-License-Identifier: MIT
# Shared by the toolchain files for other Linux architectures: Clang with
# --target, Debian's cross C library and binutils for the target, and
# qemu-user to run what is built. The including file sets grades_triple,
# grades_processor and grades_qemu.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${grades_processor})

set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${grades_triple})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${grades_triple})

# Libraries and headers come from the target's tree only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${grades_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L lets the emulator find the target's dynamic loader and libraries for the
# test programs; grades itself is static.
set(CMAKE_CROSSCOMPILING_EMULATOR ${grades_qemu} -L /usr/${grades_triple} CACHE STRING "Runs what is built for the target")
