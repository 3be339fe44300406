# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the checks that run a test suite many times over
# (tests/check_builds.sh, tests/check_targets.sh); needs jq.
#
# ctest starts a GoogleTest executable once for each of its tests, which
# under an emulator costs far more than most tests do: on aarch64 under qemu
# the suite takes 67 s of CPU that way, and 11 s with one process for each
# executable. Here an executable runs all its tests, in processes that run
# at the same time, split by GoogleTest's own sharding so that each test runs
# in exactly one; the count of tests run must be the count that ctest lists.

# Runs one GoogleTest command in `shards` processes at once. Fails, with the
# output of each shard that failed, when one does, or when they ran other
# than `expected` tests ("any": no count is expected).
run_in_shards() { # name shards expected command...
  local name=$1 shards=$2 expected=$3 index status=0 ran=0 skipped=0 pids=() work
  shift 3
  work=$(mktemp -d)
  for ((index = 0; index < shards; ++index)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$index "$@" --gtest_brief=1 \
      --gtest_output="json:$work/$index.json" >"$work/$index.log" 2>&1 &
    pids+=($!)
  done
  for index in "${!pids[@]}"; do
    if ! wait "${pids[index]}"; then
      status=1
      echo "--- $name, shard $index of $shards, failed:"
      cat "$work/$index.log"
    fi
    if [[ -f $work/$index.json ]]; then
      ran=$((ran + $(jq '[.testsuites[].testsuite[]] | length' "$work/$index.json")))
      skipped=$((skipped + $(jq '[.testsuites[].testsuite[] | select(.result == "SKIPPED")] | length' \
        "$work/$index.json")))
    fi
  done
  rm -rf "$work"
  if ((status != 0)); then
    return 1
  fi
  if [[ $expected != any ]] && ((ran != expected)); then
    echo "suite_in_shards: $name ran $ran tests in $shards shards, not the $expected that ctest lists" >&2
    return 1
  fi
  echo "$name: $ran tests passed, $skipped of them skipped, in $shards shards"
}

# Every test that ctest lists in the build folder `build`, all at once: each
# GoogleTest executable's as ctest would start it (under its emulator, in its
# working folder), in `shards` processes, and every other test through ctest
# itself; but for the executables named after `shards`, left unbuilt and
# run elsewhere.
run_suite_in_shards() { # build shards [executable...]
  local build=$1 shards=$2 listing entry status=0 pids=() index work skipped
  shift 2
  skipped=$(printf '%s\n' "$@" | jq -R . | jq -sc 'map(select(. != ""))')
  listing=$(ctest --test-dir "$build" --show-only=json-v1 | jq --argjson skipped "$skipped" '.tests |= map(select(
    (.name as $name | any($skipped[]; . + "_NOT_BUILT" == $name) | not)
    and ((.command | map(split("/")[-1])) as $words | any($skipped[]; . as $left | any($words[]; . == $left)) | not)))')
  work=$(mktemp -d)
  # A GoogleTest test is one whose command names it with --gtest_filter; its
  # executable's command is what comes before that.
  local executables
  executables=$(jq -c '[.tests[] | select(any(.command[]; startswith("--gtest_filter=")))
    | {command: .command[:(.command | map(startswith("--gtest_filter=")) | index(true))],
       folder: ([(.properties // [])[] | select(.name == "WORKING_DIRECTORY") | .value] | .[0] // ".")}]
    | group_by(.) | map(.[0] + {count: length}) | .[]' <<<"$listing")
  while IFS= read -r entry; do
    [[ -n $entry ]] || continue
    local command=() folder count
    mapfile -t command < <(jq -r '.command[]' <<<"$entry")
    folder=$(jq -r '.folder' <<<"$entry")
    count=$(jq -r '.count' <<<"$entry")
    (cd "$folder" && run_in_shards "$(basename "${command[-1]}")" "$shards" "$count" "${command[@]}" \
      --gtest_also_run_disabled_tests) >"$work/${#pids[@]}.log" 2>&1 &
    pids+=($!)
  done <<<"$executables"
  # The others, by their names, as regular expressions that match only them.
  local others
  others=$(jq -r '[.tests[] | select(all(.command[]; startswith("--gtest_filter=") | not)) | .name
    | gsub("(?<c>[\\[\\]().*+?^$|\\\\{}])"; "\\\(.c)")] | join("|")' <<<"$listing")
  if [[ -n $others ]]; then
    {
      if ctest --test-dir "$build" --output-on-failure --no-tests=error -R "^($others)\$" >"$work/ctest.log" 2>&1
      then
        grep -E 'tests passed|Skipped' "$work/ctest.log" || true
      else
        cat "$work/ctest.log"
        exit 1
      fi
    } >"$work/${#pids[@]}.log" 2>&1 &
    pids+=($!)
  fi
  for index in "${!pids[@]}"; do
    wait "${pids[index]}" || status=1
    cat "$work/$index.log"
  done
  rm -rf "$work"
  return "$status"
}
