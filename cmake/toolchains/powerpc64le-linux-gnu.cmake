# SPDX-License-Identifier: MIT
# Linux on ppc64le, built with Clang and run under qemu-user.
set(grades_triple powerpc64le-linux-gnu)
set(grades_processor ppc64le)
set(grades_qemu qemu-ppc64le-static)
# The vector code is written to GCC's rules for vector comparisons; Clang
# otherwise mixes in AltiVec's, and warns that it will stop doing so.
set(CMAKE_CXX_FLAGS_INIT -faltivec-src-compat=gcc)
include(${CMAKE_CURRENT_LIST_DIR}/linux-clang-cross.cmake)
