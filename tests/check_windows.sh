#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds grades.exe with MinGW-w64 and checks it under wine:
# - it needs no DLL beyond Windows' own;
# - the pipe suite (every test of tests/program_test.cpp, from the release
#   build) passes against it, with every line break written as CR LF;
# - failures carry the same reasons as on Linux, with status 1, and Windows'
#   own words for any other come out as UTF-8, in the user's language
#   (tests/windows_error_text.cpp, run in Brazilian Portuguese);
# - at wine's console a typo is shown on a line of its own, as it was typed
#   even beyond ASCII, and asked for again, the corrected class ends with the report and status 0, and a
#   console of its own waits for Enter before it closes, while one shared
#   with cmd, or a run with a stream redirected, does not;
# - it writes what the x86-64 release build writes, with CR LF line ends, on
#   the inputs of tests/comparison_inputs.sh;
# - the ZIP package holds grades.exe and texts written for a Windows user
#   (tests/check_windows_package.sh).
#
# Needs the release build's tests (build/release), g++-mingw-w64-x86-64-posix,
# wine, jq, zip, unzip and the locale pt_BR.UTF-8 (locales-all).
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
# A check that is killed runs no trap: the wine server, which stays for the
# whole check, and every program it runs end once the check has gone.
(tail --pid=$$ -s 0.2 -f /dev/null && wineserver -k) </dev/null >/dev/null 2>&1 &
# The prefix is set up first, and everything that starts for it finished,
# so that nothing of that can get in the way of a run; then one wine server
# serves all the runs, each of which starts in a fraction of a second
# instead of seconds.
wineboot -i >/dev/null 2>&1 || true
wineserver -w
wineserver -p

