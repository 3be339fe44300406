# SPDX-License-Identifier: MIT
# How grades is compiled and linked, in one place, so that the programs it is
# measured against can be built the same way.
#
# Hardened (GRADES_HARDENED), it is built the way distributions build what
# they ship: position-independent, with stack-protector canaries,
# stack-clash probes, control-flow protection on x86, fortified C library
# calls, and relocations made read-only once they are resolved at start-up.
# Static (GRADES_STATIC), it links its C library in, where the platform has a
# static one (Apple's has none): as static-pie when hardened and the C library
# has the start file for it (rcrt1.o), plainly static otherwise. Debian's has
# it on x86 and aarch64; on s390x, POWER, armhf and riscv64 it has none, so a
# static-pie link fails there and grades is linked plainly static.
#
# Linked lean, as far as each linker goes: every function and object in a
# section of its own, and the sections that nothing reaches left out
# (--gc-sections); and the relative relocations that a position-independent
# program applies to itself at start-up packed into a bitmap (DT_RELR, -z
# pack-relative-relocs), which costs fewer instructions to apply. Each is
# decided by linking a program as grades is linked, warnings counted as
# failures: Debian 12's linkers for aarch64, armhf, riscv64 and s390x accept
# -z pack-relative-relocs but ignore it with a warning, and so go without it.

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

# Clang accepts some of these flags on targets where they do nothing, with a
# warning; only a flag that compiles cleanly counts.
set(CMAKE_REQUIRED_FLAGS -Werror)
check_cxx_compiler_flag(-fstack-clash-protection GRADES_HAS_STACK_CLASH_PROTECTION)
check_cxx_compiler_flag(-fcf-protection GRADES_HAS_CF_PROTECTION)
unset(CMAKE_REQUIRED_FLAGS)

# _FORTIFY_SOURCE checks only where the compiler optimises; at -O0 it would
# only warn.
string(TOUPPER "${CMAKE_BUILD_TYPE}" grades_build_type)
set(grades_flags " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${grades_build_type}} ")
if(grades_flags MATCHES " -O([1-3s]|fast)? " AND NOT grades_flags MATCHES " -O0 ")
  set(GRADES_FORTIFY ON)
else()
  set(GRADES_FORTIFY OFF)
endif()

if(WIN32)
  # MinGW-w64: the C and C++ runtimes and the threads library linked in, so
  # that grades.exe needs no DLL. ASLR and DEP are binutils' defaults there.
  if(GRADES_STATIC)
    set(grades_link -static)
  else()
    set(grades_link "")
  endif()
elseif(GRADES_STATIC AND NOT APPLE)
  if(GRADES_HARDENED)
    set(CMAKE_REQUIRED_FLAGS -fPIE)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
    check_cxx_source_compiles("int main() { return 0; }" GRADES_CAN_LINK_STATIC_PIE)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
  endif()
  if(GRADES_HARDENED AND GRADES_CAN_LINK_STATIC_PIE)
    set(grades_link -static-pie)
  else()
    set(grades_link -static)
  endif()
elseif(GRADES_HARDENED)
  set(grades_link -pie)
else()
  set(grades_link "")
endif()
set(GRADES_LINK_MODE "${grades_link}" CACHE INTERNAL "How grades is linked")

# Whether a program links, as grades is linked, with these options and
# without a warning. GNU ld makes fatal only the warnings about options that
# come after --fatal-warnings.
function(grades_check_link_options result)
  if(GRADES_HARDENED AND NOT WIN32)
    set(CMAKE_REQUIRED_FLAGS -fPIE)
  endif()
  set(CMAKE_REQUIRED_LINK_OPTIONS ${GRADES_LINK_MODE} LINKER:--fatal-warnings ${ARGN})
  check_cxx_source_compiles("int main() { return 0; }" ${result})
endfunction()
grades_check_link_options(GRADES_LINKS_WITH_GC_SECTIONS LINKER:--gc-sections)
grades_check_link_options(GRADES_LINKS_WITH_RELR LINKER:-z,pack-relative-relocs)
set(grades_lean_link "")
if(GRADES_LINKS_WITH_GC_SECTIONS)
  list(APPEND grades_lean_link LINKER:--gc-sections)
endif()
if(GRADES_LINKS_WITH_RELR)
  list(APPEND grades_lean_link LINKER:-z,pack-relative-relocs)
endif()
set(GRADES_LEAN_LINK "${grades_lean_link}" CACHE INTERNAL "What the linker leaves out and packs")

function(grades_build_like_grades target)
  get_target_property(type ${target} TYPE)
  if(GRADES_HARDENED AND WIN32)
    # The canaries' checks live in libssp, which the driver links only when
    # it sees the flag at link time too.
    target_compile_options(${target} PRIVATE -fstack-protector-strong)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE -fstack-protector-strong)
    endif()
  elseif(GRADES_HARDENED)
    # The position-independent property is left unset: CMake would add -pie
    # or -no-pie of its own at link time.
    target_compile_options(${target} PRIVATE -fPIE -fstack-protector-strong)
    if(GRADES_HAS_STACK_CLASH_PROTECTION)
      target_compile_options(${target} PRIVATE -fstack-clash-protection)
    endif()
    if(GRADES_HAS_CF_PROTECTION AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
      target_compile_options(${target} PRIVATE -fcf-protection)
    endif()
    if(GRADES_FORTIFY)
      target_compile_options(${target} PRIVATE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
    endif()
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
    endif()
  endif()
  if(type STREQUAL "EXECUTABLE" AND GRADES_LINK_MODE)
    target_link_options(${target} PRIVATE ${GRADES_LINK_MODE})
  endif()
  if(GRADES_LINKS_WITH_GC_SECTIONS)
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  endif()
  if(type STREQUAL "EXECUTABLE" AND GRADES_LEAN_LINK)
    target_link_options(${target} PRIVATE ${GRADES_LEAN_LINK})
  endif()
  if(type STREQUAL "EXECUTABLE" AND WIN32)
    # The linker would write the time of the link into the executable's
    # header; without it, the same sources give the same bytes.
    target_link_options(${target} PRIVATE LINKER:--no-insert-timestamp)
  endif()
endfunction()
