// SPDX-License-Identifier: MIT
// The grades program as its users meet it: input on a pipe, output and errors
// compared byte for byte, and the exit status.

#include "example_class.hpp"
#include "grade_table.hpp"
#include "message_texts.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Every table of cases below names its cases; gtest shows and lists them by
// that name.
template <typename Case>
requires requires(Case test_case)
{
    test_case.name;
}
void PrintTo(Case const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

constexpr auto case_name = [](auto const& info) { return info.param.name; };

// A build for Windows, which tests/check_windows.sh runs this file's tests
// against under wine, says so with GRADES_LINE_ENDING=crlf. What only a
// POSIX system has is skipped there, by the test that needs it.
bool windows_build()
{
    char const* ending = std::getenv("GRADES_LINE_ENDING");
    return ending != nullptr && std::string(ending) == "crlf";
}

constexpr char const* POSIX_ONLY =
    "SIGPIPE, sockets, descriptors made non-blocking, a pipe shared by two runs and a closed "
    "standard error are POSIX's";

struct ClassRun {
    std::string name;
    std::vector<std::string> grades;
    std::string output;
};

// What a run writes for a class whose students' averages print as `averages`.
std::string class_output(std::vector<std::string> const& averages, std::string const& report)
{
    std::string output;
    for (int student = 0; student < 10; ++student)
        output += student_output(student, averages[static_cast<std::size_t>(student)]);
    return output + report;
}

// A run that went through: all that `expected` says on standard output,
// nothing on standard error, status 0.
void expect_completed(ProgramRun const& run, std::string const& expected)
{
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exit_status, 0);
}

// A run that failed: stopped with the output and the messages expected, status 1.
void expect_stopped(ProgramRun const& run, std::string const& output, std::string const& errors)
{
    EXPECT_EQ(run.output, output);
    EXPECT_EQ(run.errors, errors);
    EXPECT_EQ(run.exit_status, 1);
}

// Nine students with the same pair of grades, and one more whose pair is under test.
std::vector<std::string> class_with(std::string const& p1, std::string const& p2,
                                    std::string const& others = "0")
{
    std::vector<std::string> grades(20, others);
    grades[0] = p1;
    grades[1] = p2;
    return grades;
}

std::vector<std::string> averages_with(std::string const& first, std::string const& others = "0.000000")
{
    std::vector<std::string> averages(10, others);
    averages[0] = first;
    return averages;
}

// A grade near the pass mark: PASS_MARK moved by `offset`, written with at
// most `digits` significant digits and no trailing zeros.
std::string near_the_mark(double offset, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(PASS_MARK) + offset);
    return text;
}

// A class whose first student's grades are near the pass mark.
std::vector<std::string> at_the_mark(double p1_offset, double p2_offset, int digits)
{
    return class_with(near_the_mark(p1_offset, digits), near_the_mark(p2_offset, digits));
}

// The pass mark as the program prints an average.
std::string printed_mark()
{
    char text[32];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(PASS_MARK));
    return text;
}

class CompleteRun : public testing::TestWithParam<ClassRun> {};

TEST_P(CompleteRun, WritesEveryAverageAndTheReport)
{
    expect_completed(run_grades_on(grades_input(GetParam().grades)), GetParam().output);
}

std::vector<std::string> grades_for_passes(int passes)
{
    std::vector<std::string> grades(20, "2");
    for (int student = 0; student < passes; ++student) {
        grades[static_cast<std::size_t>(2 * student)] = "8";
        grades[static_cast<std::size_t>(2 * student + 1)] = "8";
    }
    return grades;
}

std::vector<std::string> averages_for_passes(int passes)
{
    std::vector<std::string> averages(10, "2.000000");
    for (int student = 0; student < passes; ++student)
        averages[static_cast<std::size_t>(student)] = "8.000000";
    return averages;
}

ClassRun class_run(std::string name, std::vector<std::string> grades,
                   std::vector<std::string> const& averages, std::string const& report)
{
    return {std::move(name), std::move(grades), class_output(averages, report)};
}

INSTANTIATE_TEST_SUITE_P(
    Classes, CompleteRun,
    testing::Values(ClassRun{"example_class", example_class().grades, example_class().output},
                    class_run("everyone_passes", grades_for_passes(10), averages_for_passes(10),
                              "Aprovados=100.000000 , Reprovados=0.000000 \n"),
                    class_run("nobody_passes", grades_for_passes(0), averages_for_passes(0),
                              "Aprovados=0.000000 , Reprovados=100.000000 \n"),
                    class_run("three_passes", grades_for_passes(3), averages_for_passes(3),
                              "Aprovados=30.000002 , Reprovados=70.000000 \n"),
                    class_run("four_passes", grades_for_passes(4), averages_for_passes(4),
                              "Aprovados=40.000000 , Reprovados=60.000004 \n"),
                    // The rows at the pass mark are written from PASS_MARK. With the
                    // mark at 6: the sum of 5.9 and 6.1 in binary32 is exactly 12.
                    class_run("exactly_the_mark_passes", at_the_mark(-0.1, 0.1, 7),
                              averages_with(printed_mark()), "Aprovados=10.000000 , Reprovados=90.000000 \n"),
                    class_run("five_and_seven_pass", class_with("5", "7"), averages_with("6.000000"),
                              "Aprovados=10.000000 , Reprovados=90.000000 \n"),
                    // 6 and 5.999999: printed as 6.000000, but held just below 6.
                    class_run("just_below_the_mark_fails", at_the_mark(0, -1e-6, 7),
                              averages_with(printed_mark()), "Aprovados=0.000000 , Reprovados=100.000000 \n"),
                    // 6 and 5.9999999, which reads as exactly 6.
                    class_run("rounded_up_to_the_mark_passes", at_the_mark(0, -1e-7, 8),
                              averages_with(printed_mark()), "Aprovados=10.000000 , Reprovados=90.000000 \n"),
                    class_run("out_of_range_grades_are_kept", class_with("-1", "13"),
                              averages_with("6.000000"), "Aprovados=10.000000 , Reprovados=90.000000 \n"),
                    // The sum overflows binary32 instead of staying finite in a wider register.
                    class_run("overflowing_sum_is_infinite", class_with("3e38", "3e38"), averages_with("inf"),
                              "Aprovados=10.000000 , Reprovados=90.000000 \n"),
                    class_run("negative_infinity_fails", class_with("-3e38", "-3e38", "7"),
                              averages_with("-inf", "7.000000"),
                              "Aprovados=90.000000 , Reprovados=10.000000 \n"),
                    class_run("not_a_number_fails", class_with("1e39", "-1e39", "7"),
                              averages_with("-nan", "7.000000"),
                              "Aprovados=90.000000 , Reprovados=10.000000 \n"),
                    class_run("huge_average_in_full", class_with("3e38", "0"),
                              averages_with("150000000274887787888901997140572635136.000000"),
                              "Aprovados=10.000000 , Reprovados=90.000000 \n"),
                    class_run("tiny_average_keeps_its_sign", class_with("-1e-9", "0"),
                              averages_with("-0.000000"), "Aprovados=0.000000 , Reprovados=100.000000 \n"),
                    // Exactly halfway between two six-decimal figures: ties go to the even one.
                    class_run("halfway_rounds_to_even", class_with("0.015625", "0"),
                              averages_with("0.007812"), "Aprovados=0.000000 , Reprovados=100.000000 \n")),
    case_name);

