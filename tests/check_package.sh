#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from the release build, under umask 022 and 002,
# checks that the umask changes nothing, checks its fields, its files and
# their modes, runs lintian on it, extracts it into a temporary folder and
# runs the extracted grades on the example class, byte for byte; checks that
# cmake --install lays out the same files and that the manual pages render
# cleanly and are found by man, in English and in Brazilian Portuguese.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
version=$(sed -n 's/^project(grades VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "check_package: $*" >&2; exit 1; }

# Packed under umask 022 and under 002, as by a user with a group of their
# own: the two must be the same bytes, and what follows checks the second.
for mask in 022 002; do
  (umask "$mask" && cd "$build" && cpack -G DEB -B "$work/out-$mask" >/dev/null)
done
package=$(ls "$work"/out-002/grades_"$version"_*.deb) || fail "no package for version $version"
cmp "$work"/out-022/grades_"$version"_*.deb "$package" || fail "the package packed under umask 002 differs from 022's"

info=$(dpkg-deb --info "$package")
for field in "Package: grades" "Version: $version" "Section: education" "Priority: optional" \
  "Maintainer: The grades project <grades@example.org>" \
  "Description: class averages and pass rates from typed grades"; do
  grep -qxF " $field" <<<"$info" || fail "field missing: $field"
done
grep -q '^  grades asks for two grades' <<<"$info" || fail "the long description is missing"
# The long description is read as paragraphs (apt show, package managers):
# each of its lines begins with one space, then text, or is " ." for an
# empty line; a line that begins with two spaces would be shown as it is,
# unwrapped.
description=$(dpkg-deb --field "$package" Description | tail -n +2)
verbatim=$(grep -vE '^ [^ ]|^ \.$' <<<"$description" || true)
[[ -z $verbatim ]] || fail "description lines shown verbatim, not as a paragraph: $verbatim"

contents=$(dpkg-deb --contents "$package" | awk '{ print $1, $NF }')
files=(usr/bin/grades usr/share/man/man1/grades.1.gz usr/share/man/pt_BR/man1/grades.1.gz
  usr/share/doc/grades/changelog.gz usr/share/doc/grades/copyright usr/share/lintian/overrides/grades)
for file in "${files[@]}"; do
  mode=-rw-r--r--
  [[ $file == usr/bin/* ]] && mode=-rwxr-xr-x
  grep -qxF -- "$mode ./$file" <<<"$contents" || fail "file missing: $mode ./$file"
done
# Every folder 0755, and the ar members (debian-binary, control.tar.gz,
# data.tar.gz) 0644, as dpkg-deb makes them.
folders=$(grep '^d' <<<"$contents")
[[ -n $folders ]] || fail "the package has no folders"
wrong=$(grep -v '^drwxr-xr-x ' <<<"$folders" || true)
[[ -z $wrong ]] || fail "folders not 0755: $wrong"
members=$(ar tv "$package" | awk '{ print $1, $NF }')
[[ $members == $'rw-r--r-- debian-binary\nrw-r--r-- control.tar.gz\nrw-r--r-- data.tar.gz' ]] ||
  fail "the ar members are not debian-binary, control.tar.gz and data.tar.gz, each 0644: $members"

# Debian's own checks, pedantic ones included; only the static link is
# overridden, with its reason.
lintian --pedantic -I -E --fail-on error,warning "$package" 2>/dev/null || fail "lintian found problems"
lintian --pedantic -I -E --show-overrides "$package" 2>/dev/null || true

dpkg-deb -x "$package" "$work/root"
status=0
"$work/root/usr/bin/grades" <tests/example_class.txt >"$work/output" 2>"$work/errors" || status=$?
[[ $status == 0 ]] || fail "the extracted grades exited with $status"
cmp "$work/output" tests/example_class.expected || fail "the extracted grades wrote other output"
[[ ! -s $work/errors ]] || fail "the extracted grades wrote on standard error"

# A plain install from the build tree, stripped, puts the same files under a
# prefix but for the lintian override, which only the package carries; the
# manifest it writes lists them all, so that removing what it lists
# uninstalls grades.
cmake --install "$build" --prefix "$work/prefix" --strip >/dev/null
installed=$(cd "$work/prefix" && find . -type f -printf '%P\n' | sort)
expected=$(printf '%s\n' "${files[@]#usr/}" | grep -v '^share/lintian/' | sort)
[[ $installed == "$expected" ]] || fail "cmake --install installed: $installed; expected: $expected"
listed=$(sed "s|^$work/prefix/||" "$build/install_manifest.txt" | sort)
[[ $listed == "$expected" ]] || fail "install_manifest.txt lists: $listed; expected: $expected"
readelf -S "$work/prefix/bin/grades" | grep -q '\.symtab' && fail "cmake --install --strip left the symbol table"
xargs -d '\n' rm -f <"$build/install_manifest.txt"
left=$(find "$work/prefix" -type f)
[[ -z $left ]] || fail "removing what install_manifest.txt lists left: $left"
readelf -S "$work/root/usr/bin/grades" | grep -q '\.comment' && fail "the packaged grades keeps its .comment section"

# The manual pages render without a warning, and man finds each by language.
for page in man/man1 man/pt_BR/man1; do
  zcat "$work/root/usr/share/$page/grades.1.gz" >"$work/grades.1"
  warnings=$(groff -k -ww -z -man "$work/grades.1" 2>&1)
  [[ -z $warnings ]] || fail "the manual page $page has warnings: $warnings"
done
# What a reader of each page needs to find there: the page, then phrases.
pages=(
  "man/man1|OPTIONS None. Any argument is ignored: grades turma.txt does not read turma.txt"
  "man/man1|give it as standard input: grades < turma.txt."
  "man/man1|ends the input early: the run then stops without the report, with exit status 1 and the message"
  "man/man1|A entrada acabou antes da nota pK do aluno N."
  "man/man1|{ grades > turma_a.txt && grades > turma_b.txt; } < duas_turmas.txt"
  "man/man1|The && starts the second run only when the first succeeded"
  "man/man1|This needs the file itself as standard input, given with <, not a pipe"
  "man/man1|SEE ALSO grep(1), sh(1), tail(1), printf(3)"
  "man/pt_BR/man1|OPÇÕES Nenhuma. Qualquer argumento é ignorado: grades turma.txt não lê turma.txt"
  "man/pt_BR/man1|use-o como entrada padrão: grades < turma.txt."
  "man/pt_BR/man1|encerra a entrada antes do fim: o programa para sem escrever o resultado, com código de saída 1 e a mensagem"
  "man/pt_BR/man1|A entrada acabou antes da nota pK do aluno N."
  "man/pt_BR/man1|{ grades > turma_a.txt && grades > turma_b.txt; } < duas_turmas.txt"
  "man/pt_BR/man1|O && só inicia a segunda execução se a primeira der certo"
  "man/pt_BR/man1|Para isso a entrada precisa ser o próprio arquivo, dado com <, e não um pipe"
  "man/pt_BR/man1|VEJA TAMBÉM grep(1), sh(1), tail(1), printf(3)"
)
for case in "${pages[@]}"; do
  page=${case%%|*} phrase=${case#*|}
  # One line per paragraph, headings joined to their first line.
  zcat "$work/root/usr/share/$page/grades.1.gz" | groff -k -man -Tutf8 -rLL=2000n -rHY=0 -P-cbou 2>/dev/null |
    tr -s ' ' | sed 's/^ //' | awk 'NF == 0 { next } !/[a-z]/ && length($0) < 40 { printf "%s ", $0; next } { print }' >"$work/page"
  grep -qF -- "$phrase" "$work/page" || fail "the manual page $page does not say: $phrase"
done
MANPATH=$work/root/usr/share/man man -L en grades 2>/dev/null | grep -q 'SYNOPSIS' ||
  fail "man does not show the English page by default"
MANPATH=$work/root/usr/share/man man -L pt_BR grades 2>/dev/null | grep -q 'SINOPSE' ||
  fail "man -L pt_BR does not show the Portuguese page"

echo "check_package: $(basename "$package") has its fields and files, and its grades runs the example class"
