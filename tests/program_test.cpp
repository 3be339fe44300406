// SPDX-License-Identifier: MIT
// The grades program as its users meet it: input on a pipe, output and errors
// compared byte for byte, and the exit status.

#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>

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

struct ClassRun {
    std::string name;
    std::vector<std::string> grades;
    std::vector<std::string> averages;
    std::string report;
};

std::string full_output(ClassRun const& run)
{
    std::string output;
    for (int student = 0; student < 10; ++student)
        output += student_output(student, run.averages[static_cast<std::size_t>(student)]);
    return output + run.report;
}

std::vector<std::string> const EXAMPLE_CLASS = {"7",   "8", "5", "6",   "6",        "6",  "9.5",
                                                "8.5", "4", "7", "6",   "5.999999", "10", "9",
                                                "3.5", "5", "8", "7.5", "6.5",      "6"};

std::string const EXAMPLE_OUTPUT = full_output({"example",
                                                EXAMPLE_CLASS,
                                                {"7.500000", "5.500000", "6.000000", "9.000000", "5.500000",
                                                 "6.000000", "9.500000", "4.250000", "7.750000", "6.250000"},
                                                "Aprovados=60.000004 , Reprovados=40.000000 \n"});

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

class CompleteRun : public testing::TestWithParam<ClassRun> {};

TEST_P(CompleteRun, WritesEveryAverageAndTheReport)
{
    ClassRun const& expected = GetParam();
    ProgramRun const run = run_grades_on(grades_input(expected.grades));
    EXPECT_EQ(run.output, full_output(expected));
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exit_status, 0);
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

INSTANTIATE_TEST_SUITE_P(
    Classes, CompleteRun,
    testing::Values(ClassRun{"example_class",
                             EXAMPLE_CLASS,
                             {"7.500000", "5.500000", "6.000000", "9.000000", "5.500000", "6.000000",
                              "9.500000", "4.250000", "7.750000", "6.250000"},
                             "Aprovados=60.000004 , Reprovados=40.000000 \n"},
                    ClassRun{"everyone_passes", grades_for_passes(10), averages_for_passes(10),
                             "Aprovados=100.000000 , Reprovados=0.000000 \n"},
                    ClassRun{"nobody_passes", grades_for_passes(0), averages_for_passes(0),
                             "Aprovados=0.000000 , Reprovados=100.000000 \n"},
                    ClassRun{"three_passes", grades_for_passes(3), averages_for_passes(3),
                             "Aprovados=30.000002 , Reprovados=70.000000 \n"},
                    ClassRun{"four_passes", grades_for_passes(4), averages_for_passes(4),
                             "Aprovados=40.000000 , Reprovados=60.000004 \n"},
                    // The sum of 5.9 and 6.1 in binary32 is exactly 12.
                    ClassRun{"exactly_six_passes", class_with("5.9", "6.1"), averages_with("6.000000"),
                             "Aprovados=10.000000 , Reprovados=90.000000 \n"},
                    ClassRun{"five_and_seven_pass", class_with("5", "7"), averages_with("6.000000"),
                             "Aprovados=10.000000 , Reprovados=90.000000 \n"},
                    // Printed as 6.000000, but held just below 6.
                    ClassRun{"just_below_six_fails", class_with("6", "5.999999"), averages_with("6.000000"),
                             "Aprovados=0.000000 , Reprovados=100.000000 \n"},
                    // 5.9999999 reads as exactly 6.
                    ClassRun{"rounded_up_to_six_passes", class_with("6", "5.9999999"),
                             averages_with("6.000000"), "Aprovados=10.000000 , Reprovados=90.000000 \n"},
                    ClassRun{"out_of_range_grades_are_kept", class_with("-1", "13"),
                             averages_with("6.000000"), "Aprovados=10.000000 , Reprovados=90.000000 \n"},
                    // The sum overflows binary32 instead of staying finite in a wider register.
                    ClassRun{"overflowing_sum_is_infinite", class_with("3e38", "3e38"), averages_with("inf"),
                             "Aprovados=10.000000 , Reprovados=90.000000 \n"},
                    ClassRun{"negative_infinity_fails", class_with("-3e38", "-3e38", "7"),
                             averages_with("-inf", "7.000000"),
                             "Aprovados=90.000000 , Reprovados=10.000000 \n"},
                    ClassRun{"not_a_number_fails", class_with("1e39", "-1e39", "7"),
                             averages_with("-nan", "7.000000"),
                             "Aprovados=90.000000 , Reprovados=10.000000 \n"},
                    ClassRun{"huge_average_in_full", class_with("3e38", "0"),
                             averages_with("150000000274887787888901997140572635136.000000"),
                             "Aprovados=10.000000 , Reprovados=90.000000 \n"},
                    ClassRun{"tiny_average_keeps_its_sign", class_with("-1e-9", "0"),
                             averages_with("-0.000000"), "Aprovados=0.000000 , Reprovados=100.000000 \n"},
                    // Exactly halfway between two six-decimal figures: ties go to the even one.
                    ClassRun{"halfway_rounds_to_even", class_with("0.015625", "0"), averages_with("0.007812"),
                             "Aprovados=0.000000 , Reprovados=100.000000 \n"}),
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
            if (average >= 6.0F)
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
    ProgramRun const run = run_grades_on(GetParam().input);
    EXPECT_EQ(run.output, EXAMPLE_OUTPUT);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exit_status, 0);
}

