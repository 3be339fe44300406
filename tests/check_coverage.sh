#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the whole suite on the coverage build and prints the line and branch
# coverage of src/ as gcovr reads it from GCC's counters, with the lines and
# branches that no test reached.
#
# Left out: src/system_windows.cpp, which no test on Linux can reach, and the
# branches that GCC adds for exceptions a call might throw, which no input can
# take; and the lines marked GCOVR_EXCL_LINE or GCOVR_EXCL_BR_LINE in src/,
# each with the reason no test can reach it.
#
# Needs gcovr. Builds in build/coverage.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset coverage >/dev/null
cmake --build --preset coverage >/dev/null
# The counters add up over runs: each measurement starts from none.
find build/coverage -name '*.gcda' -delete
ctest --preset coverage

gcovr_options=(--root . --filter 'src/' --exclude 'src/system_windows\.cpp'
  --exclude-throw-branches --exclude-unreachable-branches)
echo
echo "Lines of src/ (the Missing column: lines that no test ran)"
gcovr "${gcovr_options[@]}" build/coverage
echo
echo "Branches of src/ (the Missing column: lines with a branch that no test took)"
gcovr "${gcovr_options[@]}" --branches --print-summary build/coverage
