# SPDX-License-Identifier: MIT
# 32-bit x86 with x87 arithmetic, whose 80-bit registers keep more precision
# than a float has unless each step is rounded: GCC with -m32 -mfpmath=387
# (g++-multilib), run under qemu-user like the other targets.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -mfpmath=387")
set(CMAKE_CXX_FLAGS_INIT "-m32 -mfpmath=387")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386-static CACHE STRING "Runs what is built for the target")