// Reference arithmetic of the test's own build, where float operations are
// IEEE binary32 operations: every build of grades, whatever its compiler,
// optimisation or FPU, must print exactly what these give.
std::string printed(float value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    return buffer;
}

std::string random_grade(std::mt19937& random)
{
    static std::vector<std::string> const extremes = {
        "3e38",    "-3e38", "3.4028235e38", "1e39",     "-1e39",     "1e-45", "-1e-45",   "3e-39",
        "1.5e-38", "0",     "-0",           "5.999999", "5.9999999", "6",     "12.000001"};
    std::uniform_int_distribution<int> pick(0, 99);
    int const kind = pick(random);
    if (kind < 15)
        return extremes[static_cast<std::size_t>(pick(random)) % extremes.size()];
    char buffer[32];
    double const value = std::uniform_real_distribution<double>(kind < 25 ? -20.0 : 0.0, 12.0)(random);
    std::snprintf(buffer, sizeof buffer, "%.*f", pick(random) % 8, value);
    return buffer;
}

TEST(RandomClasses, MatchIeeeBinary32Arithmetic)
{
    std::mt19937 random(42);
    for (int round = 0; round < 150; ++round) {
        std::vector<std::string> grades;
        std::string expected;
        volatile float passed = 0.0F;
        volatile float failed = 0.0F;
        for (int student = 0; student < 10; ++student) {
            grades.push_back(random_grade(random));
            grades.push_back(random_grade(random));
            volatile float const p1 = std::strtof(grades[grades.size() - 2].c_str(), nullptr);
            volatile float const p2 = std::strtof(grades.back().c_str(), nullptr);
            volatile float const sum = p1 + p2;
            volatile float const average = sum / 2.0F;
            expected += student_output(student, printed(average));
            if (average >= PASS_MARK)
                passed = passed + 1.0F;
            else
                failed = failed + 1.0F;
        }
        // Every step is stored before the next, as the program does: on x87
        // a product left in a register keeps more than binary32 holds.
        volatile float const passed_share = passed / 10.0F;
        volatile float const failed_share = failed / 10.0F;
        volatile float const passed_percent = passed_share * 100.0F;
        volatile float const failed_percent = failed_share * 100.0F;
        expected +=
            "Aprovados=" + printed(passed_percent) + " , Reprovados=" + printed(failed_percent) + " \n";

        ProgramRun const run = run_grades_on(grades_input(grades));
        ASSERT_EQ(run.output, expected) << grades_input(grades);
        ASSERT_EQ(run.exit_status, 0);
    }
}

struct LayoutCase {
    std::string name;
    std::string input;
};

class InputLayout : public testing::TestWithParam<LayoutCase> {};

// However the grades are laid out, a pipe sees the same output.
TEST_P(InputLayout, DoesNotChangeTheResults)
{
    expect_completed(run_grades_on(GetParam().input), example_class().output);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, InputLayout,
    testing::Values(LayoutCase{"one_line", example_input(" ", "\n")},
                    LayoutCase{"pairs_on_a_line",
                               [] {
                                   std::string input;
                                   for (std::size_t i = 0; i < 20; i += 2)
                                       input += example_class().grades[i] + " " +
                                                example_class().grades[i + 1] + "\n";
                                   return input;
                               }()},
                    LayoutCase{"every_kind_of_white_space", "\n\n \t" + example_input("\r\n\v\f \t", "\r\n")},
                    LayoutCase{"no_final_line_break", example_input("\n")},
                    // As editors on Windows save it: a byte-order mark and CR LF line ends.
                    LayoutCase{"byte_order_mark_and_cr_lf", "\xef\xbb\xbf" + example_input("\r\n", "\r\n")},
                    LayoutCase{"signs_and_exponents",
                               [] {
                                   std::vector<std::string> grades = example_class().grades;
                                   grades[0] = "+7";
                                   grades[1] = "0.8E1";
                                   grades[2] = "005.";
                                   grades[3] = "600e-2";
                                   return grades_input(grades);
                               }()},
                    // Whatever follows the twentieth grade is never looked at.
                    LayoutCase{"junk_after_the_last_grade", example_input("\n", "\nx,y 7,5 \x01\xff junk")},
                    LayoutCase{"a_long_valid_entry",
                               [] {
                                   std::vector<std::string> grades = example_class().grades;
                                   grades[0] = std::string(4095, '0') + "7";
                                   return grades_input(grades);
                               }()},
                    // As long as an entry can be, with more digits than the
                    // quick paths take: read by strtof, from a copy that
                    // needs room for the NUL after all 4,096 characters.
                    LayoutCase{"a_longest_entry_read_by_strtof",
                               [] {
                                   std::vector<std::string> grades = example_class().grades;
                                   grades[0] = "7." + std::string(4094, '0');
                                   return grades_input(grades);
                               }()}),
    case_name);

TEST(Arguments, AreIgnored)
{
    RunRequest request;
    request.input = grades_input(example_class().grades);
    request.arguments = {"--help", "-x", "notas.txt"};
    expect_completed(run_grades(request), example_class().output);
}

struct FailureCase {
    std::string name;
    std::string input;
    std::string output; // with StandardErrors::with_output, the errors too
    std::string errors;
    StandardInput standard_input = StandardInput::pipe;
    StandardOutput standard_output = StandardOutput::pipe;
    StandardErrors standard_errors = StandardErrors::pipe;
};