# The pipe suite is every test defined in tests/program_test.cpp, whatever
# its name, as GoogleTest lists it with the file of each; a test there that
# needs what only POSIX has skips itself. The run must then report every
# test of the file, most of them run, none failed.
program_tests=build/release/tests/program_tests
"$program_tests" --gtest_list_tests --gtest_output="json:$work/listed.json" >/dev/null
suites=$(jq -r '[.testsuites[] | select(any(.testsuite[]; .file | endswith("/program_test.cpp"))) | .name + ".*"]
  | join(":")' "$work/listed.json")
listed=$(jq '[.testsuites[].testsuite[] | select(.file | endswith("/program_test.cpp"))] | length' "$work/listed.json")
((listed > 0)) || fail "found no test of tests/program_test.cpp in the listing of $program_tests"
# The suite ends with the check, however the check ends, so that it
# starts no wine program once the check has gone.
GRADES_EXECUTABLE=$exe GRADES_EMULATOR=wine GRADES_LINE_ENDING=crlf setpriv --pdeathsig KILL "$program_tests" --gtest_brief=1 \
  --gtest_filter="$suites" --gtest_output="json:$work/pipes.json"
ran=$(jq '[.testsuites[].testsuite[]] | length' "$work/pipes.json")
skipped=$(jq '[.testsuites[].testsuite[] | select(.result == "SKIPPED")] | length' "$work/pipes.json")
((ran == listed)) || fail "the pipe suite ran $ran tests, not the $listed of tests/program_test.cpp"
((skipped * 4 < ran)) || fail "$skipped of the pipe suite's $ran tests skipped themselves"

# The same bytes as x86-64, but for the line ends.
make_comparison_inputs "$work/inputs"
comparison_results "$work/inputs" build/release/grades >"$work/results-x86-64"
CRLF=1 comparison_results "$work/inputs" wine "$exe" >"$work/results-windows"
diff -u "$work/results-x86-64" "$work/results-windows" || fail "grades.exe writes other bytes than x86-64"

# Failures that wine can bring about: the same reasons as on Linux, byte for
# byte but for the line end.
expect_failure() { # description, expected message, command...
  local description=$1 expected=$2 status=0
  shift 2
  "$@" 2>"$work/errors" || status=$?
  [[ $status == 1 ]] || fail "$description gave status $status"
  [[ $(cat "$work/errors") == "$expected"$'\r' ]] || fail "$description gave: $(cat -A "$work/errors")"
}
expect_failure "a full disk" "Erro ao escrever a saída: disco cheio" \
  sh -c 'exec wine "$1" <tests/example_class.txt >/dev/full' sh "$exe"
expect_failure "a closed output" "Erro ao escrever a saída: não está aberta" \
  sh -c 'exec wine "$1" <tests/example_class.txt >&-' sh "$exe"
expect_failure "a directory as input" "Erro ao ler a entrada: é um diretório" \
  sh -c 'exec wine "$1" </ >/dev/null' sh "$exe"

# Windows' own words for the failures that have none of the program's: every
# text that the system has, in Brazilian Portuguese, with its accents, is
# written as UTF-8, as Windows itself converts it.
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -Wpedantic -Wconversion -fno-exceptions -fno-rtti \
  -static -Isrc tests/windows_error_text.cpp src/system_windows.cpp -o "$work/windows_error_text.exe"
LC_ALL=pt_BR.UTF-8 wine "$work/windows_error_text.exe" || fail "Windows' own words are not written as UTF-8"

# At wine's console, which draws with escape sequences of its own: only the
# text and its order are checked. Enter is a carriage return there. Each key
# is typed once the screen shows what it answers.
# Wine's console takes the terminal out of canonical mode only after the
# program has begun, at times after its first prompt is on the screen: keys
# typed before that are taken by the terminal's line editing, Enter becomes
# a line feed, and the run waits for an Enter that never comes. So a session
# begins once the terminal's modes are wine's.
console_session() { # command
  rm -f "$work/keys" "$work/tty"
  mkfifo "$work/keys"
  : >"$work/console"
  # The keys are typed, and the screen read, as UTF-8.
  LC_ALL=C.UTF-8 timeout 120 script -qfec "tty >$work/tty && exec $1" "$work/console" >/dev/null 2>&1 \
    <"$work/keys" &
  session=$!
  exec 9>"$work/keys"
  local looks=0 modes=
  until [[ -s $work/tty ]] && modes=$(stty -F "$(cat "$work/tty")" -a 2>&1) && [[ $modes == *-icanon* ]]; do
    ((++looks < 1200)) || fail "wine's console never took the terminal for $1; its modes: $modes; it showed: $(screen_text)"
    sleep 0.05
  done
}
screen_text() { sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' "$work/console"; }
wait_for() { # text [times]
  local looks=0
  until (($(screen_text | grep -oF -- "$1" | wc -l) >= ${2:-1})); do
    ((++looks < 1200)) || fail "the console never showed: $1; it showed: $(screen_text)"
    sleep 0.05
  done
}
end_session() {
  exec 9>&-
  status=0
  wait "$session" || status=$?
}
mapfile -t example_grades <tests/example_class.txt
example_report=$(tail -n 1 tests/example_class.expected)
# Types the example class from grade `first` (0 to 19) to its end, each
# grade once its prompt shows.
type_class_from() { # first
  local place
  for ((place = $1; place < 20; ++place)); do
    printf '%s\r' "${example_grades[place]}" >&9
    if ((place % 2 == 0)); then
      wait_for "Aluno $((place / 2)) Informe a nota p2:"
    elif ((place < 19)); then
      wait_for "Aluno $((place / 2 + 1)) Informe a nota p1:"
    fi
  done
}

# Started in a console of its own, as Explorer starts it (under wine a
# program run from a terminal has its console to itself): a typo is shown
# on a line of its own, an entry of letters beyond ASCII as it was typed,
# and asked for again, and after the report the window
# waits for Enter before it closes.
console_session "wine $exe"
wait_for 'Aluno 0 Informe a nota p1:'
printf 'notação\r' >&9
wait_for 'Aluno 0 Informe a nota p1:' 2
printf '7,5\r' >&9
wait_for 'Aluno 0 Informe a nota p1:' 3
# A grade typed in the wait with a pause inside it, longer than the quiet
# time: all of it is dropped, and shown, and the grade is asked for again.
printf 'x\r' >&9
wait_for 'Nota inválida para o aluno 0 (p1): "x"'
printf '7.' >&9
sleep 0.9
printf '5\r' >&9
wait_for 'Aluno 0 Informe a nota p1:' 4
type_class_from 0
wait_for 'Pressione Enter para fechar.'
printf '\r' >&9
end_session
[[ $status == 0 ]] || fail "the console run ended with status $status; it showed: $(screen_text)"
screen_text >"$work/screen"
grep -q '^Nota inválida para o aluno 0 (p1): "notação". Digite um número (como 7 ou 7\.5)\.$' "$work/screen" ||
  fail "the console did not show the entry as typed: $(cat "$work/screen")"
grep -q '^Nota inválida para o aluno 0 (p1): "7,5". Use ponto em vez de vírgula: "7\.5"\.$' "$work/screen" ||
  fail "the console did not show the typo on a line of its own: $(cat "$work/screen")"
grep -qx '7\.5' "$work/screen" || fail "the console did not show the grade dropped in the wait: $(cat "$work/screen")"
grep -qxF -e "$example_report" -e "${example_report% }" "$work/screen" ||
  fail "the console run did not end with the report: $(cat "$work/screen")"
grep -q '^Pressione Enter para fechar.$' "$work/screen" ||
  fail "the console did not ask for Enter on a line of its own: $(cat "$work/screen")"

# A console of its own again, typed on as a person does:
# - a line longer than one read of the console, 1,022 spaces and then two
#   grades, is one line: its grades are 7.5 and 8;
# - a typo with a line typed at once after it: the console has not shown
#   that line, so the wait shows it as it drops it, on the row below the
#   typo, as a terminal that echoes it as it is typed shows it;
# - Enter pressed twice after the last grade: the second is dropped, and the
#   window stays open, showing the report, until Enter is pressed once the
#   question is asked.
console_session "wine $exe"
wait_for 'Aluno 0 Informe a nota p1:'
printf '%1022s7.5 8\r' '' >&9
wait_for 'Aluno 1 Informe a nota p1:'
printf 'x\r12345\r' >&9
wait_for 'O que veio depois dela foi descartado'
wait_for 'Aluno 1 Informe a nota p1:' 2
type_class_from 2
# The second Enter of a person who presses it twice.
sleep 0.15
printf '\r' >&9
wait_for 'Pressione Enter para fechar.'
# A window that closed at the second Enter reads nothing more: the write
# fails, and says so, instead of ending the check unexplained.
(trap '' PIPE && printf 'qq' >&9) || fail "the window closed at the second Enter: $(screen_text)"
wait_for 'qq'
printf '\r' >&9
end_session
[[ $status == 0 ]] || fail "the second console run ended with status $status; it showed: $(screen_text)"
screen_text >"$work/screen"
grep -qF 'Media= 7.750000' "$work/screen" ||
  fail "a line longer than a read of the console was not one line: $(cat "$work/screen")"
[[ $(grep -B1 '^Nota inválida para o aluno 1 (p1): "x"' "$work/screen" | head -n 1) == 12345 ]] ||
  fail "the console did not show the line typed after the typo right above its message: $(cat "$work/screen")"

# Started from cmd, whose console it shares, or with a stream redirected,
# the run ends with the report, as it always has.
for command in "wine cmd /c '$(winepath -w "$exe")'" "wine $exe 2>$work/errors.txt"; do
  console_session "$command"
  wait_for 'Aluno 0 Informe a nota p1:'
  printf '%s\r' "${example_grades[@]}" >&9
  end_session
  [[ $status == 0 ]] || fail "$command ended with status $status; the console showed: $(screen_text)"
  ! screen_text | grep -q 'Pressione Enter' || fail "$command asked for Enter: $(screen_text)"
done

(cd build/windows && cpack -G ZIP -B "$work/package" >/dev/null)
version=$(sed -n 's/^project(grades VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=$work/package/grades-$version-win64.zip
[[ -f $zip ]] || fail "no package grades-$version-win64.zip"
tests/check_windows_package.sh "$zip" build/release/grades
echo "check_windows: grades.exe needs only $dlls; the pipe suite ($((ran - skipped)) tests, $skipped POSIX's only skipped), $(ls "$work/inputs" | wc -l) inputs against x86-64, failures, the console and $(basename "$zip") checked"
