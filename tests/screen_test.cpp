// SPDX-License-Identifier: MIT
// Where the terminal's echo leaves the cursor, mode by mode: behind text, on
// a fresh line, or where it was.

#include "screen.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

struct EchoCase {
    std::string name;
    os::InputTerminal terminal;
    std::string typed;
    std::optional<bool> line_open; // none: the screen is as it was
};

void PrintTo(EchoCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class Echo : public testing::TestWithParam<EchoCase> {};

TEST_P(Echo, LeavesTheCursorWhereTheTerminalPutsIt)
{
    EchoCase const& expected = GetParam();
    for (bool const prompt_open : {false, true}) {
        Screen screen;
        screen.output_shown(prompt_open);
        screen.input_echoed(expected.terminal, expected.typed);
        EXPECT_EQ(screen.line_open(true), expected.line_open.value_or(prompt_open))
            << "after a prompt that " << (prompt_open ? "did not end" : "ended") << " its line";
        EXPECT_EQ(screen.echo_left_line_open(), expected.line_open.value_or(false));
    }
}

//                                 terminal, canonical, echo, echonl, echoctl
os::InputTerminal const CANONICAL{true, true, true, false, true};
os::InputTerminal const CANONICAL_ECHO_NEWLINE_ONLY{true, true, false, true, true};
os::InputTerminal const CANONICAL_SILENT{true, true, false, false, true};
os::InputTerminal const RAW_CARETS{true, false, true, false, true};
os::InputTerminal const RAW_PLAIN{true, false, true, false, false};
os::InputTerminal const RAW_SILENT{true, false, false, true, true};
os::InputTerminal const CANONICAL_PLAIN{true, true, true, false, false};

INSTANTIATE_TEST_SUITE_P(
    Modes, Echo,
    testing::Values(EchoCase{"canonical_line", CANONICAL, "7\n", false},
                    EchoCase{"canonical_ctrl_d_in_a_line", CANONICAL, "7", true},
                    EchoCase{"only_enter_echoed", CANONICAL_ECHO_NEWLINE_ONLY, "7\n", false},
                    EchoCase{"only_enter_echoed_ctrl_d", CANONICAL_ECHO_NEWLINE_ONLY, "7", std::nullopt},
                    EchoCase{"nothing_echoed", CANONICAL_SILENT, "7\n", std::nullopt},
                    EchoCase{"raw_line_feed_as_a_caret", RAW_CARETS, "7\n", true},
                    EchoCase{"raw_carriage_return_as_a_caret", RAW_CARETS, "7\r", true},
                    EchoCase{"raw_ctrl_d_as_a_caret", RAW_CARETS, "\x04", true},
                    EchoCase{"raw_line_feed", RAW_PLAIN, "7\n", false},
                    // A carriage return leaves the cursor over the text typed.
                    EchoCase{"raw_carriage_return", RAW_PLAIN, "7\r", true},
                    EchoCase{"raw_tab", RAW_PLAIN, "7\t", true},
                    // Other control characters, echoed as they are, move nothing:
                    // the byte before them decides.
                    EchoCase{"raw_ctrl_d_after_a_line", RAW_PLAIN, "7\n\x04", false},
                    EchoCase{"raw_ctrl_d_alone", RAW_PLAIN, "\x04", std::nullopt},
                    EchoCase{"raw_space_after_a_line", RAW_PLAIN, "7\n ", true},
                    EchoCase{"raw_unit_separator_after_a_line", RAW_PLAIN, "7\n\x1f", false},
                    EchoCase{"raw_without_echo", RAW_SILENT, "7\n", std::nullopt},
                    EchoCase{"utf8_text", RAW_PLAIN, "\xc3\xa7", true},
                    EchoCase{"raw_delete_as_a_caret", RAW_CARETS, "\x7f", true},
                    EchoCase{"raw_delete_after_a_line", RAW_PLAIN, "7\n\x7f", false},
                    EchoCase{"only_enter_echoed_in_raw_mode", RAW_SILENT, "\n", std::nullopt},
                    EchoCase{"canonical_carriage_return_as_a_caret", CANONICAL, "7\r", true},
                    // What the last byte shows decides; before it, a line end.
                    EchoCase{"canonical_line_then_a_control_character", CANONICAL_PLAIN, "7\n\x01", false},
                    EchoCase{"only_enter_echoed_then_unechoed_text", CANONICAL_ECHO_NEWLINE_ONLY, "7\n8",
                             false}),
    [](auto const& info) { return info.param.name; });

// Typed ahead, an echo comes before the prompt written after it: on a
// screen that shows the prompt the cursor stands behind that; where the
// prompt went elsewhere, where the echo left it.
TEST(Screen, PutsAnEchoTypedAheadBeforeThePrompt)
{
    Screen screen;
    screen.output_shown(true);
    screen.input_echoed(CANONICAL, "7", true);
    EXPECT_TRUE(screen.line_open(true));
    EXPECT_TRUE(screen.line_open(false));
    screen.input_echoed(CANONICAL, "x\n", true);
    EXPECT_TRUE(screen.line_open(true));
    EXPECT_FALSE(screen.line_open(false));
    EXPECT_FALSE(screen.echo_left_line_open());
    screen.input_echoed(RAW_CARETS, "y\n", true);
    EXPECT_TRUE(screen.line_open(false));
    EXPECT_FALSE(screen.echo_left_line_open());
}

// A message shown ends its line, whatever was on the screen before it.
TEST(Screen, StartsAfreshAfterAMessage)
{
    Screen screen;
    screen.input_echoed(RAW_CARETS, "x\n");
    screen.message_shown();
    EXPECT_FALSE(screen.line_open(true));
    EXPECT_FALSE(screen.line_open(false));
    EXPECT_FALSE(screen.echo_left_line_open());
}

} // namespace
