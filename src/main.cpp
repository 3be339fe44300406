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
#include "grade_table.hpp"
#include "messages.hpp"
#include "reader.hpp"
#include "run.hpp"
#include "screen.hpp"
#include "typo_wait.hpp"
#include "white_space.hpp"

#include <array>
#include <optional>
#include <variant>

namespace {

constexpr int GRADES_PER_STUDENT = 2;

// Tells why reading stopped at grade p<grade_number> of student: the input
// ended or is UTF-16 or UTF-32, it could not be read, or standard output
// could not be written before it.
void report_stop(Screen& screen, int student, int grade_number, Answer const& stop)
{
    if (auto const* failure = std::get_if<StreamFailure>(&stop)) {
        if (failure->stream == os::Stream::output) {
            screen.show_write_failure(failure->error);
            return;
        }
        print_read_failure(screen.message(), failure->error);
    } else if (auto const* other = std::get_if<OtherEncoding>(&stop)) {
        if (other->encoding == Encoding::utf16)
            print_utf16_input(screen.message());
        else
            print_utf32_input(screen.message());
    } else {
        print_end_of_input(screen.message(), student, grade_number);
    }
    static_cast<void>(screen.show_output_and_message());
}

// From a file or a pipe a typo ends the run, but the entries after it, up to
// the class's last or one too long to be a grade, are still looked at: each
// takes one grade's place, so every other typo is told with its student too,
// and one run shows them all. Standard output holds nothing any more, so no
// write of it fails before a message.
void report_later_invalid_entries(Reader& reader, Screen& screen, int student, int grade_number)
{
    for (int place = student * GRADES_PER_STUDENT + grade_number; place < CLASS_SIZE * GRADES_PER_STUDENT;
         ++place) {
        int const later_student = place / GRADES_PER_STUDENT;
        int const later_grade_number = place % GRADES_PER_STUDENT + 1;
        Answer const answer = reader.next();
        if (std::holds_alternative<Grade>(answer))
            continue;
        auto const* typo = std::get_if<InvalidEntry>(&answer);
        if (typo == nullptr) {
            report_stop(screen, later_student, later_grade_number, answer);
            return;
        }
        print_invalid_entry(screen.message(), false, later_student, later_grade_number, typo->text,
                            typo->line);
        static_cast<void>(screen.show_output_and_message());
        if (typo->ends_reading)
            return;
    }
}

// Prompts for one grade until a valid one is read. A typo at a terminal is
// shown and asked for again, with whatever was typed after it dropped; from a
// file or a pipe it ends the run, since reading on would shift every later
// grade onto the wrong student. Nothing when the run has to end.
std::optional<float> read_grade(os::Streams const& streams, Reader& reader, Screen& screen, int student,
                                int grade_number)
{
    for (;;) {
        screen.print("Aluno ", student, " Informe a nota p", grade_number, ":");
        Answer const answer = reader.next();
        if (auto const* grade = std::get_if<Grade>(&answer))
            return grade->value;
        if (std::holds_alternative<BlankLine>(answer))
            continue;
        auto const* typo = std::get_if<InvalidEntry>(&answer);
        if (typo == nullptr) {
            report_stop(screen, student, grade_number, answer);
            return std::nullopt;
        }
        print_invalid_entry(screen.message(), reader.at_terminal(), student, grade_number, typo->text,
                            typo->line);
        if (reader.at_terminal()) {
            if (!wait_after_typo(streams, reader, screen))
                return std::nullopt;
            continue;
        }
        // A failed write here is tested under a file size limit, which keeps
        // gcov from writing that run's counts.
        if (screen.show_output_and_message() && !typo->ends_reading) // GCOVR_EXCL_BR_LINE: as above
            report_later_invalid_entries(reader, screen, student, grade_number);
        return std::nullopt;
    }
}

bool collect_grades(GradeTable& table, os::Streams const& streams, Reader& reader, Screen& screen)
{
    for (int student = 0; student < CLASS_SIZE; ++student) {
        GradeRow& row = table[static_cast<std::size_t>(student)];
        std::optional<float> const p1 = read_grade(streams, reader, screen, student, 1);
        if (!p1)
            return false;
        row[COL_P1] = *p1;
        std::optional<float> const p2 = read_grade(streams, reader, screen, student, 2);
        if (!p2)
            return false;
        row[COL_P2] = *p2;
        row[COL_AVERAGE] = binary32(binary32(row[COL_P1] + row[COL_P2]) / 2.0F);
        screen.print("Media= ", row[COL_AVERAGE], " \n\n");
    }
    return true;
}

void report_pass_rates(GradeTable const& table, Screen& screen)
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
    screen.print("Aprovados=", passed, " , Reprovados=", failed, " \n");
}

// Writes what is left of standard output, and leaves a file that the input
// comes from just past the last entry read, for another program to read on;
// whether standard output could be written: its failure is told otherwise.
bool finish(Reader const& reader, Screen& screen)
{
    if (os::Error const error = screen.show_output(); error != 0) {
        screen.show_write_failure(error);
        return false;
    }
    reader.give_back_unread();
    return true;
}

// A console window opened for this run alone closes with it, before the
// report or the message that ended the run could be read: it waits for
// Enter first. What was typed before the report could be read is no answer
// to that question.
void keep_window_open(os::Streams const& streams, Reader& reader, Screen& screen)
{
    wait_until_quiet(streams, reader, screen);
    print_press_enter(screen.message());
    screen.show_message();
    std::array<char, 256> typed; // only what was read is looked at
    for (;;) {
        os::ReadResult const result = os::read_input(streams.input, typed.data(), typed.size());
        if (result.error != 0 || result.count == 0 || holds_line_end({typed.data(), result.count}))
            return;
    }
}

} // namespace

int run_grades()
{
    GradeTable table{};
    os::Streams const& streams = os::standard_streams();
    // Every large buffer of the run is in static storage, here and in the
    // files that use one. The pages that a run never touches then cost
    // nothing, and the stack stays small, which a run given little of it
    // (ulimit -s) needs.
    static ScreenBuffers screen_buffers{};
    static ReaderBuffers reader_buffers{};
    Screen screen{streams, screen_buffers};
    Reader reader{streams.input, reader_buffers, screen};

    bool completed = collect_grades(table, streams, reader, screen);
    if (completed) {
        report_pass_rates(table, screen);
        completed = finish(reader, screen);
    }
    // Only Windows has such a console.
    if (streams.console_closes_with_run)
        keep_window_open(streams, reader, screen);
    return completed ? 0 : 1;
}
