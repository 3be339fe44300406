#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds grades with GCC and Clang at -O0 and -O2, linked dynamically, and as
# 32-bit x86 with x87 arithmetic; runs the end-to-end tests against every
# build, started as a script's `command &` or nohup starts a process; and
# checks that all builds write the same bytes, and exit with the same status,
# for the same inputs, and that the optimised ones are hardened.
# Also checks that a build with -ffast-math is refused, that the program
# builds without GoogleTest when the tests are switched off, and that without
# groff the manual pages' tests show as skipped.
#
# Needs the release build's tests (build/release), g++-multilib and jq.
set -euo pipefail
cd "$(dirname "$0")/.."

program_tests=build/release/tests/program_tests
variants=(gcc-O0 gcc-O2 gcc-dynamic clang-O0 clang-O2 x87-O0 x87-O2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source tests/comparison_inputs.sh
source tests/suite_in_shards.sh
make_comparison_inputs "$work/inputs"

# A script's `command &` starts a process with SIGINT and SIGQUIT ignored,
# nohup with SIGHUP ignored, and some services with signals blocked: the
# tests must start each run as a person's shell does all the same. Here
# every signal that a test sends or relies on is blocked too, through perl,
# which every Debian system has.
as_in_the_background() { # command...
  (
    trap '' INT QUIT HUP
    exec perl -MPOSIX -e 'sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGINT, SIGQUIT, SIGHUP, SIGTERM,
      SIGTSTP, SIGCONT, SIGPIPE, SIGTTOU, SIGTTIN, SIGCHLD)) or die "sigprocmask: $!"; exec @ARGV or die "$ARGV[0]: $!"' "$@"
  )
}
# The tests of a run mostly wait for it, so more of them than CPUs run at once.
shards=$((4 * $(nproc)))
shards=$((shards > 32 ? 32 : shards))
tests_listed=$("$program_tests" --gtest_list_tests | grep -c '^  ')

for variant in "${variants[@]}"; do
  echo "== $variant"
  cmake --preset "$variant" >/dev/null
  cmake --build --preset "$variant" >/dev/null
  GRADES_EXECUTABLE="$PWD/build/$variant/grades" run_in_shards "program_tests against $variant" "$shards" \
    "$tests_listed" as_in_the_background "$program_tests"
  comparison_results "$work/inputs" "build/$variant/grades" >"$work/results-$variant"
  if ! diff -u "$work/results-${variants[0]}" "$work/results-$variant"; then
    echo "check_builds: $variant writes other bytes than ${variants[0]}" >&2
    exit 1
  fi
done
tests/check_hardening.sh build/release/grades build/gcc-O2/grades build/gcc-dynamic/grades build/clang-O2/grades \
  build/x87-O2/grades
echo "check_builds: ${#variants[@]} builds, $(ls "$work/inputs" | wc -l) inputs, identical outputs"

# Flags that break IEEE semantics must stop the build, with the refusal's
# own words: any other failure to configure is no refusal. CMakeLists.txt is
# the one place that refuses them: Clang defines no macro for most of them,
# so no check in the code could see them all.
# CMake wraps a long message onto more lines.
refused() { tr -s ' \n' '  ' <"$work/refused.log" | grep -qF "grades needs IEEE 754 arithmetic: build it without $1"; }
for flag in -ffast-math -Ofast -ffinite-math-only -fassociative-math -freciprocal-math -fno-signed-zeros \
  -funsafe-math-optimizations; do
  if cmake -S . -B "$work/refused" -DBUILD_TESTING=OFF "-DCMAKE_CXX_FLAGS=$flag" >"$work/refused.log" 2>&1 ||
    ! refused "$flag"; then
    echo "check_builds: configuring with $flag was not refused as it should be:" >&2
    cat "$work/refused.log" >&2
    exit 1
  fi
  rm -rf "$work/refused"
done
# In the flags of the build type too.
if cmake -S . -B "$work/refused" -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS_RELEASE=-Ofast >"$work/refused.log" 2>&1 ||
  ! refused -Ofast; then
  echo "check_builds: configuring with -Ofast as the release flags was not refused as it should be:" >&2
  cat "$work/refused.log" >&2
  exit 1
fi
rm -rf "$work/refused"
echo "check_builds: builds with -ffast-math and its parts are refused"

# Tests are CTest's BUILD_TESTING: off, GoogleTest is not needed; on, its
# absence stops the configuration with a message that says what to do.
if ! cmake -S . -B "$work/no-tests" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  >"$work/no-tests.log" 2>&1 || grep -A5 'not used by the project' "$work/no-tests.log" | grep -q BUILD_TESTING ||
  ! cmake --build "$work/no-tests" >/dev/null; then
  echo "check_builds: the program does not build on its own with -DBUILD_TESTING=OFF" >&2
  cat "$work/no-tests.log" >&2
  exit 1
fi
if cmake -S . -B "$work/missing-gtest" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/missing-gtest.log" 2>&1 ||
  ! grep -q 'libgtest-dev' "$work/missing-gtest.log" || ! grep -q 'BUILD_TESTING=OFF' "$work/missing-gtest.log"; then
  echo "check_builds: a missing GoogleTest is not reported with what to do" >&2
  exit 1
fi
echo "check_builds: -DBUILD_TESTING=OFF builds the program alone; a missing GoogleTest is explained"

# Rendering the manual pages needs groff. Without it (here: given where there
# is none) the manual pages' tests are still there, and ctest shows them as
# skipped, never silently left out.
cmake -S . -B "$work/no-groff" -DGROFF_PROGRAM=/nonexistent/groff >"$work/no-groff.log" 2>&1
cmake --build "$work/no-groff" --target grades >/dev/null
ctest --test-dir "$work/no-groff" -R '^(ManualPages|DocumentedExamples)\.' >"$work/no-groff.ctest" 2>&1 || true
if ! grep -qE 'ManualPages\.ShowEveryEntryAndMessage .*Skipped' "$work/no-groff.ctest" ||
  ! grep -qE 'DocumentedExamples\.WriteWhatTheProgramWrites .*Skipped' "$work/no-groff.ctest" ||
  ! grep -q 'groff' "$work/no-groff.log"; then
  echo "check_builds: without groff the manual pages' tests are not shown as skipped, with groff named:" >&2
  grep -i groff "$work/no-groff.log" >&2 || true
  cat "$work/no-groff.ctest" >&2
  exit 1
fi
echo "check_builds: without groff the manual pages' tests show as skipped"
