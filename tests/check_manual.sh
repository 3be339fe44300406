#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that each built manual page says what the program does: every
# example entry of the README's Entries section appears in the rendered page,
# and so does every message the program writes, as the built program writes
# it, with the parts that vary (line, student, grade, entry, reason) left open.
# At 80 columns, as man shows a page on such a terminal, no line is wider
# than the screen or stretched with runs of spaces, and no message is
# broken within a sentence: each stands
# whole on one line, or has its last sentences on the next line, indented
# deeper, so that a reader sees one message.
# Each page says the program's pass mark, as the Debian package's
# description does.
# A PAGE whose name ends in .txt is plain text instead, read a paragraph at a
# time (the Windows package's LEIA-ME.txt and README.txt); one whose name
# ends in .md is read so too, without Markdown's backticks (the README).
#
#   check_manual.sh GRADES_COMMAND README [NAME=]PAGE...
#
# GRADES_COMMAND is the built program, with the emulator that runs it before
# it where there is one. NAME is how a page is told when it disagrees, its
# path in the repository; by default, PAGE. Every disagreement is told in one
# run. Manual pages are rendered with $GROFF (groff when it is not set); when
# there is none, the check exits with 77, which ctest shows as skipped.
# The examples that the pages show are run by tests/check_examples.sh.
set -euo pipefail
groff=${GROFF-groff}

