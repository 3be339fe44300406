#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's quick start as a newcomer would, each of its two lines
# as it is written, in fresh clones of the last commit and in either order:
# - the first line builds and starts the program, with GoogleTest hidden from
#   CMake as if it were not installed; the program it starts must run the
#   example class, byte for byte;
# - the second line builds and runs the tests, and they must pass.
#
# With --second-line-ran-here, from .ci/run: the second line has just passed
# in this tree, which was then as a fresh clone of its last commit leaves it;
# the second order is finished here, with the first line, instead of in a
# clone of its own, where the second line would build and test all again.
#
# It checks the last commit, the README and the expected output included:
# what is not committed yet plays no part.
#
# Needs git, and what the README's Quick start asks for.
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "check_quick_start: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q . "$work/first"
lines=$(sed -n '/^## Quick start/,/^## /p' "$work/first/README.md" | sed -n '/^```sh$/,/^```$/p' | grep -v '^```')
[[ $(wc -l <<<"$lines") == 2 ]] || fail "the Quick start should have two command lines, not: $lines"
start_line=$(sed -n 1p <<<"$lines")
test_line=$(sed -n 2p <<<"$lines")
[[ $test_line =~ ^cmake\ .*\&\&\ ctest\  ]] || fail "the second line does not run ctest: $test_line"

# find_package(GTest) then finds nothing, as on a machine without it.
echo 'set(CMAKE_DISABLE_FIND_PACKAGE_GTest ON)' >"$work/no-googletest.cmake"

start() { # clone
  local status=0
  (cd "$1" && CMAKE_TOOLCHAIN_FILE=$work/no-googletest.cmake bash -c "$start_line") \
    <"$1/tests/example_class.txt" >"$work/output" 2>"$work/errors" || status=$?
  [[ $status == 0 ]] || fail "the first line failed with status $status in $1: $(tail -n 20 "$work/errors")"
  # What the build printed comes first; the program's output is at the end.
  tail -c "$(stat -c %s "$1/tests/example_class.expected")" "$work/output" | cmp - "$1/tests/example_class.expected" ||
    fail "the program started by the first line did not write the example class's results"
}
run_tests() { # clone
  (cd "$1" && bash -c "$test_line") >"$work/test-output" 2>&1 ||
    fail "the second line failed in $1: $(tail -n 30 "$work/test-output")"
  grep -qE '^100% tests passed, 0 tests failed out of [1-9]' "$work/test-output" ||
    fail "the second line ran no tests in $1: $(tail -n 10 "$work/test-output")"
}

start "$work/first"
run_tests "$work/first"
echo "check_quick_start: in a fresh clone, the first line then the second"
# Nothing but the last commit and what the second line built.
if [[ ${1:-} == --second-line-ran-here && -z $(git status --porcelain) &&
  $(git status --porcelain --ignored) == '!! build/' && $(ls -A build) == release ]]; then
  start "$PWD"
  echo "check_quick_start: in this tree, fresh when .ci/run ran the second line, the first line after it"
else
  git clone -q . "$work/second"
  run_tests "$work/second"
  start "$work/second"
  echo "check_quick_start: in a fresh clone, the second line then the first"
fi
