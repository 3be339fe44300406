# SPDX-License-Identifier: MIT
# Linux on ppc64le, built with Clang and run under qemu-user.
set(grades_triple powerpc64le-linux-gnu)
set(grades_processor ppc64le)
set(grades_qemu qemu-ppc64le-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-clang-cross.cmake)
