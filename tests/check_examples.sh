#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every example that the documents show, input and output, and
# compares what the program writes with what the document shows:
# - a session at a terminal (prompts with the grades typed behind them): the
#   example class, tests/example_class.txt, typed a grade at a time once its
#   prompt shows, on a terminal of script(1);
# - a shell session: `$ cat FILE` and the lines after it give a file; each
#   other command runs in a folder that holds those files, with grades on the
#   PATH, and the lines after it are what it writes (standard output and
#   standard error). In the Windows texts `type` is cat, grades.exe is grades
#   and NUL is /dev/null. A command shown with no output is not run;
# - a class shown as a file (lines of grades alone), and the line that the
#   paragraph after it quotes as the last one the program writes for it;
# - a message with its values filled in: a run brings it with an input made
#   from what it says (the entry on its line, as that student's grade),
#   through a pipe, or at a terminal for the terminal's form;
# - the lists of what is a grade and what is not;
# - sentences that say what two grades average to and whether that passes,
#   what a grade reads as, and how a number of passes prints;
# - a piece of output quoted in a sentence: what the example class writes
#   through a pipe holds it.
# Every number written as the program writes them (six decimals) must stand
# in one of these, so that no example goes unchecked. Where a document shows
# `...`, lines are left out. The blanks that end a line are not compared: a
# reader cannot see them.
#
#   check_examples.sh GRADES_COMMAND SOURCE_TREE [DOCUMENT[=FILE]...]
#
# GRADES_COMMAND is the built program, with the emulator that runs it before
# it where there is one. DOCUMENT is the name by which a place that disagrees
# is told, its path in the repository; FILE is the file read, by default
# DOCUMENT in SOURCE_TREE. Without documents: README.md, both manual pages
# and both Windows texts. Every place that disagrees is told in one run.
# Manual pages are rendered with $GROFF (groff when it is not set); without
# it they are not checked, and the check exits with 77, which ctest shows as
# skipped, unless something else disagrees.
set -euo pipefail
export LC_ALL=C.UTF-8
groff=${GROFF-groff}

