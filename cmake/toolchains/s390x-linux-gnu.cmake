# SPDX-License-Identifier: MIT
# Linux on s390x, built with Clang and run under qemu-user.
set(grades_triple s390x-linux-gnu)
set(grades_processor s390x)
set(grades_qemu qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-clang-cross.cmake)