read -ra grades <<<"$1"
readme=$2
shift 2
for page in "$@"; do
  page=${page#*=}
  if [[ $page != *.txt && $page != *.md ]] && ! command -v "$groff" >/dev/null; then
    echo "check_manual: groff is not installed (Debian: groff-base): the manual pages are not checked" >&2
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_manual: $*" >&2; exit 1; }
# What disagrees is told at the end, all of it.
disagreements=()
disagree() { disagreements+=("$*"); }

# The pass mark, as the program has it, and the words that tell it: every
# page says "6 or more" (or "6 ou mais") with the program's own mark, and so
# does the Debian package's description.
source_tree=$(dirname "$readme")
pass_mark=$(sed -n 's/^inline constexpr float PASS_MARK = \([0-9][0-9.]*\)F;.*/\1/p' "$source_tree/src/grade_table.hpp")
pass_mark=${pass_mark%.0}
[[ -n $pass_mark ]] || fail "found no PASS_MARK in $source_tree/src/grade_table.hpp"
# The text read, one paragraph to a line; the name it is told by; the file
# as written, for the line that says the mark.
check_pass_mark() { # text name file
  local told phrase line
  told=$(grep -oE '[0-9][0-9.]* (or more|ou mais)' "$1" | sort -u || true)
  if [[ -z $told ]]; then
    disagree "$2 does not say which average passes (in English \"$pass_mark or more\", in Portuguese \"$pass_mark ou mais\")"
  fi
  while IFS= read -r phrase; do
    [[ -z $phrase || $phrase == "$pass_mark or more" || $phrase == "$pass_mark ou mais" ]] && continue
    # The phrase may break after its first two words.
    line=$(grep -nE -m1 "(^|[^0-9.])$(cut -d' ' -f1-2 <<<"$phrase" | sed 's/\./\\./g')( |$)" "$3" | cut -d: -f1 || true)
    disagree "$2${line:+:$line} says \"$phrase\", a pass mark of ${phrase%% *}, but PASS_MARK in src/grade_table.hpp is $pass_mark"
  done <<<"$told"
}
tr '\n' ' ' <"$source_tree/cmake/Install.cmake" | tr -s ' ' >"$work/package.txt"
check_pass_mark "$work/package.txt" "cmake/Install.cmake" "$source_tree/cmake/Install.cmake"

# The entries listed in the sentence "So `7`, `7.5`, ... are grades; ... are
# not", and what the program makes of each: a grade, or a message that it
# is none.
sentence=$(sed -n '/^## Entries/,/^## /p' "$readme" | tr '\n' ' ' | grep -o 'So `.*` are not' || true)
grades_listed=$(grep -o '^So .* are grades;' <<<"$sentence" | grep -o '`[^`]*`' | tr -d '`' || true)
others_listed=$(sed 's/^.* are grades;//' <<<"$sentence" | grep -o '`[^`]*`' | tr -d '`' || true)
entries=$(printf '%s\n%s\n' "$grades_listed" "$others_listed")
[[ $(wc -w <<<"$grades_listed") -ge 5 && $(wc -w <<<"$others_listed") -ge 5 ]] ||
  fail "found no example entries in $readme"
for entry in $grades_listed; do
  told=$(printf '%s\n' "$entry" | "${grades[@]}" 2>&1 >/dev/null || true)
  [[ $told != *"Nota inválida"* ]] || disagree "${readme##*/} lists $entry as a grade, but the program says: $told"
done
for entry in $others_listed; do
  told=$(printf '%s\n' "$entry" | "${grades[@]}" 2>&1 >/dev/null || true)
  [[ $told == *"Nota inválida"* ]] || disagree "${readme##*/} lists $entry as no grade, but the program says: $told"
done

# At a terminal, through script(1): types keys, waits until the screen shows
# `until` and then the prompt asked again, saying so if they never come,
# ends the input with Ctrl-D and prints the screen's messages.
at_terminal() { # keys until
  local keys=$work/keys screen=$work/screen looks=0
  rm -f "$keys"
  : >"$screen"
  mkfifo "$keys"
  timeout 60 script -qec "${grades[*]}" /dev/null >"$screen" 2>/dev/null <"$keys" &
  local session=$!
  exec 9>"$keys"
  printf '%b' "$1" >&9
  until tr -d '\r' <"$screen" | grep -qF -- "$2" && [[ $(tail -c 26 "$screen") == 'Aluno 0 Informe a nota p1:' ]]; do
    if ((++looks > 600)); then
      echo "the terminal never showed: $2"
      break
    fi
    sleep 0.05
  done
  printf '\004' >&9
  exec 9>&-
  wait "$session" || true
  # The messages: rows of several words that are no prompt.
  tr -d '\r' <"$screen" | grep -vE '^Aluno [0-9]' | grep -E '^[^ ]+ [^ ]+ [^ ]+' || true
}

# Every message, written by the program itself: each way to bring one about,
# with the message it must bring, as an extended regular expression. Each
# way brings a message of its own, so there are as many messages as ways.
# Standard error to the pipe, standard output to the file: the order of the
# redirections is meant.
# shellcheck disable=SC2069
run() { "${grades[@]}" 2>&1 >"${1:-/dev/null}" || true; }
ways=(
  '^Nota inválida na linha .*use um número' 'run <<<"x"'
  '^Nota inválida na linha .*Use ponto em vez de vírgula' 'run <<<"7,5"'
  '^Nota inválida na linha .*Contém um espaço' "printf '7\\xc2\\xa0\\n' | run"
  '^Nota inválida na linha .*Use espaços entre as notas:' 'run <<<"5;6"'
  '^Nota inválida na linha .*Use espaços entre as notas e ponto' 'run <<<"7,5;8"'
  '^Nota inválida na linha .*parece um cabeçalho' 'run <<<"Nome;P1;P2"'
  '^Nota inválida na linha .*Valor longo demais' "head -c 5000 /dev/zero | tr '\\0' 1 | run"
  '^A entrada acabou' 'run </dev/null'
  '^Erro ao ler a entrada' 'run </'
  '^Erro ao escrever a saída' 'run /dev/full <"$(dirname "$0")/example_class.txt"'
  '^A entrada está em UTF-16' "printf '\\xff\\xfe7\\0' | run"
  '^A entrada está em UTF-32' "printf '\\xff\\xfe\\0\\0007\\0\\0\\0' | run"
  '^Nota inválida para o aluno .*Digite um número' "at_terminal 'x\\n' 'Digite um número'"
  '^Nota inválida para o aluno .*Use ponto em vez de vírgula' "at_terminal '7,5\\n' 'Use ponto em vez'"
  '^Nota inválida para o aluno .*Contém um espaço' "at_terminal '7\\xc2\\xa0\\n' 'digite a nota de novo'"
  '^O que veio depois' "at_terminal 'x\\n5\\n' 'a partir desta nota'"
)
messages=
for ((way = 0; way < ${#ways[@]}; way += 2)); do
  brought=$(eval "${ways[way + 1]}" | sort -u)
  message=$(grep -E -- "${ways[way]}" <<<"$brought" || true)
  [[ $(wc -l <<<"$message") -eq 1 && -n $message ]] ||
    fail "${ways[way + 1]} brought no one message like ${ways[way]}, but: $brought"
  messages+=$message$'\n'
done
messages=$(sort -u <<<"${messages%$'\n'}")
(($(wc -l <<<"$messages") == ${#ways[@]} / 2)) ||
  fail "expected $((${#ways[@]} / 2)) different messages from ${grades[*]}, got: $messages"

# A message as a pattern: what varies matches any word.
pattern_of() {
  sed -E -e 's/[][().*^$\\+?{}|]/\\&/g' \
    -e 's/linha [0-9]+ /linha [^ ]+ /' -e 's/aluno [0-9]+ /aluno [^ ]+ /' -e 's/\\\(p[0-9]\\\)/\\(p[^ ]+\\)/' \
    -e 's/: "[^"]*"\\\. /: "[^"]+"\\. /' -e 's/(Use ponto em vez de vírgula: ).*/\1[^ ]+/' \
    -e 's/(Use espaços entre as notas( e ponto em vez de vírgula)?: ).*/\1.+/' \
    -e 's/nota p[0-9] /nota p[^ ]+ /' -e 's/aluno [0-9]+\\\.$/aluno [^ ]+\\./' \
    -e 's/^(Erro ao (ler a entrada|escrever a saída): ).*/\1[^ ]+/' <<<"$1"
}

# A rendered page with each message's continuation joined to the line it
# continues: a line indented deeper than the one before it, when that one
# ends a sentence. Runs of spaces become one.
join_continuations() {
  awk '
    { match($0, /^ */); indent = RLENGTH }
    NR > 1 && indent > first_indent && joined ~ /\.$/ && NF > 0 { joined = joined " " $0; next }
    NR > 1 { print joined }
    { joined = $0; first_indent = indent }
    END { if (NR > 0) print joined }' | tr -s ' '
}
# The same page as one line, words that a line break hyphenated made whole.
flatten() { sed -e ':a' -e 'N' -e '$!ba' -e 's/\xe2\x80\x90\n *//g' -e 's/-\n */-/g' -e 's/\n */ /g' | tr -s ' '; }
occurrences() { { grep -oE -- "$1" "$2" || true; } | wc -l; } # pattern file

for page in "$@"; do
  name=${page%%=*}
  page=${page#*=}
  # One long line per paragraph, without hyphenation, so that phrases are
  # found whole.
  if [[ $page == *.txt ]]; then
    # The lines that begin with # are left out of the Windows package.
    grep -v '^#' "$page" | awk 'BEGIN { RS = "" } { gsub(/\n[ \t]*/, " "); print }' | tr -s ' ' >"$work/page.txt"
  elif [[ $page == *.md ]]; then
    awk 'BEGIN { RS = "" } { gsub(/\n[ \t]*/, " "); print }' "$page" | tr -d '`' | tr -s ' ' >"$work/page.txt"
  else
    "$groff" -k -man -Tutf8 -rLL=2000n -rHY=0 -P-cbou "$page" 2>"$work/warnings" | join_continuations >"$work/page.txt"
    [[ ! -s $work/warnings ]] || disagree "$name renders with warnings: $(cat "$work/warnings")"
    # At 80 columns man sets a line length of 78; groff alone, of 80.
    problems=()
    # On a narrow terminal (MANWIDTH=50, or 40) every line can still break.
    for length in 38 48; do
      LC_ALL=C.UTF-8 "$groff" -k -man -Tutf8 -rLL=${length}n -P-cbou "$page" >/dev/null 2>"$work/warnings"
      [[ ! -s $work/warnings ]] || problems+=("at a line length of $length: $(cat "$work/warnings")")
    done
    # English hyphenation patterns break Portuguese words wrongly: the
    # Portuguese page turns hyphenation off, and reads the same with it
    # forced off.
    if [[ $page == *pt_BR* ]]; then
      LC_ALL=C.UTF-8 "$groff" -k -man -Tutf8 -rLL=78n -P-cbou "$page" >"$work/as-set" 2>/dev/null
      LC_ALL=C.UTF-8 "$groff" -k -man -Tutf8 -rLL=78n -rHY=0 -P-cbou "$page" >"$work/unhyphenated" 2>/dev/null
      hyphenated=$(diff "$work/unhyphenated" "$work/as-set" | grep '^>' || true)
      [[ -z $hyphenated ]] || problems+=("at a line length of 78, words hyphenated:"$'\n'"$hyphenated")
    fi
    for length in 78 80; do
      LC_ALL=C.UTF-8 "$groff" -k -man -Tutf8 -rLL=${length}n -P-cbou "$page" >"$work/narrow" 2>/dev/null
      wide=$(LC_ALL=C.UTF-8 grep -nP '^.{81,}' "$work/narrow" || true)
      [[ -z $wide ]] || problems+=("at a line length of $length, lines wider than 80 columns:"$'\n'"$wide")
      # A paragraph set flush to the right margin stretches a line that
      # holds an unbroken message; the pages are set ragged-right. Runs of
      # three spaces or more between words are left only in the header and
      # the footer and after a list's tag (the first word of a line).
      stretched=$(sed -e '1d' -e '$d' "$work/narrow" | sed -E 's/^ *[^ ]+ +//' | grep -nE '[^ ]   +[^ ]' || true)
      [[ -z $stretched ]] || problems+=("at a line length of $length, lines stretched with runs of spaces:"$'\n'"$stretched")
      join_continuations <"$work/narrow" >"$work/narrow-joined"
      flatten <"$work/narrow" >"$work/narrow-flat"
      while IFS= read -r message; do
        pattern=$(pattern_of "$message")
        whole=$(occurrences "$pattern" "$work/narrow-joined")
        all=$(occurrences "$pattern" "$work/narrow-flat")
        if ((whole != all)); then
          problems+=("at a line length of $length, this message is broken within a sentence in $((all - whole)) of"
            "the $all places where it stands:"
            "  $message"
            "where the page shows its first words:"
            "$(grep -n -A1 -E -- "$(cut -d' ' -f1-3 <<<"$message" | sed 's/ / +/g')" "$work/narrow")")
        fi
      done <<<"$messages"
    done
    ((${#problems[@]} == 0)) || disagree "$name"$'\n'"$(printf '%s\n' "${problems[@]}")"
  fi
  for entry in $entries; do
    grep -qF -- " $entry" "$work/page.txt" || disagree "$name leaves out the entry $entry"
  done
  check_pass_mark "$work/page.txt" "$name" "$page"
  while IFS= read -r message; do
    grep -qE -- "$(pattern_of "$message")" "$work/page.txt" || disagree "$name leaves out the message: $message"
  done <<<"$messages"
  unbroken=
  [[ $page == *.txt || $page == *.md ]] || unbroken=", none broken at 80 columns"
  echo "check_manual: $name: $(wc -w <<<"$entries") entries and $(wc -l <<<"$messages") messages looked for$unbroken"
done
if ((${#disagreements[@]})); then
  echo "check_manual: ${#disagreements[@]} disagreements:" >&2
  printf '%s\n' "${disagreements[@]}" >&2
  exit 1
fi