read -ra grades <<<"$1"
# The command runs in other folders too.
for i in "${!grades[@]}"; do
  [[ ${grades[i]} == /* || ! -e ${grades[i]} ]] || grades[i]=$PWD/${grades[i]}
done
source_tree=$2
shift 2
documents=("$@")
if ((${#documents[@]} == 0)); then
  documents=(README.md doc/grades.1.in doc/grades.pt_BR.1.in doc/windows/README.txt doc/windows/LEIA-ME.txt)
fi
example_class=$source_tree/tests/example_class.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

problems=()
problem() { problems+=("$1: $2"); } # place, what disagrees
# Each example, told as it is run.
ran() { # line what
  examples=$((examples + 1))
  echo "  $(place "$1"): $2"
}
skipped=()
examples=0

# grades on the PATH of the shell sessions.
mkdir "$work/bin"
{
  echo '#!/usr/bin/env bash'
  printf 'exec'
  printf ' %q' "${grades[@]}"
  printf ' "$@"\n'
} >"$work/bin/grades"
chmod +x "$work/bin/grades"

# Runs of the program, each kept under a name for the places that show the
# same run.
declare -A runs
# Through a pipe: writes NAME.out, NAME.err and NAME.status.
pipe_run() { # name input-file
  local status=0
  "${grades[@]}" <"$2" >"$work/$1.out" 2>"$work/$1.err" || status=$?
  echo "$status" >"$work/$1.status"
}

# At a terminal of script(1), whose keys come through a FIFO on descriptor 9.
# What the terminal shows is NAME.screen, without its carriage returns once
# the run has ended.
start_terminal() { # name
  rm -f "$work/keys"
  mkfifo "$work/keys"
  : >"$work/$1.screen"
  timeout 60 script -qec "${grades[*]}" /dev/null >"$work/$1.screen" 2>/dev/null <"$work/keys" &
  terminal=$!
  exec 9>"$work/keys"
}
end_terminal() { # name
  exec 9>&-
  wait "$terminal" || true
  sed -i 's/\r//g' "$work/$1.screen"
}
# Waits for the screen to show what `condition` looks for, looking every
# 50 ms; false after a minute.
wait_for_screen() { # condition...
  local looks=0
  until "$@"; do
    ((++looks <= 1200)) || return 1
    sleep 0.05
  done
}
# The screen ends with a prompt, the COUNT-th or a later one.
prompts_shown() { # screen count
  [[ $(tail -c 1 "$1") == : ]] && (($(grep -o 'Informe a nota p[12]:' "$1" | wc -l) >= $2))
}
# The screen shows a refused entry's message, and the prompt asked again
# after it.
asked_again() { # screen
  local after
  after=$(tr -d '\r' <"$1" | sed -n '/^Nota inválida/,$p')
  [[ -n $after && $after == *'Informe a nota p'*: ]]
}

# The example class typed at a terminal, each grade once its prompt shows.
session_screen() {
  [[ -z ${runs[session]-} ]] || return 0
  runs[session]=1
  start_terminal session
  local grade count=0 typed
  read -d '' -ra typed <"$example_class" || true
  for grade in "${typed[@]}"; do
    if ! wait_for_screen prompts_shown "$work/session.screen" $((++count)); then
      echo "(the terminal never showed prompt $count)" >>"$work/session.screen"
      break
    fi
    printf '%s\n' "$grade" >&9
  done
  end_terminal session
}

# Compares the lines that a document shows (file 1) with the lines that the
# program wrote (file 2). `...` stands for any lines. Prints nothing when
# they agree, else the shown line where they part, its number and what the
# program wrote there.
compare_shown() { # shown written
  awk '
    function trim_end(text) { sub(/[ \t]+$/, "", text); return text }
    function same(from, at, count,   i) {
      for (i = 0; i < count; i++)
        if (shown[from + i] != written[at + i]) return 0
      return 1
    }
    function part(index_, text) { printf "%d\t%s\n", index_, text; exit }
    function at(i) { return i >= 1 && i <= lines ? "\"" written[i] "\"" : "nothing" }
    FNR == NR { shown[++count_shown] = trim_end($0); next }
    { written[++lines] = trim_end($0) }
    END {
      while (count_shown > 0 && shown[count_shown] == "") count_shown--
      while (lines > 0 && written[lines] == "") lines--
      # The parts between the lines of `...`.
      parts = 0; start = 1
      for (i = 1; i <= count_shown + 1; i++) {
        if (i > count_shown || shown[i] ~ /^[ \t]*\.\.\.[ \t]*$/) {
          first[++parts] = start; length_[parts] = i - start; start = i + 1
        }
      }
      if (parts == 1) {
        for (i = 1; i <= count_shown || i <= lines; i++)
          if (i > count_shown) part(count_shown, "then " at(i))
          else if (shown[i] != written[i]) part(i, at(i))
        exit
      }
      # The first part begins the output, the last ends it, and each part
      # between them comes in order in what is left.
      for (i = 0; i < length_[1]; i++)
        if (shown[1 + i] != written[1 + i]) part(1 + i, at(1 + i))
      from = length_[1] + 1
      last = lines - length_[parts] + 1
      for (i = 0; i < length_[parts]; i++)
        if (last + i < from || shown[first[parts] + i] != written[last + i])
          part(first[parts] + i, "at its end " at(last + i))
      for (p = 2; p < parts; p++) {
        for (q = from; q + length_[p] <= last; q++)
          if (same(first[p], q, length_[p])) break
        if (q + length_[p] > last) part(first[p], "no such line in the part that \"...\" stands for")
        from = q + length_[p]
      }
    }' "$1" "$2"
}

# A text as the figures in it, one a line: numbers with six decimals.
figures() { grep -oE '[0-9]+\.[0-9]{6}\b' <<<"$1" || true; }
covered() { figures "$1" >>"$work/covered"; }

# The line of the document that holds `key`, for a rendered manual page,
# whose lines are not the source's. 0 when none does.
line_of() { # key
  local found
  found=$(sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's/\\(dq/"/g' -e "s/\\\\(aq/'/g" -e 's/\\(rs/\\/g' \
    -e 's/\\[&%]//g' -e 's/\\~/ /g' "$file" | grep -nF -m1 -- "$1" | cut -d: -f1 || true)
  echo "${found:-0}"
}
place() { # line
  if (($1 > 0)); then echo "$document:$1"; else echo "$document"; fi
}

# The document as records, one a line, separated by US characters:
# S LINE (a block begins), B LINE TEXT (a line of it), E (it ends), P LINE
# TEXT (a paragraph, on one line) and M LINE TEXT (a text that may be a
# message: in Markdown a code span, elsewhere a line). LINE is 0 where the
# source's line is not known.
records_of_markdown() {
  awk '
    BEGIN { US = "\037" }
    function add(   line) {
      line = $0; sub(/^[ \t]+/, "", line)
      line_at[++pieces] = NR; offset[pieces] = length(text) + (text == "" ? 0 : 1)
      text = text == "" ? line : text " " line
    }
    function flush(   rest, start, span, i, line, plain) {
      if (text == "") return
      rest = text; start = 0
      while ((i = index(rest, "`")) > 0) {
        span = substr(rest, i + 1)
        if (index(span, "`") == 0) break
        line = line_at[1]
        for (k = 1; k <= pieces; k++) if (offset[k] <= start + i - 1) line = line_at[k]
        print "M" US line US substr(span, 1, index(span, "`") - 1)
        start += i + index(span, "`")
        rest = substr(span, index(span, "`") + 1)
      }
      plain = text; gsub(/`/, "", plain); gsub(/  +/, " ", plain)
      print "P" US line_at[1] US plain
      text = ""; pieces = 0
    }
    /^```/ { if (block) { print "E"; block = 0 } else { flush(); block = 1; print "S" US NR + 1 }; next }
    block { print "B" US NR US $0; next }
    /^[ \t]*$/ { flush(); next }
    /^#/ || /^\|/ { flush(); add(); flush(); next }
    /^[ \t]*([-*]|[0-9]+\.) / { flush() }
    { add() }
    END { flush() }' "$1"
}

# Windows texts: the lines that begin with # are left out of the package.
# A block is indented by four spaces or more.
records_of_text() {
  awk '
    BEGIN { US = "\037" }
    function flush() { if (text != "") print "P" US first US text; text = "" }
    function end_block() { if (block) print "E"; block = 0; blanks = 0 }
    /^#/ { next }
    /^[ \t]*$/ {
      if (block) blank_line[++blanks] = NR
      else flush()
      next
    }
    /^    / {
      if (!block) { flush(); block = 1; print "S" US NR }
      for (i = 1; i <= blanks; i++) print "B" US blank_line[i] US ""
      blanks = 0
      print "B" US NR US substr($0, 5)
      next
    }
    {
      end_block()
      line = $0; sub(/^[ \t]+/, "", line)
      print "M" US NR US line
      if (text == "") first = NR
      text = text == "" ? line : text " " line
    }
    END { end_block(); flush() }' "$1"
}

# A manual page, rendered with a paragraph to a line; each example block
# (.EX) is marked with its first line in the source. Minus signs and
# hyphens are the keyboard's.
records_of_manual() {
  awk '/^\.EX/ { print; print "@@BLOCK " NR + 1 "@@"; next } /^\.EE/ { print "@@END@@" } { print }' "$1" |
    "$groff" -k -man -Tutf8 -rLL=2000n -rHY=0 -P-cbou 2>/dev/null |
    sed -e 's/\xe2\x88\x92/-/g' -e 's/\xe2\x80\x90/-/g' |
    awk '
      BEGIN { US = "\037" }
      /@@BLOCK [0-9]+@@/ { match($0, /^ */); indent = RLENGTH; split($2, number, "@"); line = number[1]; block = 1
        print "S" US line; next }
      /@@END@@/ { print "E"; block = 0; next }
      block { print "B" US line++ US substr($0, indent + 1); next }
      /[^ ]/ { text = $0; sub(/^ +/, "", text); gsub(/  +/, " ", text); print "P" US 0 US text; print "M" US 0 US text }'
}

