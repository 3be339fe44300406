# SPDX-License-Identifier: MIT
# Linux on 32-bit ARM with hardware floating point (armhf: ARMv7-A with
# VFPv3-D16, as Debian and Raspberry Pi OS on a Pi 2 or later run it), built
# with Clang and run under qemu-user on the Cortex-A7 of a Raspberry Pi 2, so
# that nothing beyond what that processor has can slip in.
set(grades_triple arm-linux-gnueabihf)
set(grades_processor armv7l)
set(grades_qemu qemu-arm-static -cpu cortex-a7)
include(${CMAKE_CURRENT_LIST_DIR}/linux-clang-cross.cmake)
