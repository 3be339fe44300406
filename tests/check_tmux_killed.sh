#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_tmux.sh killed outright, as a test's time limit kills it, leaves no
# process of its own behind: no tmux server, no holder, no pane.
#
#   check_tmux_killed.sh GRADES_COMMAND
#
# Every process that the check starts carries a mark in its environment,
# which tmux hands on to the panes it runs. The check is killed with SIGKILL
# once its first case is running; 3 s later no process may carry the mark.
# Without tmux the check exits with 77, which ctest shows as skipped.
set -euo pipefail

if ! command -v tmux >/dev/null; then
  echo "check_tmux_killed: tmux is not installed (Debian: tmux)" >&2
  exit 77
fi
here=$(dirname "$0")
work=$(mktemp -d)
mark=check-tmux-killed-$$-$RANDOM
check=
trap '[[ -n $check ]] && kill -KILL "$check" 2>/dev/null; rm -rf "$work"' EXIT

# The processes that carry the mark, one "pid command" a line.
marked() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    if grep -qsxz -- "GRADES_CHECK_MARK=$mark" "$environ"; then
      pid=${environ#/proc/}
      pid=${pid%/environ}
      echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
    fi
  done
}

TMPDIR=$work GRADES_CHECK_MARK=$mark bash "$here/check_tmux.sh" "$1" >"$work/output" 2>&1 &
check=$!

# The check's first case runs once its server has a session beside the
# holder.
cases() {
  local socket
  for socket in "$work"/tmp.*/tmux; do
    [[ -S $socket ]] && tmux -S "$socket" list-sessions -F '#S' 2>/dev/null | grep -qvx holder && return 0
  done
  return 1
}
looks=0
until cases; do
  if ((++looks > 1200)) || ! kill -0 "$check" 2>/dev/null; then
    echo "check_tmux_killed: the check never started a case; it printed:" >&2
    cat "$work/output" >&2
    exit 1
  fi
  sleep 0.05
done

kill -KILL "$check"
wait "$check" 2>/dev/null || true
check=
looks=0
until [[ -z $(marked) ]]; do
  if ((++looks > 60)); then
    echo "check_tmux_killed: 3 s after the check was killed, these of its processes still run:" >&2
    marked >&2
    marked | while read -r pid _; do kill -KILL "$pid" 2>/dev/null || true; done
    exit 1
  fi
  sleep 0.05
done
echo "check_tmux_killed: nothing of the check runs once it has been killed"
