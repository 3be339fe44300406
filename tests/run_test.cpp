// SPDX-License-Identifier: MIT
// The end of a whole run on simulated streams: the wait for Enter before a
// console window that closes with the run goes.

#include "message_texts.hpp"
#include "reader_fixture.hpp"
#include "run.hpp"
#include "simulated_system.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

namespace {

// Before a window that closes with the run goes, Enter is asked for: what
// was typed ahead, or within the quiet time after the report, does not
// count, and a line end, the input's end or a failure to read ends the
// wait.
struct EnterCase {
    std::string name;
    std::string typed; // after the class's last grade
    std::size_t largest_read;
    os::Error read_error;
    std::string left; // what the wait does not read
};

void PrintTo(EnterCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class WaitForEnter : public Reading, public testing::WithParamInterface<EnterCase> {};

TEST_P(WaitForEnter, EndsAtALineEndOrTheInputsEnd)
{
    EnterCase const& expected = GetParam();
    simulated_streams.input_is_terminal = true;
    simulated_streams.in_pieces = true;
    simulated_streams.console_closes_with_run = true;
    std::string input;
    for (int grade = 0; grade < 20; ++grade)
        input += PAUSED + "7\n";
    input += expected.typed;
    simulated_streams.input = input;
    simulated_streams.largest_read = expected.largest_read;
    simulated_streams.read_error = expected.read_error;
    EXPECT_EQ(run_grades(), 0);
    EXPECT_EQ(simulated_streams.errors, press_enter());
    EXPECT_EQ(simulated_streams.input, expected.left);
}

INSTANTIATE_TEST_SUITE_P(
    Console, WaitForEnter,
    testing::Values(
        EnterCase{"enter", PAUSED + "\r\n" + PAUSED + "7", 0, 0, PAUSED + "7"},
        EnterCase{"a_line_in_pieces", PAUSED + "abc\n" + PAUSED + "7", 2, 0, PAUSED + "7"},
        EnterCase{"typed_ahead_is_no_answer", "7\n" + PAUSED + "\n" + PAUSED + "8", 0, 0, PAUSED + "8"},
        // Enter pressed twice after the last grade.
        EnterCase{"a_second_enter_at_once", GAP + "\n" + PAUSED + "\n" + PAUSED + "8", 0, 0, PAUSED + "8"},
        EnterCase{"a_line_begun_at_once", GAP + "ab" + PAUSED + "c\n" + PAUSED + "\n" + PAUSED + "8", 0, 0,
                  PAUSED + "8"},
        EnterCase{"the_input_ends", PAUSED + "ab", 0, 0, ""},
        EnterCase{"a_read_fails", PAUSED + "ab", 0, EIO, ""}),
    [](auto const& info) { return info.param.name; });

} // namespace
