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
# Needs gcovr and jq. Builds in build/coverage.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/suite_in_shards.sh

cmake --preset coverage >/dev/null
cmake --build --preset coverage >/dev/null
# The counters add up over runs: each measurement starts from none.
find build/coverage -name '*.gcda' -delete
# Every test, each executable's in shards at once (tests/suite_in_shards.sh);
# the counters of processes that end together are merged under a lock.
shards=$((4 * $(nproc)))
run_suite_in_shards build/coverage $((shards > 32 ? 32 : shards))

gcovr_options=(--root . --filter 'src/' --exclude 'src/system_windows\.cpp'
  --exclude-throw-branches --exclude-unreachable-branches)
echo
echo "Lines of src/ (the Missing column: lines that no test ran)"
gcovr "${gcovr_options[@]}" build/coverage
echo
echo "Branches of src/ (the Missing column: lines with a branch that no test took)"
gcovr "${gcovr_options[@]}" --branches --print-summary build/coverage