# The parts of a message of a refused entry: line (empty at a terminal),
# student, grade, entry as shown.
refused_entry='^Nota inválida( na linha ([0-9]+))? para o aluno ([0-9]+) \(p([12])\): "(.*)"\. (.+)$'
input_ended='^A entrada acabou antes da nota p([12]) do aluno ([0-9]+)\.$'

# An entry as the program shows it, back to its bytes: \\ is a backslash,
# \" a double quote and \xHH a byte.
entry_bytes() { # shown
  local shown=$1 i=0 out='' next
  while ((i < ${#shown})); do
    if [[ ${shown:i:1} == '\' ]]; then
      next=${shown:i+1:1}
      case $next in
        '\') out+='\\' i=$((i + 2)) ;;
        '"') out+='"' i=$((i + 2)) ;;
        x) out+="\\x${shown:i+2:2}" i=$((i + 4)) ;;
        *) out+='\\' i=$((i + 1)) ;;
      esac
    else
      out+=${shown:i:1}
      i=$((i + 1))
    fi
  done
  # A longer entry is shown as its first 40 characters and "...".
  [[ $out != *... ]] || out="${out%...}0000000000"
  printf '%b' "$out"
}

# A grade that passes and one that fails with any pass mark from 1 to 10,
# to fill a class around the grades under test.
filler=7

check_message() { # line text
  local at=$1 message=$2 key
  if [[ $message =~ $refused_entry ]]; then
    local line=${BASH_REMATCH[2]} student=${BASH_REMATCH[3]} grade=${BASH_REMATCH[4]} entry=${BASH_REMATCH[5]}
    case $entry in ENTRY | VALOR | entry | valor) return 0 ;; esac
    ((at > 0)) || at=$(line_of "${message:0:40}")
    ran "$at" "the message of a refused entry, $([[ -n $line ]] && echo "from a file" || echo "at a terminal")"
    local before=$((2 * student + grade - 1)) i
    entry_bytes "$entry" >"$work/entry"
    if [[ -n $line ]]; then
      key=file:$message
      if [[ -z ${runs[$key]-} ]]; then
        runs[$key]=${#runs[@]}
        {
          for ((i = 0; i < before; i++)); do printf '%s ' "$filler"; done
          for ((i = 1; i < line; i++)); do printf '\n'; done
          cat "$work/entry"
          for ((i = before + 1; i < 20; i++)); do printf '\n%s' "$filler"; done
          printf '\n'
        } >"$work/input"
        pipe_run "run${runs[$key]}" "$work/input"
      fi
      if [[ $(cat "$work/run${runs[$key]}.err") != "$message" ]]; then
        problem "$(place "$at")" "shows the message \"$message\"; for that entry on line $line, as p$grade of student $student, the program writes \"$(cat "$work/run${runs[$key]}.err")\""
      fi
    else
      key=terminal:$message
      if [[ -z ${runs[$key]-} ]]; then
        runs[$key]=${#runs[@]}
        local name=run${runs[$key]}
        { for ((i = 0; i < before; i++)); do printf '%s\n' "$filler"; done; cat "$work/entry"; printf '\n'; } >"$work/input"
        pipe_run "$name" "$work/input"
        # Only an entry that is refused brings the prompt back.
        if grep -q '^Nota inválida' "$work/$name.err"; then
          start_terminal "$name"
          cat "$work/input" >&9
          wait_for_screen asked_again "$work/$name.screen" || true
          printf '\004' >&9
          end_terminal "$name"
          grep '^Nota inválida' "$work/$name.screen" >"$work/$name.told" || true
        else
          echo "(nothing: it takes the entry for a grade)" >"$work/$name.told"
        fi
      fi
      if [[ $(cat "$work/run${runs[$key]}.told") != "$message" ]]; then
        problem "$(place "$at")" "shows the message \"$message\"; for that entry typed at a terminal, as p$grade of student $student, the program writes \"$(cat "$work/run${runs[$key]}.told")\""
      fi
    fi
  elif [[ $message =~ $input_ended ]]; then
    local grade=${BASH_REMATCH[1]} student=${BASH_REMATCH[2]} i
    ((at > 0)) || at=$(line_of "$message")
    ran "$at" "the message of an input that ended"
    for ((i = 0; i < 2 * student + grade - 1; i++)); do printf '%s\n' "$filler"; done >"$work/input"
    pipe_run ended "$work/input"
    [[ $(cat "$work/ended.err") == "$message" ]] ||
      problem "$(place "$at")" "shows the message \"$message\"; when the input ends there, the program writes \"$(cat "$work/ended.err")\""
  elif [[ $file == *.md && -n $(figures "$message") && ! $message =~ ^[0-9.]+$ ]]; then
    # A piece of what the example class writes, quoted in a sentence.
    ran "$at" "a piece of what the example class writes"
    covered "$message"
    grep -qF -- "$message" "$work/class.out" ||
      problem "$(place "$at")" "quotes \"$message\", which is nowhere in what the example class (tests/example_class.txt) writes through a pipe"
  fi
}

# A shell session shown in a block. In the Windows texts a command has no
# prompt before it.
check_shell_session() {
  local dir=$work/session-folder i text command='' command_line=0 shown=$work/shown made='' windows=0
  [[ $file != *.txt ]] || windows=1
  rm -rf "$dir"
  mkdir "$dir"
  : >"$shown"
  for i in "${!block_lines[@]}"; do
    text=${block_lines[i]}
    if [[ $text =~ ^\$\ (.*) ]] || { ((windows)) && [[ $text =~ ^((type|grades\.exe)( .*)?)$ ]]; }; then
      run_shown_command "$dir" "$command" "$command_line" "$shown"
      command=${BASH_REMATCH[1]}
      command_line=${block_numbers[i]}
      if ((windows)); then
        command=$(sed -e 's/^type /cat /' -e 's/grades\.exe/grades/g' -e 's/> *NUL\b/>\/dev\/null/' <<<"$command")
      fi
      : >"$shown"
      made=
      if [[ $command =~ ^cat\ ([^ ]+)$ ]]; then
        made=$dir/${BASH_REMATCH[1]}
        : >"$made"
        command=
      fi
    elif [[ -n $made ]]; then
      printf '%s\n' "$text" >>"$made"
    else
      printf '%s\n' "$text" >>"$shown"
    fi
  done
  run_shown_command "$dir" "$command" "$command_line" "$shown"
}
# Runs a command of a shell session in its folder, and compares what it
# writes with the lines shown after it. One shown with nothing after it is
# not run.
run_shown_command() { # folder command line shown
  [[ -n $2 && -s $4 ]] || return 0
  ran "$3" "a shell session: $2"
  (cd "$1" && PATH="$work/bin:$PATH" bash -c "$2" </dev/null 2>&1) >"$work/written" || true
  local parted index
  parted=$(compare_shown "$4" "$work/written")
  if [[ -n $parted ]]; then
    index=${parted%%$'\t'*}
    problem "$(place $(($3 + index)))" "shows \"$(sed -n "${index}p" "$4")\" in what \`$2\` writes; the program writes there ${parted#*$'\t'}"
  fi
}

check_block() {
  local i text all
  all=$(printf '%s\n' "${block_lines[@]}")
  last_class=
  if grep -qE '^\$ ' <<<"$all" || { [[ $file == *.txt ]] && grep -qE '^(type|grades\.exe)( |$)' <<<"$all"; }; then
    covered "$all"
    check_shell_session
  elif grep -qE 'Informe a nota p[12]:[^ ]' <<<"$all"; then
    # A session at a terminal: the example class.
    ran "${block_numbers[0]}" "a session at a terminal: the example class"
    covered "$all"
    session_screen
    printf '%s\n' "${block_lines[@]}" >"$work/shown"
    local parted
    parted=$(compare_shown "$work/shown" "$work/session.screen")
    if [[ -n $parted ]]; then
      i=$((${parted%%$'\t'*} - 1))
      problem "$(place "${block_numbers[i]}")" "shows \"${block_lines[i]}\" in a session at a terminal; typed at one, the example class (tests/example_class.txt) shows there ${parted#*$'\t'}"
    fi
  elif grep -qE '[0-9]' <<<"$all" && ! grep -vqE '^[ \t]*([-+.0-9eE]+[ \t]*)*$' <<<"$all"; then
    # A class as a file: the paragraph after it may say what it gives.
    printf '%s\n' "$all" >"$work/last-class"
    last_class=${block_numbers[0]}
  else
    # Messages, each on a line, or with its last sentences on the lines
    # after it, indented deeper.
    local message='' indent=-1 this first=0
    for i in "${!block_lines[@]}"; do
      text=${block_lines[i]}
      this=${text%%[! ]*}
      if [[ -n $message && -n ${text// /} && ${#this} -gt $indent ]]; then
        message+=" ${text#"$this"}"
        continue
      fi
      [[ -z $message ]] || check_message "$first" "$message"
      message=${text#"$this"}
      indent=${#this}
      first=${block_numbers[i]}
    done
    [[ -z $message ]] || check_message "$first" "$message"
  fi
}

# What a class of ten students, each with the same two grades, writes
# through a pipe: its first average (pair_average), and its share of passes
# (pair_passed).
pair_run() { # p1 p2
  local key="pair:$1 $2" i
  if [[ -z ${runs[$key]-} ]]; then
    runs[$key]=${#runs[@]}
    for ((i = 0; i < 10; i++)); do printf '%s %s\n' "$1" "$2"; done >"$work/input"
    pipe_run "run${runs[$key]}" "$work/input"
  fi
  local name=run${runs[$key]}
  pair_average=$(sed -n 's/^.*Media= \([^ ]*\) $/\1/p' "$work/$name.out" | head -n 1)
  pair_passed=$(sed -n 's/^Aprovados=\([^ ]*\) , .*/\1/p' "$work/$name.out")
}

# How the words of a sentence say passes and fails, and a count.
verdict_of() {
  case $1 in
    passes | aprova) echo pass ;;
    fails | reprova) echo fail ;;
  esac
}
count_of() {
  case ${1,,} in
    one | um | uma) echo 1 ;; two | dois | duas) echo 2 ;; three | três) echo 3 ;; four | quatro) echo 4 ;;
    five | cinco) echo 5 ;; six | seis) echo 6 ;; seven | sete) echo 7 ;; eight | oito) echo 8 ;;
    nine | nove) echo 9 ;; ten | dez) echo 10 ;; *) echo "$1" ;;
  esac
}

