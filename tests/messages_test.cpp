// SPDX-License-Identifier: MIT
// The messages on simulated streams: each failure's reason in the program's
// own words, the advice, and the wait for Enter before a console window
// closes.

#include "message_texts.hpp"
#include "messages.hpp"
#include "reader_fixture.hpp"
#include "simulated_system.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace {

// The messages, written through a screen on simulated streams.
using Messages = Reading;

struct ReasonCase {
    std::string name;
    std::optional<os::Failure> failure; // none: a failure without words of its own
    std::string reason;
};

void PrintTo(ReasonCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class Reasons : public Messages, public testing::WithParamInterface<ReasonCase> {};

TEST_P(Reasons, AreTheProgramsOwnWords)
{
    ReasonCase const& expected = GetParam();
    simulated_streams.failure = expected.failure.value_or(os::Failure::other);
    tell([](Output& errors) { print_write_failure(errors, ENOMEM); });
    EXPECT_TRUE(report([](Output& errors) { print_read_failure(errors, ENOMEM); }));
    std::string const reason = expected.failure ? expected.reason : std::strerror(ENOMEM);
    EXPECT_EQ(simulated_streams.errors, write_failure(reason) + read_failure(reason));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, Reasons,
    testing::Values(ReasonCase{"no_space", os::Failure::no_space, reason_text::NO_SPACE},
                    ReasonCase{"quota_exceeded", os::Failure::quota_exceeded, reason_text::QUOTA_EXCEEDED},
                    ReasonCase{"file_too_large", os::Failure::file_too_large, reason_text::FILE_TOO_LARGE},
                    ReasonCase{"reader_gone", os::Failure::reader_gone, reason_text::READER_GONE},
                    ReasonCase{"not_open", os::Failure::not_open, reason_text::NOT_OPEN},
                    ReasonCase{"directory", os::Failure::directory, reason_text::DIRECTORY},
                    ReasonCase{"permission", os::Failure::permission, reason_text::PERMISSION},
                    ReasonCase{"device", os::Failure::device, reason_text::DEVICE},
                    ReasonCase{"any_other", std::nullopt, ""}),
    [](auto const& info) { return info.param.name; });

// An entry is a part of the line read: what follows it in memory is no part
// of the advice.
TEST_F(Messages, AdviceLooksOnlyAtTheEntry)
{
    std::string_view const line = "5,5";
    EXPECT_TRUE(
        report([&](Output& errors) { print_invalid_entry(errors, false, 0, 1, line.substr(0, 2), 1); }));
    EXPECT_EQ(simulated_streams.errors, invalid_in_file(1, 0, 1, "5,"));
}

// The advice for a decimal comma: given only where points in place of the
// commas make a grade of the entry, where a digit follows the comma, and
// where the whole entry is shown; from a file as at a terminal, where
// without it the message says "Digite" for "Use".
struct AdviceCase {
    std::string name;
    std::string entry;
    std::string shown;
    std::optional<std::string> corrected; // none: no advice of its own
    int line = 3;
    int student = 1;
    int grade_number = 1;
};

void PrintTo(AdviceCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class DecimalComma : public Messages, public testing::WithParamInterface<AdviceCase> {};

TEST_P(DecimalComma, GetsAdviceOnlyWhereAPointMakesAGrade)
{
    AdviceCase const& expected = GetParam();
    for (bool const at_terminal : {false, true}) {
        tell([&](Output& errors) {
            print_invalid_entry(errors, at_terminal, expected.student, expected.grade_number, expected.entry,
                                expected.line);
        });
    }
    std::optional<std::string> const advice =
        expected.corrected ? std::optional{decimal_point_advice(*expected.corrected)} : std::nullopt;
    EXPECT_EQ(simulated_streams.errors,
              invalid_in_file(expected.line, expected.student, expected.grade_number, expected.shown,
                              advice.value_or(number_advice())) +
                  invalid_at_terminal(expected.student, expected.grade_number, expected.shown,
                                      advice.value_or(typed_number_advice())));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DecimalComma,
    testing::Values(AdviceCase{"decimal_comma", "7,5", "7,5", "7.5", 1, 0, 1},
                    AdviceCase{"decimal_comma_at_the_second_grade", "8,5", "8,5", "8.5", 2, 0, 2},
                    AdviceCase{"decimal_comma_at_a_later_student", "10,25", "10,25", "10.25"},
                    AdviceCase{"decimal_comma_with_sign_and_exponent", "-1,5e1", "-1,5e1", "-1.5e1"},
                    AdviceCase{"decimal_comma_before_the_first_digit", ",5", ",5", ".5"},
                    AdviceCase{"decimal_comma_before_a_zero", "10,0", "10,0", "10.0"},
                    AdviceCase{"decimal_comma_before_a_nine", "0,9", "0,9", "0.9"},
                    AdviceCase{"two_commas_get_no_advice", "7,5,5", "7,5,5", std::nullopt},
                    AdviceCase{"letters_with_a_comma_get_no_advice", "a,b", "a,b", std::nullopt},
                    AdviceCase{"a_lone_comma_gets_no_advice", ",", ",", std::nullopt},
                    AdviceCase{"a_comma_that_ends_the_entry_gets_no_advice", "5,", "5,", std::nullopt},
                    AdviceCase{"a_comma_before_a_letter_gets_no_advice", "5,a", "5,a", std::nullopt},
                    AdviceCase{"a_comma_before_a_point_gets_no_advice", "5,.5", "5,.5", std::nullopt},
                    AdviceCase{"a_comma_that_a_point_would_not_mend_gets_no_advice", "7,5x", "7,5x",
                               std::nullopt},
                    AdviceCase{"a_comma_before_an_exponent_gets_no_advice", "5,e1", "5,e1", std::nullopt},
                    AdviceCase{"a_comma_in_forty_bytes_gets_advice", "7," + std::string(38, '5'),
                               "7," + std::string(38, '5'), "7." + std::string(38, '5')},
                    AdviceCase{"a_comma_in_a_longer_entry_gets_no_advice", "7," + std::string(39, '5'),
                               "7," + std::string(38, '5') + "...", std::nullopt},
                    AdviceCase{"a_comma_in_a_much_longer_entry_gets_no_advice", "7," + std::string(3000, '5'),
                               "7," + std::string(38, '5') + "...", std::nullopt}),
    [](auto const& info) { return info.param.name; });

// Before a window that closes with the run goes, Enter is asked for: what
// was typed ahead does not count, and a line end, the input's end or a
// failure to read ends the wait.
struct EnterCase {
    std::string name;
    std::string typed;
    std::size_t largest_read;
    os::Error read_error;
    std::string left; // what the wait does not read
};

void PrintTo(EnterCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class WaitForEnter : public Messages, public testing::WithParamInterface<EnterCase> {};

TEST_P(WaitForEnter, EndsAtALineEndOrTheInputsEnd)
{
    EnterCase const& expected = GetParam();
    simulated_streams.input_is_terminal = true;
    simulated_streams.in_pieces = true;
    simulated_streams.input = expected.typed;
    simulated_streams.largest_read = expected.largest_read;
    simulated_streams.read_error = expected.read_error;
    reader().wait_for_enter();
    EXPECT_EQ(simulated_streams.errors, press_enter());
    EXPECT_EQ(simulated_streams.input, expected.left);
}

INSTANTIATE_TEST_SUITE_P(
    Console, WaitForEnter,
    testing::Values(EnterCase{"enter", PAUSED + "\r\n" + PAUSED + "7", 0, 0, PAUSED + "7"},
                    EnterCase{"a_line_in_pieces", PAUSED + "abc\n" + PAUSED + "7", 2, 0, PAUSED + "7"},
                    EnterCase{"typed_ahead_is_no_answer", "7\n" + PAUSED + "\n" + PAUSED + "8", 0, 0,
                              PAUSED + "8"},
                    EnterCase{"the_input_ends", PAUSED + "ab", 0, 0, ""},
                    EnterCase{"a_read_fails", PAUSED + "ab", 0, EIO, ""}),
    [](auto const& info) { return info.param.name; });

} // namespace
