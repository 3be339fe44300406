#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Unpacks the Windows ZIP and checks that it is written for a Windows user:
# - it holds grades.exe, LEIA-ME.txt (Brazilian Portuguese), README.txt
#   (English) and LICENSE.txt, and nothing else;
# - every text file is UTF-8 with a byte-order mark and CR LF line ends, uses
#   ASCII punctuation only (a typographic hyphen, dash, quote or space turns
#   into garbage in an editor that reads the file as ANSI) and carries no
#   control characters nor anything left over from groff;
# - LICENSE.txt is the licence;
# - LEIA-ME.txt and README.txt say how to start the program (a double-click,
#   cmd and PowerShell), how to open cmd in the folder, that a file dragged
#   onto grades.exe is not read, which of Notepad's encodings to save in, how
#   to end early, what the licence is, and show every example entry and
#   every message, as tests/check_manual.sh checks for the manual pages, and
#   every example that they show writes what grades writes
#   (tests/check_examples.sh).
#
#   check_windows_package.sh ZIP GRADES_COMMAND
#
# GRADES_COMMAND is a built grades (any platform's: the messages are the
# same), for the messages it writes.
set -euo pipefail
zip=$1
grades_command=$2
cd "$(dirname "$0")/.."
fail() { echo "check_windows_package: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
top=$(basename "$zip" .zip)
[[ -d $work/$top ]] || fail "$(basename "$zip") has no folder $top"
found=$(cd "$work/$top" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
expected="LEIA-ME.txt LICENSE.txt README.txt grades.exe "
[[ $found == "$expected" ]] || fail "$(basename "$zip") holds '$found', not '$expected'"

cr=$'\r'
for text in "$work/$top"/*.txt; do
  name=$(basename "$text")
  [[ $(head -c 3 "$text" | od -An -tx1 | tr -d ' ') == efbbbf ]] || fail "$name does not begin with a byte-order mark"
  iconv -f UTF-8 -t UTF-8 "$text" >/dev/null 2>&1 || fail "$name is not UTF-8"
  # Every line ends with CR LF, and a CR appears nowhere else.
  [[ $(tail -c 2 "$text" | od -An -tx1 | tr -d ' ') == 0d0a ]] || fail "$name does not end with CR LF"
  lines=$(wc -l <"$text")
  crlf=$(LC_ALL=C grep -c "$cr\$" "$text" || true)
  [[ $lines == "$crlf" ]] || fail "$name has $((lines - crlf)) of its $lines lines without CR LF"
  body=$(tail -c +4 "$text" | tr -d '\r\n')
  [[ $body != *"$cr"* ]] || fail "$name has a CR inside a line"
  LC_ALL=C grep -qP '[\x00-\x1f\x7f]' <<<"$body" && fail "$name has control characters: $(LC_ALL=C grep -noP '[\x00-\x1f\x7f].{0,20}' <<<"$body" | head -n 3 | cat -v)"
  # Outside ASCII only letters: Latin-1's accented letters, as Portuguese
  # needs them; no punctuation, symbol or space of any other range.
  iconv -f UTF-8 -t ISO-8859-1 <<<"$body" >"$work/latin1" 2>/dev/null ||
    fail "$name has characters outside Latin-1, such as typographic hyphens or quotes: $(grep -oP '.{0,20}[^\x00-\xff].{0,5}' <<<"$body" | head -n 3 | tr '\n' ' ')"
  LC_ALL=C grep -q $'[\x80-\xbf\xd7\xf7]' "$work/latin1" &&
    fail "$name has Latin-1 punctuation or symbols, not letters: $(iconv -f ISO-8859-1 -t UTF-8 "$work/latin1" | grep -oP '.{0,20}[\x{80}-\x{bf}\x{d7}\x{f7}]' | head -n 3 | tr '\n' ' ')"
  # groff's requests, escapes and overstrikes.
  if grep -nE '^\.[A-Za-z]{1,2}( |$)|\\[-(*&efs]|\\$' <(tail -c +4 "$text" | tr -d '\r') >"$work/groff"; then
    fail "$name has groff left in it: $(head -n 3 "$work/groff")"
  fi
done

# The licence, as the repository has it.
cmp <(tail -c +4 "$work/$top/LICENSE.txt" | tr -d '\r') LICENSE || fail "LICENSE.txt is not the licence"

# What a Windows user needs to read, in both languages.
for text in LEIA-ME.txt README.txt; do
  tail -c +4 "$work/$top/$text" | tr -d '\r' >"$work/plain-$text"
  for phrase in 'grades.exe < notas.txt' 'type notas.txt | grades.exe' 'Get-Content notas.txt | .\grades.exe' \
    'Ctrl-Z' 'Enter' 'MIT' 'LICENSE.txt' 'Pressione Enter para fechar.'; do
    grep -qF -- "$phrase" "$work/plain-$text" || fail "$text does not say: $phrase"
  done
done
# Each heading is underlined to its full length, as Notepad shows it.
for text in LEIA-ME.txt README.txt; do
  short=$(awk '/^[=-]+$/ && NR > 1 && previous != "" { print NR - 1 ": " previous "|" length($0) } { previous = $0 }' \
    "$work/plain-$text" | while IFS='|' read -r heading underline; do
    [[ $(printf '%s' "${heading#*: }" | LC_ALL=C.UTF-8 wc -m) == "$underline" ]] ||
      echo "line $heading (underlined by $underline)"
  done)
  [[ -z $short ]] || fail "$text has headings whose underline is not as long as they are: $short"
done
grep -qiE 'duplo clique|clique duas vezes' "$work/plain-LEIA-ME.txt" || fail "LEIA-ME.txt does not say to double-click"
grep -qi 'double-click' "$work/plain-README.txt" || fail "README.txt does not say to double-click"
# What Windows users do: save in one of the encodings that Notepad lists, by
# their names there; open cmd from the folder's address bar; drag the file
# onto grades.exe, which does not read it. Looked for in the text with its
# lines joined. Today's Notepad calls no encoding "Unicode"; older ones
# called UTF-16 so, and the texts name that label beside today's, and
# nowhere else.
for case in 'README.txt|"UTF-8"' 'README.txt|"UTF-8 with BOM"' 'README.txt|"UTF-16 LE"' \
  'README.txt|address bar, type cmd' 'README.txt|Dragging notas.txt onto grades.exe does not read the file' \
  'LEIA-ME.txt|"UTF-8"' 'LEIA-ME.txt|"UTF-8 com BOM"' 'LEIA-ME.txt|"UTF-16 LE"' \
  'LEIA-ME.txt|barra de endereços, digite cmd' 'LEIA-ME.txt|Arrastar o notas.txt para cima do grades.exe também não lê'; do
  text=${case%%|*} phrase=${case#*|}
  tr '\n' ' ' <"$work/plain-$text" | tr -s ' ' | grep -qF -- "$phrase" || fail "$text does not say: $phrase"
done
older_labels=('README.txt|"UTF-16 LE" or "UTF-16 BE" ("Unicode" and "Unicode big endian" in older versions of Notepad)'
  'LEIA-ME.txt|"UTF-16 LE" ou "UTF-16 BE" ("Unicode" e "Unicode big endian" nas versões antigas do Bloco de Notas)')
for case in "${older_labels[@]}"; do
  text=${case%%|*} phrase=${case#*|}
  joined=$(tr '\n' ' ' <"$work/plain-$text" | tr -s ' ')
  [[ $joined == *"$phrase"* ]] || fail "$text does not say: $phrase"
  [[ ${joined//"$phrase"/} != *[Uu]nicode* ]] ||
    fail "$text names an encoding \"Unicode\" beyond Notepad's older label for UTF-16"
done

in_zip=$(basename "$zip")
tests/check_manual.sh "$grades_command" README.md "LEIA-ME.txt in $in_zip=$work/plain-LEIA-ME.txt" \
  "README.txt in $in_zip=$work/plain-README.txt"
tests/check_examples.sh "$grades_command" . "LEIA-ME.txt in $in_zip=$work/plain-LEIA-ME.txt" \
  "README.txt in $in_zip=$work/plain-README.txt"
echo "check_windows_package: $(basename "$zip") holds $expected- its texts are UTF-8 with a BOM, CR LF and ASCII punctuation, and say what a Windows user needs"