# Sentences that say what grades give, each with the parts it takes: the
# two grades, the average printed and whether it passes.
two_grades=(
  '[Gg]rades ([^ ]+) and ([^ ]+) print an average of ([^ ]+) that still (fails|passes)|1 2 3 4'
  '[Tt]wo grades of ([^ ]+) overflow to an average of ([^ ,]+), which (passes|fails)|1 1 2 3'
  '[Gg]rades of ([^ ]+) and ([^ ]+) give an average that is not a number, which (fails|passes); it prints as ([^ ]+)|1 2 4 3'
  '[Aa]s notas ([^ ]+) e ([^ ]+) dão a média ([^ ,]+), que ainda (reprova|aprova)|1 2 3 4'
  '[Dd]uas notas ([^ ]+) estouram e dão a média ([^ ,]+), que (aprova|reprova)|1 1 2 3'
  '[Aa]s notas ([^ ]+) e ([^ ]+) dão uma média que não é um número e que (reprova|aprova); ela aparece como ([^ ]+)|1 2 4 3'
)
# A grade that reads as another.
reads_as=('([^ ]+) reads as exactly ([^ .,;]+)' '([^ ]+) é lida como exatamente ([^ .,;]+)')
# How a number of passes out of ten prints, and maybe a second number.
shares=('([A-Za-z]+) passes out of ten (print|show) as ([0-9.]+[0-9])(, and ([a-z]+) as ([0-9.]+[0-9]))?|1 3 5 6'
  '([A-Za-zê]+) aprovados em dez aparecem como ([0-9.]+[0-9])(, e ([a-zê]+) como ([0-9.]+[0-9]))?|1 2 4 5')