std::string joined(std::string const& separator, std::string const& end = "")
{
    std::string input;
    for (std::size_t index = 0; index < EXAMPLE_CLASS.size(); ++index)
        input += (index == 0 ? "" : separator) + EXAMPLE_CLASS[index];
    return input + end;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, InputLayout,
    testing::Values(LayoutCase{"one_line", joined(" ", "\n")},
                    LayoutCase{"pairs_on_a_line",
                               [] {
                                   std::string input;
                                   for (std::size_t i = 0; i < 20; i += 2)
                                       input += EXAMPLE_CLASS[i] + " " + EXAMPLE_CLASS[i + 1] + "\n";
                                   return input;
                               }()},
                    LayoutCase{"every_kind_of_white_space", "\n\n \t" + joined("\r\n\v\f \t", "\r\n")},
                    LayoutCase{"no_final_line_break", joined("\n")},
                    // As editors on Windows save it: a byte-order mark and CR LF line ends.
                    LayoutCase{"byte_order_mark_and_cr_lf", "\xef\xbb\xbf" + joined("\r\n", "\r\n")},
                    LayoutCase{"signs_and_exponents",
                               [] {
                                   std::vector<std::string> grades = EXAMPLE_CLASS;
                                   grades[0] = "+7";
                                   grades[1] = "0.8E1";
                                   grades[2] = "005.";
                                   grades[3] = "600e-2";
                                   return grades_input(grades);
                               }()},
                    // Whatever follows the twentieth grade is never looked at.
                    LayoutCase{"junk_after_the_last_grade", joined("\n", "\nx,y 7,5 \x01\xff junk")},
                    LayoutCase{"a_long_valid_entry",
                               [] {
                                   std::vector<std::string> grades = EXAMPLE_CLASS;
                                   grades[0] = std::string(4095, '0') + "7";
                                   return grades_input(grades);
                               }()}),
    case_name);

TEST(Arguments, AreIgnored)
{
    RunRequest request;
    request.input = grades_input(EXAMPLE_CLASS);
    request.arguments = {"--help", "-x", "notas.txt"};
    ProgramRun const run = run_grades(request);
    EXPECT_EQ(run.output, EXAMPLE_OUTPUT);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exit_status, 0);
}

struct FailureCase {
    std::string name;
    std::string input;
    std::string output;
    std::string errors;
};

class FailedRun : public testing::TestWithParam<FailureCase> {};

// A failure stops the run at once with a message and status 1, and no report.
TEST_P(FailedRun, StopsWithAMessage)
{
    FailureCase const& expected = GetParam();
    ProgramRun const run = run_grades_on(expected.input);
    EXPECT_EQ(run.output, expected.output);
    EXPECT_EQ(run.errors, expected.errors);
    EXPECT_EQ(run.exit_status, 1);
}

