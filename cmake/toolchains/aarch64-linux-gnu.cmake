# SPDX-License-Identifier: MIT
# Linux on aarch64, built with Clang and run under qemu-user.
set(grades_triple aarch64-linux-gnu)
set(grades_processor aarch64)
set(grades_qemu qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-clang-cross.cmake)