# The lists of entries that are grades and of those that are not.
entry_lists=('So (([^ ]+, )*[^ ]+ and [^ ]+) are grades; (([^ ]+, )*[^ ]+ and [^ ]+) are not|1 3'
  'Assim, (([^ ]+, )*[^ ]+ e [^ ]+) são notas; (([^ ]+, )*[^ ]+ e [^ ]+) não são|1 3')

# What the program makes of an entry alone (taken): grade, or not.
entry_taken() { # entry
  local key="entry:$1"
  if [[ -z ${runs[$key]-} ]]; then
    printf '%s\n' "$1" >"$work/input"
    pipe_run entry "$work/input"
    if grep -q '^Nota inválida' "$work/entry.err"; then runs[$key]=not; else runs[$key]=grade; fi
  fi
  taken=${runs[$key]}
}

# A claim that check_paragraph found: here becomes the line that holds its
# first words, or the paragraph's line, and the claim is counted as run.
claim_found() { # words what
  here=$(line_of "$(cut -d' ' -f1-"$1" <<<"$claim")")
  ((here > 0)) || here=$at
  ran "$here" "$2: $claim"
  covered "$claim"
}

quoted_report='"(Aprovados=[^"]*)"'
check_paragraph() { # line text
  local at=$1 text=$2 rest pattern parts claim here
  local -a part
  # The paragraph after a class shown as a file, quoting the last line it
  # gives.
  if [[ -n $last_class && $text =~ $quoted_report ]]; then
    claim=${BASH_REMATCH[1]}
    ran "$at" "a class as a file (at line $last_class), and what it ends with"
    covered "$(cat "$work/last-class")"
    covered "$claim"
    pipe_run last-class "$work/last-class"
    local last
    last=$(tail -n 1 "$work/last-class.out" | sed 's/[ \t]*$//')
    [[ $last == "$claim" ]] ||
      problem "$(place "$at")" "says that the class at line $last_class ends with \"$claim\"; the program ends it with \"$last\""
  fi
  last_class=
  for pattern in "${two_grades[@]}"; do
    rest=$text
    read -ra parts <<<"${pattern##*|}"
    while [[ $rest =~ ${pattern%|*} ]]; do
      claim=${BASH_REMATCH[0]}
      part=("${BASH_REMATCH[@]}")
      rest=${rest#*"$claim"}
      claim_found 3 "what two grades average to"
      local p1=${part[parts[0]]} p2=${part[parts[1]]} average=${part[parts[2]]} verdict
      verdict=$(verdict_of "${part[parts[3]]}")
      pair_run "$p1" "$p2"
      local printed=$pair_average passed=$pair_passed got=other
      [[ $passed != 100.000000 ]] || got=pass
      [[ $passed != 0.000000 ]] || got=fail
      if [[ $printed != "$average" || $got != "$verdict" ]]; then
        problem "$(place "$here")" "says that grades $p1 and $p2 average $average and ${verdict}; the program prints their average as $printed, and with ten such students writes Aprovados=$passed"
      fi
    done
  done
  for pattern in "${reads_as[@]}"; do
    rest=$text
    while [[ $rest =~ $pattern ]]; do
      claim=${BASH_REMATCH[0]}
      local grade=${BASH_REMATCH[1]} value=${BASH_REMATCH[2]}
      rest=${rest#*"$claim"}
      claim_found 2 "what a grade reads as"
      pair_run "$grade" "$grade"
      local as_grade="$pair_average $pair_passed"
      pair_run "$value" "$value"
      if [[ $as_grade != "$pair_average $pair_passed" ]]; then
        problem "$(place "$here")" "says that $grade reads as exactly $value; the program averages two grades $grade to ${as_grade% *}, and two grades $value to $pair_average"
      fi
    done
  done
  for pattern in "${shares[@]}"; do
    rest=$text
    read -ra parts <<<"${pattern##*|}"
    while [[ $rest =~ ${pattern%|*} ]]; do
      claim=${BASH_REMATCH[0]}
      part=("${BASH_REMATCH[@]}")
      rest=${rest#*"$claim"}
      claim_found 3 "how passes print"
      local which
      for which in 0 2; do
        local words=${part[parts[which]]} shown=${part[parts[which + 1]]}
        [[ -n $words ]] || continue
        local passes i
        passes=$(count_of "$words")
        [[ $passes =~ ^[0-9]+$ ]] || continue
        {
          for ((i = 0; i < passes; i++)); do echo "10 10"; done
          for ((i = passes; i < 10; i++)); do echo "0 0"; done
        } >"$work/input"
        pipe_run share "$work/input"
        local share
        share=$(sed -n 's/^Aprovados=\([^ ]*\) , .*/\1/p' "$work/share.out")
        if [[ $share != "$shown" ]]; then
          problem "$(place "$here")" "says that $words passes out of ten print as $shown; the program writes Aprovados=$share"
        fi
      done
    done
  done
  for pattern in "${entry_lists[@]}"; do
    [[ $text =~ ${pattern%|*} ]] || continue
    read -ra parts <<<"${pattern##*|}"
    part=("${BASH_REMATCH[@]}")
    here=$(line_of "$(grep -oE 'are grades|são notas' <<<"${BASH_REMATCH[0]}")")
    ((here > 0)) || here=$at
    local which entry
    for which in 0 1; do
      local list=${part[parts[which]]} expected=grade
      ((which == 0)) || expected=not
      list=$(sed -E 's/ (and|e) ([^ ]+)$/, \2/' <<<"$list")
      while IFS= read -r entry; do
        ran "$here" "an entry that is $([[ $expected == grade ]] && echo "a grade" || echo "no grade"): $entry"
        entry_taken "$entry"
        if [[ $taken != "$expected" ]]; then
          if [[ $expected == grade ]]; then
            problem "$(place "$here")" "lists $entry as a grade; the program refuses it"
          else
            problem "$(place "$here")" "lists $entry as no grade; the program takes it"
          fi
        fi
      done < <(sed 's/, /\n/g' <<<"$list")
    done
  done
}

printf '%s\n' "$(cat "$example_class")" >"$work/class-input"
pipe_run class "$work/class-input"

for document in "${documents[@]}"; do
  file=$source_tree/$document
  if [[ $document == *=* ]]; then
    file=${document#*=}
    document=${document%%=*}
  fi
  case $file in
    *.md) records_of_markdown "$file" ;;
    *.txt) records_of_text "$file" ;;
    *)
      if ! command -v "$groff" >/dev/null; then
        skipped+=("$document")
        continue
      fi
      records_of_manual "$file"
      ;;
  esac >"$work/records"
  : >"$work/covered"
  : >"$work/all"
  examples=0
  last_class=
  block_lines=()
  block_numbers=()
  told=${#problems[@]}
  while IFS=$'\037' read -r tag line text; do
    case $tag in
      S) block_lines=() block_numbers=() ;;
      B)
        block_lines+=("$text")
        block_numbers+=("$line")
        figures "$text" >>"$work/all"
        ;;
      E) check_block ;;
      P)
        figures "$text" >>"$work/all"
        check_paragraph "$line" "$text"
        ;;
      M) check_message "$line" "$text" ;;
    esac
  done <"$work/records"
  # Every figure in one of the examples above.
  while IFS= read -r figure; do
    [[ -n $figure ]] || continue
    problem "$(place "$(line_of "$figure")")" "shows $figure outside any example that this check runs: show it in a session, a shell session, a message or a sentence that the check reads (tests/check_examples.sh says which)"
  done < <(comm -23 <(sort "$work/all") <(sort "$work/covered"))
  if ((${#problems[@]} == told)); then
    echo "check_examples: $document: $examples examples, each as the program writes it"
  fi
done

if ((${#problems[@]})); then
  echo "check_examples: ${#problems[@]} places where a document and the program disagree:" >&2
  printf '%s\n' "${problems[@]}" >&2
  exit 1
fi
if ((${#skipped[@]})); then
  echo "check_examples: groff is not installed (Debian: groff-base): ${skipped[*]} not checked" >&2
  exit 77
fi