class FailedRun : public testing::TestWithParam<FailureCase> {
  protected:
    static void expect_failure(FailureCase const& expected)
    {
        RunRequest request;
        request.input = expected.input;
        request.standard_input = expected.standard_input;
        request.standard_output = expected.standard_output;
        request.standard_errors = expected.standard_errors;
        expect_stopped(run_grades(request), expected.output, expected.errors);
    }
};

// A failure stops the run at once with a message and status 1, and no report.
TEST_P(FailedRun, StopsWithAMessage)
{
    expect_failure(GetParam());
}

std::string repeated(std::string const& text, std::size_t count)
{
    std::string result;
    for (std::size_t index = 0; index < count; ++index)
        result += text;
    return result;
}

// The input of the example class with entry `index` replaced by `entry`.
std::string example_with(std::size_t index, std::string const& entry)
{
    return grades_input(example_grades_with(index, entry));
}

std::string const STUDENT_0_AND_P1_OF_1 = student_output(0, "7.500000") + prompt(1, 1);

// The input of the example class with several entries replaced: {index, entry}.
std::string example_with_entries(std::vector<std::pair<std::size_t, std::string>> const& replaced)
{
    std::vector<std::string> grades = example_class().grades;
    for (auto const& [index, entry] : replaced)
        grades[index] = entry;
    return grades_input(grades);
}

