#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds grades.exe with MinGW-w64 and checks it under wine:
# - it needs no DLL beyond Windows' own;
# - the pipe suite (tests/program_test.cpp, from the release build) passes
#   against it, with every line break written as CR LF;
# - failures carry Windows' own reason texts, with status 1;
# - at wine's console a typo is shown on a line of its own and asked for
#   again, and the corrected class ends with the report and status 0;
# - it writes what the x86-64 release build writes, with CR LF line ends, on
#   the inputs of tests/comparison_inputs.sh;
# - the ZIP package holds grades.exe and texts written for a Windows user
#   (tests/check_windows_package.sh).
#
# Needs the release build's tests (build/release), g++-mingw-w64-x86-64-posix,
# wine, zip and unzip.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/comparison_inputs.sh
fail() { echo "check_windows: $*" >&2; exit 1; }

cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null
exe=$PWD/build/windows/grades.exe

dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
for dll in $dlls; do
  case $dll in
    kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll | ntdll.dll) ;;
    *) fail "grades.exe needs $dll" ;;
  esac
done

work=$(mktemp -d)
export WINEPREFIX=$work/wine WINEDEBUG=-all
mkdir "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
# The prefix is set up first, and everything that starts for it finished,
# so that nothing of that can get in the way of a run; then one wine server
# serves all the runs, each of which starts in a fraction of a second
# instead of seconds.
wineboot -i >/dev/null 2>&1 || true
wineserver -w
wineserver -p

GRADES_EXECUTABLE=$exe GRADES_EMULATOR=wine GRADES_LINE_ENDING=crlf build/release/tests/program_tests \
  --gtest_brief=1 --gtest_filter='Classes/*:Layouts/*:Failures/*:Arguments.*:RandomClasses.*:SeekableInput.*'

# The same bytes as x86-64, but for the line ends.
make_comparison_inputs "$work/inputs"
comparison_results "$work/inputs" build/release/grades >"$work/results-x86-64"
CRLF=1 comparison_results "$work/inputs" wine "$exe" >"$work/results-windows"
diff -u "$work/results-x86-64" "$work/results-windows" || fail "grades.exe writes other bytes than x86-64"

# Failures, with the reasons Windows gives.
status=0
wine "$exe" <bench/example_class.txt >/dev/full 2>"$work/errors" || status=$?
[[ $status == 1 ]] || fail "a full disk gave status $status"
grep -qE $'^Erro ao escrever a saida: .+\r$' "$work/errors" || fail "a full disk gave: $(cat "$work/errors")"
status=0
wine "$exe" </ >/dev/null 2>"$work/errors" || status=$?
[[ $status == 1 ]] || fail "a directory as input gave status $status"
grep -qE $'^Erro ao ler a entrada: .+\r$' "$work/errors" || fail "a directory as input gave: $(cat "$work/errors")"

# At wine's console, which draws with escape sequences of its own: only the
# text and its order are checked. Enter is a carriage return there.
{
  sleep 2
  printf '7,5\r'
  sleep 1
  while read -r p1 p2; do
    printf '%s\r%s\r' "$p1" "$p2"
    sleep 0.3
  done <<<$'7 8\n5 6\n6 6\n9.5 8.5\n4 7\n6 5.999999\n10 9\n3.5 5\n8 7.5\n6.5 6'
  sleep 2
} | timeout 60 script -qec "wine $exe" "$work/console" >/dev/null && status=0 || status=$?
[[ $status == 0 ]] || fail "the console run ended with status $status"
sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' "$work/console" >"$work/screen"
grep -q '^Nota invalida para o aluno 0 (p1): "7,5". Use ponto decimal: 7.5.$' "$work/screen" ||
  fail "the console did not show the typo on a line of its own: $(cat "$work/screen")"
grep -q 'Aprovados=60.000004 , Reprovados=40.000000' "$work/screen" ||
  fail "the console run did not end with the report: $(cat "$work/screen")"

(cd build/windows && cpack -G ZIP -B "$work/package" >/dev/null)
version=$(sed -n 's/^project(grades VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=$work/package/grades-$version-win64.zip
[[ -f $zip ]] || fail "no package grades-$version-win64.zip"
tests/check_windows_package.sh "$zip" build/release/grades
echo "check_windows: grades.exe needs only $dlls; pipes, $(ls "$work/inputs" | wc -l) inputs against x86-64, failures, the console and $(basename "$zip") checked"