// The input of the example class with entry `index` replaced by `entry`.
std::string example_with(std::size_t index, std::string const& entry)
{
    std::vector<std::string> grades = EXAMPLE_CLASS;
    grades[index] = entry;
    return grades_input(grades);
}

// The message for an invalid entry on `line` of a file or a pipe; `advice`
// is its last sentence.
std::string invalid(int line, int student, int grade_number, std::string const& shown,
                    std::string const& advice = "Use um numero, como 7 ou 7.5.")
{
    return "Nota invalida na linha " + std::to_string(line) + " para o aluno " + std::to_string(student) +
           " (p" + std::to_string(grade_number) + "): \"" + shown + "\". " + advice + "\n";
}

std::string ended(int student, int grade_number)
{
    return "Entrada terminou antes da nota do aluno " + std::to_string(student) + " (p" +
           std::to_string(grade_number) + ").\n";
}

std::string const STUDENT_0_AND_P1_OF_1 = student_output(0, "7.500000") + prompt(1, 1);

std::vector<FailureCase> failure_cases()
{
    std::vector<FailureCase> cases = {
        {"decimal_comma", "7,5\n8\n", prompt(0, 1), invalid(1, 0, 1, "7,5", "Use ponto decimal: 7.5.")},
        {"decimal_comma_at_the_second_grade", "7\n8,5\n", prompt(0, 1) + prompt(0, 2),
         invalid(2, 0, 2, "8,5", "Use ponto decimal: 8.5.")},
        {"decimal_comma_at_a_later_student", example_with(2, "10,25"), STUDENT_0_AND_P1_OF_1,
         invalid(3, 1, 1, "10,25", "Use ponto decimal: 10.25.")},
        {"decimal_comma_with_sign_and_exponent", example_with(2, "-1,5e1"), STUDENT_0_AND_P1_OF_1,
         invalid(3, 1, 1, "-1,5e1", "Use ponto decimal: -1.5e1.")},
        // The advice is given only where a point would make a grade of the
        // entry, and where the whole entry is shown.
        {"two_commas_get_no_advice", example_with(2, "7,5,5"), STUDENT_0_AND_P1_OF_1,
         invalid(3, 1, 1, "7,5,5")},
        {"letters_with_a_comma_get_no_advice", example_with(2, "a,b"), STUDENT_0_AND_P1_OF_1,
         invalid(3, 1, 1, "a,b")},
        {"a_lone_comma_gets_no_advice", example_with(2, ","), STUDENT_0_AND_P1_OF_1, invalid(3, 1, 1, ",")},
        {"a_comma_in_forty_bytes_gets_advice", example_with(2, "7," + std::string(38, '5')),
         STUDENT_0_AND_P1_OF_1,
         invalid(3, 1, 1, "7," + std::string(38, '5'), "Use ponto decimal: 7." + std::string(38, '5') + ".")},
        {"a_comma_in_a_longer_entry_gets_no_advice", example_with(2, "7," + std::string(39, '5')),
         STUDENT_0_AND_P1_OF_1, invalid(3, 1, 1, "7," + std::string(38, '5') + "...")},
        {"at_a_later_student", example_with(2, "x"), STUDENT_0_AND_P1_OF_1, invalid(3, 1, 1, "x")},
        {"line_counted_past_blank_lines", "\n\n7\n\n \t\n8 x\n",
         prompt(0, 1) + prompt(0, 2) + "Media= 7.500000 \n\n" + prompt(1, 1), invalid(6, 1, 1, "x")},
        {"line_counted_past_cr_lf_lines", "7\r\n8\r\n\r\n5\r\nx\r\n", STUDENT_0_AND_P1_OF_1 + prompt(1, 2),
         invalid(5, 1, 2, "x")},
        {"line_counted_past_long_white_space",
         std::string(1000, '\n') + "7 \t" + std::string(999, ' ') + "x\n", prompt(0, 1) + prompt(0, 2),
         invalid(1001, 0, 2, "x")},
        {"escapes_that_tell_bytes_apart",
         example_with(2, std::string("\x01\x7f\xc3\xa9\"\\x00", 9) + std::string(1, '\0')),
         STUDENT_0_AND_P1_OF_1, invalid(3, 1, 1, "\\x01\\x7f\\xc3\\xa9\\\"\\\\x00\\x00")},
        {"a_quoted_entry", example_with(2, "\"7\""), STUDENT_0_AND_P1_OF_1, invalid(3, 1, 1, "\\\"7\\\"")},
        {"byte_order_mark_then_an_invalid_entry", "\xef\xbb\xbfx\n", prompt(0, 1), invalid(1, 0, 1, "x")},
        {"byte_order_mark_only_at_the_start",
         "\xef\xbb\xbf\xef\xbb\xbf"
         "7\n",
         prompt(0, 1), invalid(1, 0, 1, "\\xef\\xbb\\xbf7")},
        {"forty_bytes_shown_whole", example_with(2, std::string(39, '1') + "x"), STUDENT_0_AND_P1_OF_1,
         invalid(3, 1, 1, std::string(39, '1') + "x")},
        {"longer_entries_cut_at_forty", example_with(2, std::string(40, '1') + "x"), STUDENT_0_AND_P1_OF_1,
         invalid(3, 1, 1, std::string(40, '1') + "...")},
        {"entry_over_4096_bytes", example_with(2, std::string(4096, '0') + "7"), STUDENT_0_AND_P1_OF_1,
         invalid(3, 1, 1, std::string(40, '0') + "...")},
        {"no_input", "", prompt(0, 1), ended(0, 1)},
        {"only_white_space", " \n\t\n", prompt(0, 1), ended(0, 1)},
        {"only_a_byte_order_mark", "\xef\xbb\xbf", prompt(0, 1), ended(0, 1)},
        {"ends_at_a_second_grade", "7\n8\n5\n", STUDENT_0_AND_P1_OF_1 + prompt(1, 2), ended(1, 2)},
        {"nineteen_grades",
         [] {
             std::vector<std::string> grades = EXAMPLE_CLASS;
             grades.pop_back();
             return grades_input(grades);
         }(),
         [] {
             std::string output = EXAMPLE_OUTPUT.substr(0, EXAMPLE_OUTPUT.rfind(prompt(9, 1)));
             return output + prompt(9, 1) + prompt(9, 2);
         }(),
         ended(9, 2)},
    };
    for (char const* entry : {"x", "7x", "-", "+", ".", "-.", "1e", "1e+", "e5", "inf", "nan", "0x10", "1..2",
                              "1.2.3", "++1", "1e5.5",
                              "\xef\xbb\xbf"
                              "7"}) {
        std::string shown;
        for (char const character : std::string(entry)) {
            auto const byte = static_cast<unsigned char>(character);
            static char const hex[] = "0123456789abcdef";
            shown += byte >= 0x20 && byte < 0x7f ? std::string(1, static_cast<char>(byte))
                                                 : std::string("\\x") + hex[byte >> 4] + hex[byte & 15];
        }
        cases.push_back({std::string("not_a_number_") + std::to_string(cases.size()), example_with(2, entry),
                         STUDENT_0_AND_P1_OF_1, invalid(3, 1, 1, shown)});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedRun, testing::ValuesIn(failure_cases()), case_name);

struct StreamFailureCase {
    std::string name;
    StandardInput standard_input;
    StandardOutput standard_output;
    std::string output;
    std::string errors;
};

class BrokenStream : public testing::TestWithParam<StreamFailureCase> {};

TEST_P(BrokenStream, IsReportedWithTheSystemsReason)
{
    StreamFailureCase const& expected = GetParam();
    RunRequest request;
    request.input = grades_input(EXAMPLE_CLASS);
    request.standard_input = expected.standard_input;
    request.standard_output = expected.standard_output;
    ProgramRun const run = run_grades(request);
    EXPECT_EQ(run.output, expected.output);
    EXPECT_EQ(run.errors, expected.errors);
    EXPECT_EQ(run.exit_status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BrokenStream,
    testing::Values(StreamFailureCase{"output_on_a_full_disk", StandardInput::pipe,
                                      StandardOutput::full_device, "",
                                      "Erro ao escrever a saida: No space left on device\n"},
                    StreamFailureCase{"output_closed", StandardInput::pipe, StandardOutput::closed, "",
                                      "Erro ao escrever a saida: Bad file descriptor\n"},
                    StreamFailureCase{"input_closed", StandardInput::closed, StandardOutput::pipe,
                                      prompt(0, 1), "Erro ao ler a entrada: Bad file descriptor\n"},
                    StreamFailureCase{"input_is_a_directory", StandardInput::directory, StandardOutput::pipe,
                                      prompt(0, 1), "Erro ao ler a entrada: Is a directory\n"}),
    case_name);

// Like any Unix filter, the program ends through SIGPIPE when the reader of its
// output has gone; where SIGPIPE is ignored, the write fails and says so.
TEST(BrokenPipe, EndsTheRunThroughSigpipe)
{
    RunRequest request;
    request.input = grades_input(EXAMPLE_CLASS);
    request.standard_output = StandardOutput::broken_pipe;
    ProgramRun const run = run_grades(request);
    EXPECT_EQ(run.signal, SIGPIPE);
    EXPECT_EQ(run.errors, "");
}

TEST(BrokenPipe, IsReportedWhereSigpipeIsIgnored)
{
    RunRequest request;
    request.input = grades_input(EXAMPLE_CLASS);
    request.standard_output = StandardOutput::broken_pipe;
    request.ignore_broken_pipe = true;
    ProgramRun const run = run_grades(request);
    EXPECT_EQ(run.errors, "Erro ao escrever a saida: Broken pipe\n");
    EXPECT_EQ(run.exit_status, 1);
}

// A file on standard input is left just past the twentieth grade, so that
// the next program reading the same file starts where grades stopped.
class SeekableInput : public testing::Test {
  protected:
    ProgramRun run_on_file()
    {
        RunRequest request;
        request.standard_input = StandardInput::file;
        request.input_file = file_;
        return run_grades(request);
    }

    void TearDown() override
    {
        if (file_ >= 0)
            ::close(file_);
    }

    int file_ = -1;
};

// { grades > /dev/null; grades; } < duas_turmas.txt
TEST_F(SeekableInput, TwoClassesInOneFileTakeOneRunEach)
{
    file_ = memory_file(grades_input(EXAMPLE_CLASS) + grades_input(grades_for_passes(3)));
    ProgramRun const first = run_on_file();
    EXPECT_EQ(first.output, EXAMPLE_OUTPUT);
    EXPECT_EQ(first.exit_status, 0);
    ProgramRun const second = run_on_file();
    EXPECT_EQ(second.output, full_output({"three", grades_for_passes(3), averages_for_passes(3),
                                          "Aprovados=30.000002 , Reprovados=70.000000 \n"}));
    EXPECT_EQ(second.errors, "");
    EXPECT_EQ(second.exit_status, 0);
}

// { grades > /dev/null; cat; } < turma.txt
TEST_F(SeekableInput, LeavesWhatFollowsTheGradesUnread)
{
    std::string const rest = "\r\n# turma B, 2026\n" + std::string(100'000, '.') + "\n";
    file_ = memory_file(joined(" ") + rest);
    ProgramRun const run = run_on_file();
    EXPECT_EQ(run.output, EXAMPLE_OUTPUT);
    EXPECT_EQ(run.exit_status, 0);
    std::string left(rest.size() + 1, '\0');
    ASSERT_EQ(::read(file_, left.data(), left.size()), static_cast<ssize_t>(rest.size()));
    left.resize(rest.size());
    EXPECT_EQ(left, rest);
}

// Input on a descriptor someone made non-blocking, arriving only after the
// program has started waiting: it waits as with a blocking one.
TEST(NonBlockingInput, IsWaitedFor)
{
    RunRequest request;
    request.standard_input = StandardInput::nonblocking_pipe;
    request.more_input = [sent = false](std::string& chunk) mutable {
        if (sent)
            return false;
        ::usleep(50'000);
        chunk = grades_input(EXAMPLE_CLASS);
        sent = true;
        return true;
    };
    ProgramRun const run = run_grades(request);
    EXPECT_EQ(run.output, EXAMPLE_OUTPUT);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exit_status, 0);
}

} // namespace