std::vector<FailureCase> failure_cases()
{
    return {
        // One run tells every invalid entry among the twenty, each with its
        // line, student and grade, and standard output stops at the first.
        {"every_invalid_entry_in_one_run", example_with_entries({{3, "6,5"}, {8, "abc"}, {15, "5,"}}),
         student_output(0, "7.500000") + prompt(1, 1) + prompt(1, 2),
         invalid_in_file(4, 1, 2, "6,5", decimal_point_advice("6.5")) + invalid_in_file(9, 4, 1, "abc") +
             invalid_in_file(16, 7, 2, "5,")},
        {"decimal_commas_throughout",
         [] {
             std::vector<std::string> grades = example_class().grades;
             for (std::string& grade : grades)
                 std::replace(grade.begin(), grade.end(), '.', ',');
             return grades_input(grades);
         }(),
         student_output(0, "7.500000") + student_output(1, "5.500000") + student_output(2, "6.000000") +
             prompt(3, 1),
         invalid_in_file(7, 3, 1, "9,5", decimal_point_advice("9.5")) +
             invalid_in_file(8, 3, 2, "8,5", decimal_point_advice("8.5")) +
             invalid_in_file(12, 5, 2, "5,999999", decimal_point_advice("5.999999")) +
             invalid_in_file(15, 7, 1, "3,5", decimal_point_advice("3.5")) +
             invalid_in_file(18, 8, 2, "7,5", decimal_point_advice("7.5")) +
             invalid_in_file(19, 9, 1, "6,5", decimal_point_advice("6.5"))},
        {"invalid_entries_then_an_early_end", "7\nx\n5\ny\n", prompt(0, 1) + prompt(0, 2),
         invalid_in_file(2, 0, 2, "x") + invalid_in_file(4, 1, 2, "y") + end_of_input(2, 1)},
        // An entry of 4096 bytes takes one grade's place; nothing past a
        // longer one is looked at, first or later: it may never end.
        {"an_invalid_entry_of_4096_bytes_takes_one_place", std::string(4095, '1') + "x\nx\n", prompt(0, 1),
         invalid_in_file(1, 0, 1, std::string(40, '1') + "...") + invalid_in_file(2, 0, 2, "x") +
             end_of_input(1, 1)},
        {"nothing_past_an_entry_over_4096_bytes_is_looked_at", std::string(4097, '1') + "\nx\n", prompt(0, 1),
         invalid_in_file(1, 0, 1, std::string(40, '1') + "...", too_long_advice())},
        {"nothing_past_a_later_entry_over_4096_bytes_is_looked_at",
         "x\n7\n" + std::string(5000, '1') + "\ny\n", prompt(0, 1),
         invalid_in_file(1, 0, 1, "x") +
             invalid_in_file(3, 1, 1, std::string(40, '1') + "...", too_long_advice())},
        // The limit is in bytes: a letter with an accent takes two.
        {"2048_accented_letters_take_one_place", repeated("\xc3\xa9", 2048) + "\nx\n", prompt(0, 1),
         invalid_in_file(1, 0, 1, repeated("\xc3\xa9", 40) + "...") + invalid_in_file(2, 0, 2, "x") +
             end_of_input(1, 1)},
        {"2049_accented_letters_are_too_long", repeated("\xc3\xa9", 2049) + "\nx\n", prompt(0, 1),
         invalid_in_file(1, 0, 1, repeated("\xc3\xa9", 40) + "...", too_long_advice())},
        // The advice for a space other than the plain one, as a run gives
        // it; which entries get it is the table of print_invalid_entry's
        // tests, in tests/messages_test.cpp.
        {"a_no_break_space_after_a_grade", "7\xc2\xa0\n8\n", prompt(0, 1),
         invalid_in_file(1, 0, 1, "7\\xc2\\xa0", other_space_advice()) + end_of_input(1, 1)},
        {"a_narrow_no_break_space_between_two_grades",
         "7\n6.5\xe2\x80\xaf"
         "8\n",
         prompt(0, 1) + prompt(0, 2),
         invalid_in_file(2, 0, 2,
                         "6.5\\xe2\\x80\\xaf"
                         "8",
                         other_space_advice()) +
             end_of_input(1, 1)},
        {"nothing_past_the_twentieth_entry_is_looked_at",
         grades_input({"x", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1",
                       "1", "1", "1", "1", "1", "1", "1", "1", "1", "y", "z"}),
         prompt(0, 1), invalid_in_file(1, 0, 1, "x")},
        // The decimal comma's advice as a run gives it, at p1 and at p2, and
        // withheld from a long entry; which entries get it is the table of
        // print_invalid_entry's tests, in tests/messages_test.cpp.
        {"decimal_comma", "7,5\n8\n", prompt(0, 1),
         invalid_in_file(1, 0, 1, "7,5", decimal_point_advice("7.5")) + end_of_input(1, 1)},
        {"decimal_comma_at_the_second_grade", "7\n8,5\n", prompt(0, 1) + prompt(0, 2),
         invalid_in_file(2, 0, 2, "8,5", decimal_point_advice("8.5")) + end_of_input(1, 1)},
        // Longer than an entry is shown, a comma before a digit brings no
        // advice, and nothing is corrected into the advice's room.
        {"a_comma_in_a_longer_entry_gets_no_advice", example_with(2, "1," + std::string(50, '0')),
         STUDENT_0_AND_P1_OF_1, invalid_in_file(3, 1, 1, "1," + std::string(38, '0') + "...")},
        {"a_comma_in_a_much_longer_entry_gets_no_advice", example_with(2, "7," + std::string(3000, '5')),
         STUDENT_0_AND_P1_OF_1, invalid_in_file(3, 1, 1, "7," + std::string(38, '5') + "...")},
        {"at_a_later_student", example_with(2, "x"), STUDENT_0_AND_P1_OF_1, invalid_in_file(3, 1, 1, "x")},
        // A spreadsheet's rows saved as CSV, and its header row, as a run
        // tells them; which entries get the advice is the table of
        // print_invalid_entry's tests, in tests/messages_test.cpp.
        {"rows_of_a_spreadsheet",
         "\xef\xbb\xbf"
         "7,5;8\r\n5;6\r\n",
         prompt(0, 1),
         invalid_in_file(1, 0, 1, "7,5;8", semicolon_advice("7.5 8", true)) +
             invalid_in_file(2, 0, 2, "5;6", semicolon_advice("5 6")) + end_of_input(1, 1)},
        {"header_row_of_a_spreadsheet", "Nome;P1;P2\n7 8\n", prompt(0, 1),
         invalid_in_file(1, 0, 1, "Nome;P1;P2", header_row_advice()) + end_of_input(1, 2)},
        {"header_row_on_a_later_line", "7\nNome;P1;P2\n", prompt(0, 1) + prompt(0, 2),
         invalid_in_file(2, 0, 2, "Nome;P1;P2") + end_of_input(1, 1)},
        // Lines end at LF, CR LF and CR alone.
        {"line_counted_past_blank_lines", "\n\n7\n\n \t\n8 x\n",
         prompt(0, 1) + prompt(0, 2) + "Media= 7.500000 \n\n" + prompt(1, 1),
         invalid_in_file(6, 1, 1, "x") + end_of_input(1, 2)},
        {"line_counted_past_cr_lf_lines", "7\r\n8\r\n\r\n5\r\nx\r\n", STUDENT_0_AND_P1_OF_1 + prompt(1, 2),
         invalid_in_file(5, 1, 2, "x") + end_of_input(2, 1)},
        {"line_counted_past_carriage_returns_alone", "7\r8\r\r5\rx\r", STUDENT_0_AND_P1_OF_1 + prompt(1, 2),
         invalid_in_file(5, 1, 2, "x") + end_of_input(2, 1)},
        {"line_counted_past_mixed_line_ends", "7\r\n8\n\r5\r\r\nx\n", STUDENT_0_AND_P1_OF_1 + prompt(1, 2),
         invalid_in_file(6, 1, 2, "x") + end_of_input(2, 1)},
        {"line_counted_past_long_white_space",
         std::string(1000, '\n') + "7 \t" + std::string(999, ' ') + "x\n", prompt(0, 1) + prompt(0, 2),
         invalid_in_file(1001, 0, 2, "x") + end_of_input(1, 1)},
        {"line_counted_past_long_carriage_return_lines",
         [] {
             std::string input;
             for (int line = 0; line < 300; ++line)
                 input += std::string(70, ' ') + "\r\n" + std::string(10, ' ') + "\r";
             return input + "x\n";
         }(),
         prompt(0, 1), invalid_in_file(601, 0, 1, "x") + end_of_input(0, 2)},
        {"byte_order_mark_then_an_invalid_entry", "\xef\xbb\xbfx\n", prompt(0, 1),
         invalid_in_file(1, 0, 1, "x") + end_of_input(0, 2)},
        {"byte_order_mark_only_at_the_start",
         "\xef\xbb\xbf\xef\xbb\xbf"
         "7\n",
         prompt(0, 1), invalid_in_file(1, 0, 1, "\\xef\\xbb\\xbf7") + end_of_input(0, 2)},
        {"utf16_little_endian",
         std::string("\xff\xfe"
                     "7\0\n\0",
                     6),
         prompt(0, 1), utf16_input()},
        {"utf16_big_endian",
         std::string("\xfe\xff\0"
                     "7\0\n",
                     6),
         prompt(0, 1), utf16_input()},
        {"utf16_mark_alone", "\xff\xfe", prompt(0, 1), utf16_input()},
        // Without its mark, UTF-16 is told by its first two characters.
        {"utf16_little_endian_without_a_mark",
         std::string("7\0 \0"
                     "8\0\r\0\n\0",
                     10),
         prompt(0, 1), utf16_input()},
        {"utf16_big_endian_without_a_mark",
         std::string("\0\n\0"
                     "7\0 \0"
                     "8",
                     8),
         prompt(0, 1), utf16_input()},
        {"only_two_characters_tell_utf16", std::string("7\0 \0x\0", 6), prompt(0, 1), utf16_input()},
        {"one_character_beside_a_nul_is_read_as_it_is", std::string("7\0\n", 3), prompt(0, 1),
         invalid_in_file(1, 0, 1, "7\\x00") + end_of_input(0, 2)},

        {"utf32_little_endian",
         std::string("\xff\xfe\0\0"
                     "7\0\0\0\n\0\0\0",
                     12),
         prompt(0, 1), utf32_input()},
        {"utf32_big_endian",
         std::string("\0\0\xfe\xff\0\0\0"
                     "7\0\0\0\n",
                     12),
         prompt(0, 1), utf32_input()},
        // A NUL at the start may begin a UTF-32 mark, and is read as it is
        // when it does not.
        {"a_nul_at_the_start", std::string("\0\n", 2), prompt(0, 1),
         invalid_in_file(1, 0, 1, "\\x00") + end_of_input(0, 2)},
        {"no_input", "", prompt(0, 1), end_of_input(0, 1)},
        {"only_white_space", " \n\t\n", prompt(0, 1), end_of_input(0, 1)},
        {"only_a_byte_order_mark", "\xef\xbb\xbf", prompt(0, 1), end_of_input(0, 1)},
        {"half_a_utf16_mark", "\xff", prompt(0, 1), invalid_in_file(1, 0, 1, "\\xff") + end_of_input(0, 2)},
        {"ends_at_a_second_grade", "7\n8\n5\n", STUDENT_0_AND_P1_OF_1 + prompt(1, 2), end_of_input(1, 2)},
        {"nineteen_grades",
         [] {
             std::vector<std::string> grades = example_class().grades;
             grades.pop_back();
             return grades_input(grades);
         }(),
         [] {
             std::string output =
                 example_class().output.substr(0, example_class().output.rfind(prompt(9, 1)));
             return output + prompt(9, 1) + prompt(9, 2);
         }(),
         end_of_input(9, 2)},
    };
}

