#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads built grades executables as a distribution's checks would: each must
# be position-independent (ELF type DYN), have its relocations read-only
# after start-up (GNU_RELRO and BIND_NOW), and the program's own functions
# must carry stack-protector checks and, on x86, begin with endbr64.
# hardening-check misreads static binaries, so this reads them directly.
#
#   check_hardening.sh EXECUTABLE...
set -euo pipefail
fail() { echo "check_hardening: $1: $2" >&2; exit 1; }

# Functions of the program with arrays on their stack, which
# -fstack-protector-strong guards: the table of grades, the terminals'
# settings, and the modes and signal sets of the wait after a typo. A|B|C:
# the function that asks the streams stands alone, or is inlined into the
# one that keeps its answer, or, optimised across files, into the run.
functions=('run_grades()'
  'os::(anonymous namespace)::ask_streams()|os::standard_streams()|run_grades()' 'os::KeysAsTyped::KeysAsTyped(os::Streams const&)')
# On x86, functions that may be called through a pointer begin with endbr:
# main, the read hook's, and the handlers of signals. Those only ever called
# directly need not.
entry_points=('main' 'Screen::before_read()' 'Screen::after_read(' 'stop_with_own_modes')

# The disassembly of one function of the program: of the first of
# function's names, separated by |, that the program has.
body_of() { # disassembly function
  local name names body
  IFS='|' read -ra names <<<"$2"
  for name in "${names[@]}"; do
    body=$(awk -v name="$name" '
      /^[0-9a-f]+ <.*>:$/ { inside = index($0, "<" name) > 0; next }
      inside && NF == 0 { inside = 0 }
      inside' <<<"$1")
    [[ -n $body ]] && break
  done
  printf '%s' "$body"
}

for binary in "$@"; do
  readelf -hW "$binary" | grep -qE '^ *Type: +DYN ' || fail "$binary" "not position-independent"
  readelf -lW "$binary" | grep -qE '^ *GNU_RELRO ' || fail "$binary" "no GNU_RELRO segment"
  readelf -dW "$binary" | grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "$binary" "not linked with -z now"
  disassembly=$(objdump -d --no-show-raw-insn -C "$binary")
  x86=false
  readelf -hW "$binary" | grep -qE 'Machine: +(Advanced Micro Devices X86-64|Intel 80386)' && x86=true
  for function in "${functions[@]}"; do
    body=$(body_of "$disassembly" "$function")
    [[ -n $body ]] || fail "$binary" "no function $function"
    grep -q '__stack_chk_fail' <<<"$body" || fail "$binary" "$function has no stack-protector check"
  done
  if $x86; then
    for function in "${entry_points[@]}"; do
      body=$(body_of "$disassembly" "$function")
      [[ -n $body ]] || fail "$binary" "no function $function"
      head -n 1 <<<"$body" | grep -q 'endbr' || fail "$binary" "$function does not begin with endbr"
    done
  fi
  echo "check_hardening: $binary is PIE with full RELRO, and ${#functions[@]} of its functions are guarded"
done
