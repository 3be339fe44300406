#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a person sees on a real terminal emulator: tmux, with the keys sent as
# a keyboard sends them (send-keys) and the screen read back as tmux draws it
# (capture-pane). Each case types at a run of grades in a pane of its own and
# compares every row of the screen, so that a row written over, a staircase
# or an empty row shows. A pause that is part of what a person types is a
# pause here too; everything else waits for what the screen shows, and fails
# after a minute, printing the screen it saw.
#
#   check_tmux.sh GRADES_COMMAND
#
# GRADES_COMMAND is the built program, with the emulator that runs it before
# it where there is one. Without tmux the check exits with 77, which ctest
# shows as skipped.
set -euo pipefail

if ! command -v tmux >/dev/null; then
  echo "check_tmux: tmux is not installed (Debian: tmux): nothing is checked on a terminal emulator" >&2
  exit 77
fi
grades=$1
work=$(mktemp -d)
socket=$work/tmux
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
failures=0
case_name=

tmux_() { tmux -S "$socket" "$@"; }

# Everything that tmux runs for the check lasts only as long as the check:
# a check that is killed runs no trap, so the server ends itself once the
# check has gone. tail --pid looks every fifth of a second.
check=$$
until_the_check_ends="tail --pid=$check -s 0.2 -f /dev/null"

# One session holds the server for the whole check: a server whose last
# session ends exits, and a command sent to it meanwhile would fail.
tmux_ new-session -d -s holder "$until_the_check_ends; tmux -S '$socket' kill-server"

# The screen as rows, without the blanks that end a row or the empty rows
# below the last one written.
screen() {
  tmux_ capture-pane -p -t "$case_name" | sed -e 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
}

fail() {
  echo "check_tmux: $case_name: $*" >&2
  echo "--- the screen:" >&2
  screen >&2 || true
  echo "---" >&2
  failures=$((failures + 1))
}

# Waits until `condition` holds, looking every 50 ms; false, saying what it
# waited for, when it has not within a minute.
wait_until() { # what condition...
  local what=$1 looks=0
  shift
  until "$@"; do
    if ((++looks > 1200)); then
      fail "$what"
      return 1
    fi
    sleep 0.05
  done
}
shows() { screen | grep -qF -- "$1"; }
last_row_is() { [[ $(screen | tail -n 1) == "$1" ]]; }
wait_for() { wait_until "the screen never showed: $1" shows "$1"; }
wait_for_last_row() { wait_until "the last row never became: $1" last_row_is "$1"; }

# Waits until the screen's last row is the text's, then compares every row.
# A difference is counted, and the check goes on with the next case.
expect_screen() { # text
  local rows
  rows=$(printf '%s' "$1" | sed -e 's/ *$//')
  wait_for_last_row "$(tail -n 1 <<<"$rows")" || return 0
  # A prompt is written whole, in one write with what comes before it.
  if [[ $(screen) != "$rows" ]]; then
    fail "the screen differs from what was expected:"$'\n'"$(diff <(printf '%s\n' "$rows") <(screen) || true)"
  fi
}

# A pane of its own for one case, 100 columns wide, in which `command` runs
# under sh; the pane stays after it ends.
start() { # name command
  case_name=$1
  tmux_ new-session -d -s "$case_name" -x 100 -y 50 "$2; echo \"[ended \$?]\"; $until_the_check_ends"
}

stop() {
  tmux_ kill-session -t "$case_name" 2>/dev/null || true
}

keys() { tmux_ send-keys -t "$case_name" "$@"; }
text() { tmux_ send-keys -t "$case_name" -l "$1"; }

prompt() { printf 'Aluno %s Informe a nota p%s:' "$1" "$2"; }

# Types a grade and Enter as a person does who reads the prompt first: only
# once the prompt stands on the last row. Keys typed before it would be
# echoed before it, however quick the program.
answer() { # student grade_number typed
  wait_for_last_row "$(prompt "$1" "$2")" || return 1
  text "$3"
  keys Enter
}
typo="Nota inválida para o aluno 0 (p1): \"x\". Digite um número (como 7 ou 7.5)."
dropped="O que veio depois dela foi descartado. Digite de novo a partir desta nota."

# x Enter, then a grade typed with a pause inside it, longer than the wait's
# quiet time: none of it answers the prompt asked again; the grades typed
# then give the first student's average.
pause_inside_a_grade() { # name before pause after
  start "$1" "$grades"
  wait_for "$(prompt 0 1)" || return 0
  text x
  keys Enter
  wait_for "$typo" || return 0
  text "$2"
  sleep "$3"
  text "$4"
  keys Enter
  wait_for "$dropped" || return 0
  answer 0 1 7 || return 0
  answer 0 2 8 || return 0
  expect_screen "$(prompt 0 1)x
$typo
$2$4
$dropped
$(prompt 0 1)7
$(prompt 0 2)8
Media= 7.500000

$(prompt 1 1)"
  stop
}
pause_inside_a_grade pause_inside_seven_and_a_half 7. 0.8 5
pause_inside_a_grade pause_inside_ten 1 0.8 0
pause_inside_a_grade long_pause_inside_a_grade 7. 2 5

