# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the scripts that check that builds write the same bytes.

# Fills the folder $1 with inputs for the comparison: the run fuzzer's seeds,
# and classes drawn from values where rounding, overflow and formatting are
# hardest.
make_comparison_inputs() {
  local folder=$1 seed class
  mkdir -p "$folder"
  # The run fuzzer's seeds begin with three bytes that set up its streams.
  for seed in tests/fuzz/corpus/run/*; do tail -c +4 "$seed" >"$folder/$(basename "$seed")"; done
  local values=(0 -0 7 7.5 5.999999 5.9999999 6 3e38 -3e38 3.4028235e38 1e39 -1e39 1e-45 -1e-45 3e-39 1.5e-38
    0.015625 0.1 12.345678 16777217 -2.5 100 9.99999 1e-7 0.0000005 123456789012345678901234567890)
  RANDOM=20261222
  for class in $(seq 1 60); do
    for _ in $(seq 1 20); do
      printf '%s\n' "${values[RANDOM % ${#values[@]}]}"
    done >"$folder/class-$class"
  done
}

# Runs the command that follows on each input in the folder $1 and prints,
# for each, its exit status and digests of its output and its errors. With
# CRLF=1 in the environment, CR LF line ends are read as line feeds.
#
# grades writes at least its first prompt or a message, so a run that wrote
# nothing at all never started. Such a run is tried again, twice at most;
# each retry is told on standard error and counted, and more than
# COMPARISON_RETRIES of them (1 unless set) fail the comparison, so that a
# cause that grows is seen, not hidden.
comparison_results() {
  local folder=$1 input status attempt retries=0
  shift
  for input in "$folder"/*; do
    for attempt in 1 2 3; do
      status=0
      "$@" <"$input" >"$folder.out" 2>"$folder.err" || status=$?
      [[ -s $folder.out || -s $folder.err ]] && break
      ((attempt == 3)) && break
      ((++retries))
      echo "comparison: $* wrote nothing on $(basename "$input") (status $status); trying again" >&2
    done
    if [[ ${CRLF:-0} == 1 ]]; then
      sed -i 's/\r$//' "$folder.out" "$folder.err"
    fi
    printf '%s %s %s %s\n' "$(basename "$input")" "$status" \
      "$(sha256sum <"$folder.out" | cut -c1-16)" "$(sha256sum <"$folder.err" | cut -c1-16)"
  done
  rm -f "$folder.out" "$folder.err"
  if ((retries > ${COMPARISON_RETRIES:-1})); then
    echo "comparison: $retries runs of $* wrote nothing, more than ${COMPARISON_RETRIES:-1}" >&2
    return 1
  fi
}
