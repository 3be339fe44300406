# SPDX-License-Identifier: MIT
# Linux on 64-bit RISC-V (RV64GC, the lp64d ABI), built with Clang and run
# under qemu-user.
set(grades_triple riscv64-linux-gnu)
set(grades_processor riscv64)
set(grades_qemu qemu-riscv64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-clang-cross.cmake)