# Keys that move the cursor, typed in the wait: each shows as its caret
# form on the row it was typed on, and overwrites nothing.
keys_in_the_wait() { # name shown keys...
  local name=$1 shown=$2
  shift 2
  start "$name" "$grades"
  wait_for "$(prompt 0 1)" || return 0
  text x
  keys Enter
  wait_for "$typo" || return 0
  keys "$@"
  keys Enter
  expect_screen "$(prompt 0 1)x
$typo
$shown
$dropped
$(prompt 0 1)"
  stop
}
keys_in_the_wait up_up '^[[A^[[A' Up Up
keys_in_the_wait home_left_ctrl_l '^[[1~^[[D^L' Home Left C-l

# Terminals set up with stty: every prompt, average and message starts a
# row at its left, with no empty row between them.
in_mode() { # name stty-settings
  start "$1" "stty $2 && $grades"
  answer 0 1 x || return 0
  wait_for "$typo" || return 0
  answer 0 1 7 || return 0
  answer 0 2 8 || return 0
  local x=x seven=7 eight=8
  if [[ $2 == -echo ]]; then
    x='' seven='' eight=''
  fi
  expect_screen "$(prompt 0 1)$x
$typo
$(prompt 0 1)$seven
$(prompt 0 2)$eight
Media= 7.500000

$(prompt 1 1)"
  stop
}
in_mode output_not_processed -opost
in_mode line_feeds_not_turned_into_cr_lf -onlcr
in_mode nothing_echoed -echo
# cbreak: Enter is echoed as a line break there too.
in_mode cbreak -icanon

# Standard input given for reading only: the terminal echoes what the wait
# drops, the keys that move the cursor in caret form, as before the wait.
start read_only_input "$grades 0</dev/tty"
if answer 0 1 x && wait_for "$typo"; then
  text 55
  keys Up Up
  text zz
  keys C-l Enter
  expect_screen "$(prompt 0 1)x
$typo
55^[[A^[[Azz^L
$dropped
$(prompt 0 1)"
fi
stop

# A bracketed paste with a typo in it, at a terminal that the run began in
# that mode: the terminal echoes the paste with its marks as it comes,
# ahead of the prompts; the rest of the paste is dropped, its closing mark
# included, and the grade is asked for again.
start bracketed_paste "printf '\\033[?2004h'; $grades"
if wait_for_last_row "$(prompt 0 1)"; then
  printf '11.5\n31.5\n12.5\nx\n32.5\n13.5\n' >"$work/paste"
  tmux_ load-buffer "$work/paste"
  tmux_ paste-buffer -p -t "$case_name"
  if wait_for "$dropped" && answer 1 2 8; then
    expect_screen "$(prompt 0 1)^[[200~11.5
31.5
12.5
x
32.5
13.5
^[[201~$(prompt 0 2)Media= 21.500000

$(prompt 1 1)$(prompt 1 2)
Nota inválida para o aluno 1 (p2): \"x\". Digite um número (como 7 ou 7.5).
$dropped
$(prompt 1 2)8
Media= 10.250000

$(prompt 2 1)"
  fi
fi
stop

# Ctrl-Z in the wait, then kill %1, under an interactive shell: the run ends
# at once, and the terminal has the modes it had before the run.
case_name=ctrl_z_then_kill
tmux_ new-session -d -s "$case_name" -x 100 -y 50 "env -i PATH=\"$PATH\" TERM=\"\$TERM\" bash --norc --noprofile -i"
text "PS1='$ '; stty -a >$work/before"
keys Enter
wait_for '$ ' || true
text "$grades"
keys Enter
if wait_for "$(prompt 0 1)"; then
  text x
  keys Enter
  if wait_for "$typo"; then
    keys C-z
    if wait_for Stopped; then
      text 'kill %1'
      keys Enter
      text "jobs; stty -a >$work/after; echo '[done]'"
      keys Enter
      if wait_for "[done]"; then
        screen | grep -q Terminated || fail "the run was not ended by kill %1"
        cmp -s "$work/before" "$work/after" || fail "the terminal's modes differ after the run:
$(diff "$work/before" "$work/after")"
      fi
    fi
  fi
fi
stop

if ((failures > 0)); then
  echo "check_tmux: $failures case(s) failed" >&2
  exit 1
fi
echo "check_tmux: every case shows on tmux $(tmux -V | cut -d' ' -f2) as it should"
