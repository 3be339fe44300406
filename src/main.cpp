// SPDX-License-Identifier: MIT
// grades: works out a class's results from grades typed at the keyboard.
//
// For each of the ten students it asks for two grades, prints their average at
// once, and ends with the percentages of the class that passed and failed.
// All arithmetic is single precision, rounded at every step.
//
// The run is a function of the core library, so that the run fuzzer can call
// it on simulated streams; main, in src/grades.cpp, only calls it.

#include "binary32.hpp"
#include "console.hpp"
#include "grade_table.hpp"
#include "messages.hpp"
#include "run.hpp"

#include <optional>

namespace {

constexpr int GRADES_PER_STUDENT = 2;

// Tells why reading stopped at grade p<grade_number> of student: the input
// ended or is UTF-16 or UTF-32, it could not be read, or standard output could not be
// written before it.
void report_stop(Console& console, int student, int grade_number, Stop stop)
{
    switch (stop.reason) {
    case Stop::Reason::end_of_input:
        static_cast<void>(
            console.report([&](Output& errors) { print_end_of_input(errors, student, grade_number); }));
        return;
    case Stop::Reason::utf16_input:
        static_cast<void>(console.report(print_utf16_input));
        return;
    case Stop::Reason::utf32_input:
        static_cast<void>(console.report(print_utf32_input));
        return;
    case Stop::Reason::read_failed:
        static_cast<void>(console.report([&](Output& errors) { print_read_failure(errors, stop.error); }));
        return;
    case Stop::Reason::write_failed:
        console.tell_write_failure(stop.error);
        return;
    }
}

// Tells of an entry that is not a grade; false when standard output could
// not be written first, whose failure is told instead.
bool report_invalid_entry(Console& console, int student, int grade_number, Entry const& entry)
{
    bool const at_terminal = console.at_terminal();
    return console.report([&](Output& errors) {
        print_invalid_entry(errors, at_terminal, student, grade_number, entry.text, entry.line);
    });
}

// From a file or a pipe a typo ends the run, but the entries after it, up to
// the class's last or one too long to be a grade, are still looked at: each
// takes one grade's place, so every other typo is told with its student too,
// and one run shows them all.
void report_later_invalid_entries(Console& console, int student, int grade_number)
{
    for (int place = student * GRADES_PER_STUDENT + grade_number; place < CLASS_SIZE * GRADES_PER_STUDENT;
         ++place) {
        int const later_student = place / GRADES_PER_STUDENT;
        int const later_grade_number = place % GRADES_PER_STUDENT + 1;
        Answer const answer = console.next_entry();
        if (!answer.entry) {
            report_stop(console, later_student, later_grade_number, answer.stop);
            return;
        }
        switch (answer.entry->kind) {
        case EntryKind::invalid:
            // Standard output holds nothing any more, so no write of it
            // fails before the message.
            static_cast<void>(
                report_invalid_entry(console, later_student, later_grade_number, *answer.entry));
            if (is_overlong(answer.entry->text))
                return;
            break;
        case EntryKind::grade:
        case EntryKind::blank_line: // only at a terminal
            break;
        }
    }
}

// Prompts for one grade until a valid one is read. A typo at a terminal is
// shown and asked for again, with whatever was typed after it dropped; from a
// file or a pipe it ends the run, since reading on would shift every later
// grade onto the wrong student. Nothing when the run has to end.
std::optional<float> read_grade(Console& console, int student, int grade_number)
{
    for (;;) {
        console.print("Aluno ", student, " Informe a nota p", grade_number, ":");
        Answer const answer = console.next_entry();
        if (!answer.entry) {
            report_stop(console, student, grade_number, answer.stop);
            return std::nullopt;
        }
        switch (answer.entry->kind) {
        case EntryKind::grade:
            return answer.entry->grade;
        case EntryKind::blank_line:
            break;
        case EntryKind::invalid:
            // What was typed after the typo is dropped from here on, and its
            // echo is known before the message goes below it. A run that
            // ends meanwhile leaves the terminal's modes as they were.
            if (console.at_terminal())
                console.start_dropping();
            if (!report_invalid_entry(console, student, grade_number, *answer.entry))
                return std::nullopt;
            if (!console.at_terminal()) {
                // Nothing past an entry too long to be a grade is read.
                if (!is_overlong(answer.entry->text))
                    report_later_invalid_entries(console, student, grade_number);
                return std::nullopt;
            }
            if (console.discard_pending())
                console.tell(print_dropped_input);
            break;
        }
    }
}

bool collect_grades(GradeTable& table, Console& console)
{
    for (int student = 0; student < CLASS_SIZE; ++student) {
        GradeRow& row = table[static_cast<std::size_t>(student)];
        std::optional<float> const p1 = read_grade(console, student, 1);
        if (!p1)
            return false;
        row[COL_P1] = *p1;
        std::optional<float> const p2 = read_grade(console, student, 2);
        if (!p2)
            return false;
        row[COL_P2] = *p2;
        row[COL_AVERAGE] = binary32(binary32(row[COL_P1] + row[COL_P2]) / 2.0F);
        console.print("Media= ", row[COL_AVERAGE], " \n\n");
    }
    return true;
}

void report_pass_rates(GradeTable const& table, Console& console)
{
    float passed = 0.0F;
    float failed = 0.0F;
    for (GradeRow const& row : table) {
        // Not a number is not >= anything, so such an average fails.
        if (row[COL_AVERAGE] >= PASS_MARK)
            passed = binary32(passed + 1.0F);
        else
            failed = binary32(failed + 1.0F);
    }
    // Divide first, then scale: that order decides figures such as 30.000002.
    passed = binary32(binary32(passed / static_cast<float>(CLASS_SIZE)) * 100.0F);
    failed = binary32(binary32(failed / static_cast<float>(CLASS_SIZE)) * 100.0F);
    console.print("Aprovados=", passed, " , Reprovados=", failed, " \n");
}

} // namespace

int run_grades()
{
    GradeTable table{};
    // Kept out of main's frame: the pages of its buffers that a run never
    // touches then cost nothing.
    static ConsoleBuffers buffers{};
    Console console{buffers};

    bool completed = collect_grades(table, console);
    if (completed) {
        report_pass_rates(table, console);
        completed = console.finish();
    }
    // A console window opened for this run alone closes with it, before the
    // report or the message that ended the run could be read. Only Windows
    // has such a console; its tests, under wine, are where this is run.
    if (os::console_closes_with_run()) // GCOVR_EXCL_BR_LINE: never so on POSIX systems
        console.wait_for_enter();      // GCOVR_EXCL_LINE
    return completed ? 0 : 1;
}
