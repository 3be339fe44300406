#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds grades for every other platform its users have, runs each one's
# test suite, and checks that each writes the bytes that the x86-64 release
# build writes for the same inputs (Windows with CR LF line ends):
# - Linux on aarch64, s390x (big-endian), ppc64le, 32-bit ARM (armhf) and
#   riscv64, built with Clang, and 32-bit x86 with x87 arithmetic: the whole
#   ctest suite under qemu-user, each GoogleTest executable started once for
#   all its tests (tests/suite_in_shards.sh), but the end-to-end tests: those
#   start the target's grades, peak_runner and floor under its emulator from
#   the release build's program_tests, as check_windows.sh does under wine,
#   so that the target's build leaves out all that only drives them;
# - Windows x86-64, built with MinGW-w64: tests/check_windows.sh, which
#   makes the same comparison, under wine.
#
# Needs the release build (build/release) and jq.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/comparison_inputs.sh
source tests/suite_in_shards.sh
# Under an emulator the tests still mostly wait for the run, so more of them
# than CPUs run at once.
shards=$((4 * $(nproc)))
shards=$((shards > 32 ? 32 : shards))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_comparison_inputs "$work/inputs"
comparison_results "$work/inputs" build/release/grades >"$work/results-x86-64"

compare() { # name
  if ! diff -u "$work/results-x86-64" "$work/results-$1"; then
    echo "check_targets: $1 writes other bytes than x86-64" >&2
    exit 1
  fi
}

program_tests=build/release/tests/program_tests
end_to_end_tests=$("$program_tests" --gtest_list_tests | grep -c '^  ')
targets=(aarch64 s390x ppc64le armhf riscv64 i386-x87)
for target in "${targets[@]}"; do
  echo "== $target (at $SECONDS s)"
  cmake --preset "$target" >/dev/null
  # Every executable of the suite but program_tests.
  cmake --build --preset "$target" --target grades unit_tests system_tests peak_runner floor_program >/dev/null
  run_suite_in_shards "build/$target" "$shards" program_tests
  emulator=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "build/$target/CMakeCache.txt" | tr ';' ' ')
  GRADES_EXECUTABLE=$PWD/build/$target/grades GRADES_EMULATOR=$emulator \
    GRADES_PEAK_RUNNER=$PWD/build/$target/tests/peak_runner GRADES_FLOOR_PROGRAM=$PWD/build/$target/tests/floor_program \
    run_in_shards "program_tests against $target" "$shards" "$end_to_end_tests" "$program_tests"
  echo "linked with $(sed -n 's/^GRADES_LINK_MODE:INTERNAL=//p' "build/$target/CMakeCache.txt")"
  read -ra emulator <<<"$emulator"
  comparison_results "$work/inputs" "${emulator[@]}" "build/$target/grades" >"$work/results-$target"
  compare "$target"
done

echo "== windows (at $SECONDS s)"
tests/check_windows.sh

echo "check_targets: ${targets[*]} and windows pass their tests and write what x86-64 writes on $(ls "$work/inputs" | wc -l) inputs"