// The example class with `entry` in place of student 1's p1, refused and
// shown as `shown`.
FailureCase refused_as(std::string name, std::string const& entry, std::string const& shown)
{
    return {std::move(name), example_with(2, entry), STUDENT_0_AND_P1_OF_1, invalid_in_file(3, 1, 1, shown)};
}

// How an invalid entry is shown, as a run shows it: escaped, with the bytes
// a pipe carries, NUL too, and cut, from an entry longer than a grade may
// be. The table of how each entry is shown is shown_entry's, in
// tests/shown_entry_test.cpp.
class ShownEntry : public FailedRun {};

TEST_P(ShownEntry, IsShownAsTypedUnlessItWouldChangeTheScreen)
{
    expect_failure(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ShownEntry,
    testing::Values(refused_as("backslash_and_quote", "\"7\\", "\\\"7\\\\"),
                    refused_as("escapes_that_tell_bytes_apart", std::string("\x01\x7f\xc3\xa9\"\\x00\0", 10),
                               "\\x01\\x7f\xc3\xa9\\\"\\\\x00\\x00"),
                    FailureCase{"entry_over_4096_bytes", example_with(2, std::string(4096, '0') + "7"),
                                STUDENT_0_AND_P1_OF_1,
                                invalid_in_file(3, 1, 1, std::string(40, '0') + "...", too_long_advice())}),
    case_name);

// Entries that are not plain decimal numbers, as a run refuses them: three
// that strtof would read, all or a part of them. The grammar's table is
// parse_grade's, in tests/grade_number_test.cpp.
class RefusedEntry : public FailedRun {};

TEST_P(RefusedEntry, StopsTheRunFromAPipe)
{
    expect_failure(GetParam());
}

FailureCase refused(std::string name, std::string const& entry)
{
    return refused_as(std::move(name), entry, entry);
}

INSTANTIATE_TEST_SUITE_P(NotGrades, RefusedEntry,
                         testing::Values(refused("trailing_letter", "7x"), refused("infinity", "inf"),
                                         refused("hexadecimal", "0x10")),
                         case_name);

INSTANTIATE_TEST_SUITE_P(Failures, FailedRun, testing::ValuesIn(failure_cases()), case_name);

// A byte-order mark is told as soon as it is whole, and so are the two
// characters that tell UTF-16 without one: a program that writes the input,
// and has not finished, is not waited for.
TEST(ByteOrderMark, IsToldOnceItIsWhole)
{
    for (auto const& [mark, expected] : {std::pair{std::string("\xfe\xff"), utf16_input()},
                                         std::pair{std::string("\xff\xfe\0\0", 4), utf32_input()},
                                         std::pair{std::string("7\0 \0", 4), utf16_input()}}) {
        Launch launch;
        Program program(launch);
        std::string output;
        std::string errors;
        EXPECT_EQ(Pump()
                      .feed(program.input, mark, {}, true)
                      .collect(program.output, output)
                      .collect(program.errors, errors)
                      .run([&] { return with_unix_line_ends(errors) == expected; }),
                  Pumped::done)
            << "seen: " << errors;
        program.input.reset();
        EXPECT_EQ(program.wait().exit_status, 1);
    }
}

// The example class read with its streams redirected.
FailureCase broken(std::string name, StandardInput standard_input, StandardOutput standard_output,
                   std::string output, std::string errors)
{
    return {std::move(name),   grades_input(example_class().grades),
            std::move(output), std::move(errors),
            standard_input,    standard_output};
}

class BrokenStream : public FailedRun {};

TEST_P(BrokenStream, IsReportedWithTheSystemsReason)
{
    if (windows_build())
        GTEST_SKIP() << POSIX_ONLY;
    expect_failure(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BrokenStream,
    testing::Values(broken("output_on_a_full_disk", StandardInput::pipe, StandardOutput::full_device, "",
                           write_failure(reason_text::NO_SPACE)),
                    broken("output_closed", StandardInput::pipe, StandardOutput::closed, "",
                           write_failure(reason_text::NOT_OPEN)),
                    // The write that comes back short is continued, and the
                    // next one fails.
                    broken("output_file_over_the_size_limit", StandardInput::pipe,
                           StandardOutput::size_limited_file,
                           example_class().output.substr(0, OUTPUT_SIZE_LIMIT),
                           write_failure(reason_text::FILE_TOO_LARGE)),
                    // What standard output holds cannot be written before the
                    // message of a typo: that failure is told, in its place.
                    FailureCase{"output_over_the_size_limit_before_a_typo", "7 8 7 8 x\n",
                                (student_output(0, "7.500000") + student_output(1, "7.500000") + prompt(2, 1))
                                    .substr(0, OUTPUT_SIZE_LIMIT),
                                write_failure(reason_text::FILE_TOO_LARGE), StandardInput::pipe,
                                StandardOutput::size_limited_file},
                    broken("input_closed", StandardInput::closed, StandardOutput::pipe, prompt(0, 1),
                           read_failure(reason_text::NOT_OPEN)),
                    // Open, but the wrong way round: told apart from a stream
                    // that is not open.
                    broken("input_open_for_writing", StandardInput::open_for_writing, StandardOutput::pipe,
                           prompt(0, 1), read_failure(reason_text::OPEN_FOR_WRITING)),
                    broken("output_open_for_reading", StandardInput::pipe, StandardOutput::open_for_reading,
                           "", write_failure(reason_text::OPEN_FOR_READING)),
                    broken("input_is_a_directory", StandardInput::directory, StandardOutput::pipe,
                           prompt(0, 1), read_failure(reason_text::DIRECTORY))),
    case_name);

// Failures that Windows meets too, told in the same words there: the pipe
// suite runs these against grades.exe under wine as well.
class RefusedStream : public FailedRun {};

TEST_P(RefusedStream, IsReportedInTheProgramsOwnWords)
{
    expect_failure(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Streams, RefusedStream,
                         testing::Values(broken("output_that_may_not_be_written", StandardInput::pipe,
                                                StandardOutput::sealed_file, "",
                                                write_failure(reason_text::PERMISSION))),
                         case_name);

// Like any Unix filter, the program ends through SIGPIPE when the reader of its
// output has gone; where SIGPIPE is ignored, the write fails and says so.
TEST(BrokenPipe, EndsTheRunThroughSigpipe)
{
    if (windows_build())
        GTEST_SKIP() << POSIX_ONLY;
    RunRequest request;
    request.input = grades_input(example_class().grades);
    request.standard_output = StandardOutput::broken_pipe;
    ProgramRun const run = run_grades(request);
    EXPECT_EQ(run.signal, SIGPIPE);
    EXPECT_EQ(run.errors, "");
}

// As with SIGPIPE, a file size limit (ulimit -f) ends the program through
// SIGXFSZ, as it ends any program, and the shell tells it; where SIGXFSZ is
// ignored, the write fails and says so (BrokenStream, above).
TEST(FileSizeLimit, EndsTheRunThroughSigxfsz)
{
    if (emulated())
        GTEST_SKIP() << "an emulator tells of a signal that ends its program in words of its own";
    RunRequest request;
    request.input = grades_input(example_class().grades);
    request.standard_output = StandardOutput::file;
    request.shell_script = "ulimit -f 0 && exec \"$@\"";
    ProgramRun const run = run_grades(request);
    EXPECT_EQ(run.signal, SIGXFSZ);
    EXPECT_EQ(run.errors, "");
}

// Windows has no SIGPIPE: there the write fails so always.
TEST(BrokenPipe, IsReportedWhereSigpipeIsIgnored)
{
    RunRequest request;
    request.input = grades_input(example_class().grades);
    request.standard_output = StandardOutput::broken_pipe;
    request.ignore_broken_pipe = true;
    ProgramRun const run = run_grades(request);
    EXPECT_EQ(run.errors, write_failure(reason_text::READER_GONE));
    EXPECT_EQ(run.exit_status, 1);
}

// The reader of the output goes away after the first prompt, and the whole
// class comes on one line: the report's write is the one that fails, and
// that is told once, with status 1.
TEST(BrokenPipe, FailsTheLastWriteOnce)
{
    if (windows_build())
        GTEST_SKIP() << POSIX_ONLY;
    Launch launch;
    launch.ignore_broken_pipe = true;
    Program program(launch);
    std::string first;
    Pump().collect(program.output, first).run([&] { return first.size() >= prompt(0, 1).size(); });
    EXPECT_EQ(first, prompt(0, 1));
    program.output.reset();
    std::string line;
    for (std::string const& grade : example_class().grades)
        line += grade + " ";
    ProgramRun const run = finish_run(program, line + "\n");
    EXPECT_EQ(run.errors, write_failure(reason_text::READER_GONE));
    EXPECT_EQ(run.exit_status, 1);
}

// A connection on standard input that sends `sent` and is then reset, once
// the program has taken what it sent.
class ResetConnection : public testing::Test {
  protected:
    // The run's words for the failure are the C library's English ones,
    // unless `environment` asks for a language.
    ProgramRun run_until_reset(std::string const& sent,
                               std::vector<std::string> environment = {"LC_ALL=C", "LANGUAGE="})
    {
        Descriptor listener{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener.get(), 1), 0);
        EXPECT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
        Descriptor client{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
        EXPECT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        Descriptor server{::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC)};
        EXPECT_TRUE(server);

        RunRequest request;
        request.standard_input = StandardInput::file;
        request.input_file = client.get();
        request.environment = std::move(environment);
        Program program(request);
        EXPECT_EQ(::write(server.get(), sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
        int waiting = 1;
        for (int look = 0; look < 6000 && waiting > 0; ++look) {
            EXPECT_EQ(::ioctl(client.get(), FIONREAD, &waiting), 0);
            if (waiting > 0)
                ::poll(nullptr, 0, 10);
        }
        EXPECT_EQ(waiting, 0) << "the program never read what was sent";
        linger const reset{1, 0};
        EXPECT_EQ(::setsockopt(server.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
        server.reset();
        return finish_run(program, "");
    }
};

std::string const CONNECTION_RESET = read_failure(std::strerror(ECONNRESET));

// In the middle of an entry: the failure is told, not a grade made of what
// came before it, nor the end of the input.
TEST_F(ResetConnection, InTheMiddleOfAnEntryIsTold)
{
    if (windows_build())
        GTEST_SKIP() << POSIX_ONLY;
    ProgramRun const run = run_until_reset("7");
    EXPECT_EQ(run.output, prompt(0, 1));
    EXPECT_EQ(run.errors, CONNECTION_RESET);
    EXPECT_EQ(run.exit_status, 1);
}

// After an invalid entry, among the entries looked at for more.
TEST_F(ResetConnection, AfterAnInvalidEntryIsTold)
{
    if (windows_build())
        GTEST_SKIP() << POSIX_ONLY;
    ProgramRun const run = run_until_reset("x\n7");
    EXPECT_EQ(run.output, prompt(0, 1));
    EXPECT_EQ(run.errors, invalid_in_file(1, 0, 1, "x") + CONNECTION_RESET);
    EXPECT_EQ(run.exit_status, 1);
}

// The C library's own words for a failure, as a user's environment asks for
// them: in the user's language where its locale and the C library's
// catalogue for it are installed (Debian: locales-all and libc-l10n), as
// UTF-8, as every message is, whatever the user's character set; in the C
// library's English otherwise. Every variable that picks a language is set, so that the
// test's own environment picks none.
struct LanguageCase {
    std::string name;
    std::vector<std::string> environment;
    bool portuguese;
};

class SystemWords : public ResetConnection, public testing::WithParamInterface<LanguageCase> {};

TEST_P(SystemWords, AreInTheUsersLanguageWhereItIsInstalled)
{
    if (windows_build())
        GTEST_SKIP() << POSIX_ONLY;
    LanguageCase const& language = GetParam();
    if (language.portuguese && emulated())
        GTEST_SKIP() << "the locales installed are this machine's, in its byte order";
    for (char const* name : {"pt_BR.UTF-8", "pt_BR", "C.UTF-8"}) {
        locale_t const installed = ::newlocale(LC_ALL_MASK, name, locale_t{});
        if (installed == locale_t{})
            GTEST_SKIP() << "the locale " << name << " is not installed (Debian: locales-all)";
        ::freelocale(installed);
    }
    if (::access("/usr/share/locale/pt_BR/LC_MESSAGES/libc.mo", R_OK) != 0)
        GTEST_SKIP() << "the C library's catalogue for pt_BR is not installed (Debian: libc-l10n)";
    std::vector<std::string> environment = {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LC_CTYPE=", "LANG="};
    environment.insert(environment.end(), language.environment.begin(), language.environment.end());
    ProgramRun const run = run_until_reset("7", environment);
    EXPECT_EQ(run.errors,
              language.portuguese ? read_failure("Conexão fechada pela outra ponta") : CONNECTION_RESET);
    EXPECT_EQ(run.exit_status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, SystemWords,
    testing::Values(LanguageCase{"all_in_portuguese", {"LC_ALL=pt_BR.UTF-8"}, true},
                    LanguageCase{"portuguese_by_lang", {"LANG=pt_BR.UTF-8"}, true},
                    LanguageCase{"only_the_messages_in_portuguese", {"LC_MESSAGES=pt_BR.UTF-8"}, true},
                    LanguageCase{"portuguese_in_latin_1", {"LC_ALL=pt_BR"}, true},
                    LanguageCase{"a_locale_not_installed", {"LC_ALL=pt_XX.UTF-8"}, false},
                    LanguageCase{"a_language_without_a_locale", {"LANGUAGE=pt_BR"}, false},
                    LanguageCase{"nothing_asked", {}, false}),
    [](testing::TestParamInfo<LanguageCase> const& info) { return info.param.name; });

// With standard error closed, a run that fails still ends with status 1.
TEST(ClosedErrors, StillEndAFailedRunWithStatusOne)
{
    if (windows_build())
        GTEST_SKIP() << POSIX_ONLY;
    RunRequest request;
    request.input = "7\nx\n";
    request.standard_errors = StandardErrors::closed;
    ProgramRun const run = run_grades(request);
    EXPECT_EQ(run.output, prompt(0, 1) + prompt(0, 2));
    EXPECT_EQ(run.exit_status, 1);
}

// Standard output and standard error in one pipe or one file, as after
// 2>&1: a message that would follow a prompt starts a line of its own.
FailureCase together(std::string name, StandardOutput standard_output, std::string input, std::string written)
{
    return {std::move(name),     std::move(input), std::move(written),         "",
            StandardInput::pipe, standard_output,  StandardErrors::with_output};
}

class OutputAndErrorsTogether : public FailedRun {};

TEST_P(OutputAndErrorsTogether, PutEachMessageOnALineOfItsOwn)
{
    expect_failure(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Redirected, OutputAndErrorsTogether,
    testing::Values(
        together("typos_in_a_pipe", StandardOutput::pipe, example_with_entries({{1, "x"}, {4, "y"}}),
                 prompt(0, 1) + prompt(0, 2) + "\n" + invalid_in_file(2, 0, 2, "x") +
                     invalid_in_file(5, 2, 1, "y")),
        together("early_end_in_a_pipe", StandardOutput::pipe, "7\n",
                 prompt(0, 1) + prompt(0, 2) + "\n" + end_of_input(0, 2)),
        together("typo_in_a_file", StandardOutput::file, "x\n",
                 prompt(0, 1) + "\n" + invalid_in_file(1, 0, 1, "x") + end_of_input(0, 2)),
        together("early_end_in_a_file", StandardOutput::file, "", prompt(0, 1) + "\n" + end_of_input(0, 1))),
    case_name);

// A file on standard input is left just past the twentieth grade, so that
// the next program reading the same file starts where grades stopped.
class SeekableInput : public testing::Test {
  protected:
    ProgramRun run_on_file()
    {
        RunRequest request;
        request.standard_input = StandardInput::file;
        request.input_file = file_.get();
        return run_grades(request);
    }

    Descriptor file_;
};

// { grades > /dev/null; grades; } < duas_turmas.txt
TEST_F(SeekableInput, TwoClassesInOneFileTakeOneRunEach)
{
    file_ = memory_file(grades_input(example_class().grades) + grades_input(grades_for_passes(3)));
    ProgramRun const first = run_on_file();
    EXPECT_EQ(first.output, example_class().output);
    EXPECT_EQ(first.exit_status, 0);
    expect_completed(run_on_file(),
                     class_output(averages_for_passes(3), "Aprovados=30.000002 , Reprovados=70.000000 \n"));
}

// { grades > a.txt && grades > b.txt; } < duas_turmas.txt: a message about
// the second class gives the line from the start of the file, whatever ends
// its lines.
TEST_F(SeekableInput, SecondClassCountsLinesFromTheStartOfTheFile)
{
    for (std::string const line_end : {"\n", "\r\n", "\r"}) {
        std::vector<std::string> second_class = grades_for_passes(3);
        second_class[4] = "6,5";
        std::string text;
        for (std::vector<std::string> const& grades : {example_class().grades, second_class})
            for (std::string const& grade : grades)
                text += grade + line_end;
        file_ = memory_file(text);
        ProgramRun const first = run_on_file();
        EXPECT_EQ(first.output, example_class().output);
        EXPECT_EQ(first.exit_status, 0);
        ProgramRun const second = run_on_file();
        EXPECT_EQ(second.output,
                  student_output(0, "8.000000") + student_output(1, "8.000000") + prompt(2, 1));
        EXPECT_EQ(second.errors, invalid_in_file(25, 2, 1, "6,5", decimal_point_advice("6.5")))
            << "lines ended by " << testing::PrintToString(line_end);
        EXPECT_EQ(second.exit_status, 1);
    }
}

// The lines before the run are those before the offset where it began to
// read, counted once, at the first message that names a line, and kept:
// another holder of the same open file may move its offset afterwards, and
// the later messages still count from where the run began. Here that holder
// moves it while the first message waits to be written: the run has asked
// for p2 on standard output by then, and standard error is full.
TEST_F(SeekableInput, CountsTheLinesBeforeTheRunOnce)
{
    std::string const before = "# turma A\n\n";
    file_ = memory_file(before + "7\nx\n8\ny\n");
    ASSERT_EQ(::lseek(file_.get(), static_cast<off_t>(before.size()), SEEK_SET),
              static_cast<off_t>(before.size()));
    Launch launch;
    launch.standard_input = StandardInput::file;
    launch.input_file = file_.get();
    launch.standard_errors = StandardErrors::full_pipe;
    Program program(launch);
    std::string output;
    std::string errors;
    Pump asked;
    ASSERT_EQ(
        asked.collect(program.output, output).run([&] { return output == prompt(0, 1) + prompt(0, 2); }),
        Pumped::done)
        << "seen: " << output;
    ASSERT_GE(::lseek(file_.get(), 100, SEEK_CUR), 0);
    Pump().collect(program.output, output).collect(program.errors, errors).run();
    errors.erase(0, errors.find_first_not_of('.'));
    EXPECT_EQ(with_unix_line_ends(errors),
              invalid_in_file(4, 0, 2, "x") + invalid_in_file(6, 1, 2, "y") + end_of_input(2, 1));
    EXPECT_EQ(program.wait().exit_status, 1);
}

// cat duas_turmas.txt | { grades > a.txt && grades > b.txt; }: what the
// first run read from the pipe cannot be given back, so the second run of a
// small file finds its end, as the manual pages say.
TEST(TwoClassesFromAPipe, LeaveTheSecondRunNothing)
{
    if (windows_build())
        GTEST_SKIP() << POSIX_ONLY;
    Pipe pipe = make_pipe();
    std::string const text = grades_input(example_class().grades) + grades_input(grades_for_passes(3));
    ASSERT_EQ(::write(pipe.writing.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    pipe.writing.reset();
    RunRequest request;
    request.standard_input = StandardInput::file;
    request.input_file = pipe.reading.get();
    ProgramRun const first = run_grades(request);
    EXPECT_EQ(first.output, example_class().output);
    EXPECT_EQ(first.exit_status, 0);
    ProgramRun const second = run_grades(request);
    EXPECT_EQ(second.output, prompt(0, 1));
    EXPECT_EQ(second.errors, end_of_input(0, 1));
    EXPECT_EQ(second.exit_status, 1);
}

// printf 'a\r\nx\n' > f; { dd bs=1 count=2 of=/dev/null; grades; } < f: the
// run begins between the CR and the LF of one line end.
TEST_F(SeekableInput, BegunInsideACrLfCountsItOnce)
{
    file_ = memory_file("a\r\nx\n");
    ASSERT_EQ(::lseek(file_.get(), 2, SEEK_SET), 2);
    expect_stopped(run_on_file(), prompt(0, 1), invalid_in_file(2, 0, 1, "x") + end_of_input(0, 2));
}

// { grades > /dev/null; cat; } < turma.txt
TEST_F(SeekableInput, LeavesWhatFollowsTheGradesUnread)
{
    std::string const rest = "\r\n# turma B, 2026\n" + std::string(100'000, '.') + "\n";
    file_ = memory_file(example_input(" ") + rest);
    ProgramRun const run = run_on_file();
    EXPECT_EQ(run.output, example_class().output);
    EXPECT_EQ(run.exit_status, 0);
    std::string left(rest.size() + 1, '\0');
    ASSERT_EQ(::read(file_.get(), left.data(), left.size()), static_cast<ssize_t>(rest.size()));
    left.resize(rest.size());
    EXPECT_EQ(left, rest);
}

// A small stack, as ulimit -s gives one: a typo's message, from a pipe or
// from a file whose lines are counted again from its start, fits in as
// little as a whole class needs. Before its buffers left the stack the
// message needed some 16 KiB; now it needs half that, and each build, at -O0
// or linked dynamically too, runs a class in less.
TEST(SmallStack, HoldsATyposMessage)
{
    if (emulated())
        GTEST_SKIP() << "an emulator's own stack is the one that ulimit -s sets";
#ifdef GRADES_SANITIZED
    GTEST_SKIP() << "the sanitizers need more stack than the program";
#endif
    constexpr long STACK_KIB = 12;
    Descriptor const file = memory_file("\n7\nx\n");
    for (StandardInput const standard_input : {StandardInput::pipe, StandardInput::file}) {
        RunRequest request;
        request.input = "\n7\nx\n";
        request.standard_input = standard_input;
        request.input_file = file.get();
        request.stack_limit_kib = STACK_KIB;
        ProgramRun const run = run_grades(request);
        if (run.exit_status == STACK_NOT_FIXED)
            GTEST_SKIP() << "this system does not let address-space randomisation be turned off";
        EXPECT_EQ(run.signal, 0);
        expect_stopped(run, prompt(0, 1) + prompt(0, 2), invalid_in_file(3, 0, 2, "x") + end_of_input(1, 1));
    }
    RunRequest request;
    request.input = grades_input(example_class().grades);
    request.stack_limit_kib = STACK_KIB;
    expect_completed(run_grades(request), example_class().output);
}

// A stack of 16 KiB, as ulimit -s 16 gives one, with address-space
// randomisation on, which starts the stack up to some KiB into its room: a
// file of bad entries, and one with an entry of a mebibyte, are told in full
// however the stack falls.
TEST(SmallStack, HoldsTheMessagesOfAFileWhereverTheStackStarts)
{
    if (emulated())
        GTEST_SKIP() << "an emulator's own stack is the one that ulimit -s sets";
    // A build linked dynamically spends some of it in the dynamic linker,
    // one not optimised on frames that an optimised one does without.
    if (std::getenv("GRADES_EXECUTABLE") != nullptr)
        GTEST_SKIP() << "measured on the build beside the tests, linked as the release is";
#ifndef NDEBUG
    GTEST_SKIP() << "measured on an optimised build";
#endif
#ifdef GRADES_SANITIZED
    GTEST_SKIP() << "the sanitizers need more stack than the program";
#endif
    std::string const bad_entries = "7\nx\n5,5\n\xc2\xa0"
                                    "7\n" +
                                    std::string(5000, '9') + "\n";
    std::string const long_entry = "7\n" + std::string(1 << 20, 'x') + "\n";
    for (std::string const* input : {&bad_entries, &long_entry}) {
        Descriptor const file = memory_file(*input);
        for (int run = 0; run < 300; ++run) {
            RunRequest request;
            request.standard_input = StandardInput::file;
            request.input_file = file.get();
            ASSERT_EQ(::lseek(file.get(), 0, SEEK_SET), 0);
            request.stack_limit_kib = 16;
            request.stack_randomized = true;
            ProgramRun const run_seen = run_grades(request);
            ASSERT_EQ(run_seen.signal, 0) << "run " << run << " of " << input->substr(0, 8);
            ASSERT_EQ(run_seen.exit_status, 1) << run_seen.errors;
        }
    }
}

// Input on a descriptor someone made non-blocking, written only once the
// program has been seen waiting for it: it waits as with a blocking one.
TEST(NonBlockingInput, IsWaitedFor)
{
    if (windows_build())
        GTEST_SKIP() << POSIX_ONLY;
    Launch launch;
    launch.standard_input = StandardInput::nonblocking_pipe;
    Program program(launch);
    ASSERT_TRUE(program.waits_in_poll()) << "the program never waited for its input";
    expect_completed(finish_run(program, grades_input(example_class().grades)), example_class().output);
}

} // namespace
