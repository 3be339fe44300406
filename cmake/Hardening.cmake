# SPDX-License-Identifier: MIT
# Builds a target the way distributions build what they ship: position
# independent, with stack-protector canaries, stack-clash probes, control-flow
# protection on x86, fortified C library calls, and relocations made
# read-only once they are resolved at start-up.

include(CheckCXXCompilerFlag)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

check_cxx_compiler_flag(-fstack-clash-protection GRADES_HAS_STACK_CLASH_PROTECTION)
check_cxx_compiler_flag(-fcf-protection GRADES_HAS_CF_PROTECTION)

# _FORTIFY_SOURCE checks only where the compiler optimises; at -O0 it would
# only warn.
string(TOUPPER "${CMAKE_BUILD_TYPE}" grades_build_type)
set(grades_optimising_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${grades_build_type}}")
if(grades_optimising_flags MATCHES "(^| )-O[1-3s]?( |$)" AND NOT grades_optimising_flags MATCHES "(^| )-O0( |$)")
  set(GRADES_FORTIFY ON)
else()
  set(GRADES_FORTIFY OFF)
endif()

function(grades_harden target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE -fstack-protector-strong)
  if(GRADES_HAS_STACK_CLASH_PROTECTION)
    target_compile_options(${target} PRIVATE -fstack-clash-protection)
  endif()
  if(GRADES_HAS_CF_PROTECTION AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    target_compile_options(${target} PRIVATE -fcf-protection)
  endif()
  if(GRADES_FORTIFY)
    target_compile_options(${target} PRIVATE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
  endif()
endfunction()

# Static where the platform has a static C library (Apple's has none), and
# then static-pie when the target is position-independent.
function(grades_link_statically target)
  if(APPLE)
    return()
  endif()
  get_target_property(pie ${target} POSITION_INDEPENDENT_CODE)
  if(pie)
    # As a library item it comes after the -pie that CMake adds for a
    # position-independent executable, and the last of the two wins.
    target_link_libraries(${target} PRIVATE -static-pie)
  else()
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
