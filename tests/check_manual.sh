#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that each built manual page says what the program does: every
# example entry of the README's Entries section appears in the rendered page,
# and so does every message the program writes, as the built program writes
# it, with the parts that vary (line, student, grade, entry, reason) left open.
# A PAGE whose name ends in .txt is plain text instead, read a paragraph at a
# time (the Windows package's LEIA-ME.txt and README.txt).
#
#   check_manual.sh GRADES_COMMAND README PAGE...
#
# GRADES_COMMAND is the built program, with the emulator that runs it before
# it where there is one. Manual pages are rendered with $GROFF (groff when it
# is not set); when there is none, the check exits with 77, which ctest shows
# as skipped.
set -euo pipefail
groff=${GROFF-groff}

read -ra grades <<<"$1"
readme=$2
shift 2
for page in "$@"; do
  if [[ $page != *.txt ]] && ! command -v "$groff" >/dev/null; then
    echo "check_manual: groff is not installed (Debian: groff-base): the manual pages are not checked" >&2
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_manual: $*" >&2; exit 1; }

# The entries listed in the sentence "So `7`, `7.5`, ... are grades; ... are not".
entries=$(sed -n '/^## Entries/,/^## /p' "$readme" | tr '\n' ' ' | grep -o 'So `.*` are not' |
  grep -o '`[^`]*`' | tr -d '`')
[[ $(wc -w <<<"$entries") -ge 10 ]] || fail "found no example entries in $readme"

# Every message, written by the program itself.
run() { "${grades[@]}" 2>&1 >"${1:-/dev/null}" || true; }
messages=$(
  run <<<"x"
  run <<<"7,5"
  run </dev/null
  run </
  run /dev/full <<<"7 8 5 6 6 6 9.5 8.5 4 7 6 5.999999 10 9 3.5 5 8 7.5 6.5 6"
  # At a terminal: the line is typed, and the input ends a moment later.
  for typed in x 7,5; do
    { printf '%s\n' "$typed"; sleep 1; } | timeout 20 script -qec "${grades[*]}" /dev/null |
      tr -d '\r' | grep '^Nota invalida' || true
  done
)
[[ $(wc -l <<<"$messages") -eq 7 ]] || fail "expected seven messages from ${grades[*]}, got: $messages"

# A message as a pattern: what varies matches any word.
pattern_of() {
  sed -E -e 's/[][().*^$\\]/\\&/g' \
    -e 's/linha [0-9]+ /linha [^ ]+ /' -e 's/aluno [0-9]+ /aluno [^ ]+ /' -e 's/\\\(p[0-9]\\\)/\\(p[^ ]+\\)/' \
    -e 's/: "[^"]*"\\\. /: "[^"]+"\\. /' -e 's/(Use ponto decimal: ).*/\1[^ ]+/' \
    -e 's/^(Erro ao (ler a entrada|escrever a saida): ).*/\1[^ ]+/' <<<"$1"
}

for page in "$@"; do
  # One long line per paragraph, without hyphenation, so that phrases are
  # found whole.
  if [[ $page == *.txt ]]; then
    awk 'BEGIN { RS = "" } { gsub(/\n[ \t]*/, " "); print }' "$page" | tr -s ' ' >"$work/page.txt"
  else
    "$groff" -k -man -Tutf8 -rLL=2000n -rHY=0 -P-cbou "$page" 2>"$work/warnings" | tr -s ' ' >"$work/page.txt"
    [[ ! -s $work/warnings ]] || fail "$page renders with warnings: $(cat "$work/warnings")"
  fi
  for entry in $entries; do
    grep -qF -- " $entry" "$work/page.txt" || fail "$page leaves out the entry $entry"
  done
  while IFS= read -r message; do
    grep -qE -- "$(pattern_of "$message")" "$work/page.txt" || fail "$page leaves out the message: $message"
  done <<<"$messages"
  echo "check_manual: $(basename "$page") shows $(wc -w <<<"$entries") entries and $(wc -l <<<"$messages") messages"
done
