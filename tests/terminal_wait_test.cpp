// SPDX-License-Identifier: MIT
// The wait after a typo at a keyboard, on a pseudo-terminal: what it drops,
// what it shows of it, and the note after it, however the keys come.

#include "terminal_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keys typed after the message, each some milliseconds after the last, and
// what the screen shows of them before the note.
struct KeysInTheWait {
    std::string name;
    std::vector<std::pair<int, std::string>> keys;
    std::string echo;
};

void PrintTo(KeysInTheWait const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class TypedInTheWait : public WaitAfterATypo, public testing::WithParamInterface<KeysInTheWait> {};

// A teacher who types the right grade at once after the message: however the
// grade falls across the quiet time, none of it answers the prompt asked
// again. Every key is dropped, the note says so on a row of its own, and the
// prompt comes back only once the keys have stopped; the class typed then
// ends with the right report.
TEST_P(TypedInTheWait, IsDroppedWhole)
{
    start_with_a_typo();
    for (auto const& [milliseconds, keys] : GetParam().keys) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        type(keys);
    }
    expect_screen(GetParam().echo + DROPPED + prompt(0, 1));
    converse(example_class_from(0));
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(has_its_own_modes());
}

INSTANTIATE_TEST_SUITE_P(
    Grades, TypedInTheWait,
    testing::Values(KeysInTheWait{"a_grade_across_the_quiet_time", {{200, "7."}, {350, "5\n"}}, "7.5\n"},
                    KeysInTheWait{"ten_across_the_quiet_time", {{200, "1"}, {350, "0\n"}}, "10\n"},
                    // A person who pauses inside a grade, longer than the
                    // quiet time: the line is still theirs to end.
                    KeysInTheWait{"a_pause_inside_a_grade", {{100, "7."}, {800, "5\n"}}, "7.5\n"},
                    KeysInTheWait{"a_pause_inside_ten", {{100, "1"}, {800, "0\n"}}, "10\n"},
                    KeysInTheWait{"a_long_pause_then_ctrl_d", {{100, "75"}, {2000, "\x04"}}, "75\n"},
                    KeysInTheWait{"keys_a_while_apart_keep_the_prompt_away",
                                  {{0, "1"}, {300, "2"}, {300, "3"}, {300, "4"}, {300, "5"}, {300, "6\n"}},
                                  "123456\n"}),
    [](auto const& info) { return info.param.name; });

// A typo and the start of a grade typed at once: the terminal echoed that
// start as it was typed, ahead of the message, and the wait, which reads it
// once it hands over each key, does not show it again; the grade's end,
// typed after the message, is shown, and the whole grade dropped.
TEST_F(WaitAfterATypo, ShowsAGradeBegunAheadOfTheMessageOnce)
{
    start(at_terminal());
    expect_screen(prompt(0, 1));
    type("x\n7.");
    expect_screen("x\n7.\n" + TYPO);
    ASSERT_TRUE(modes_become(true));
    type("5\n");
    expect_screen("5\n" + DROPPED + prompt(0, 1));
}

// Ctrl-D in the wait ends nothing: it is a key like any other there, dropped
// and told, and the class typed then ends with the right report.
TEST_F(WaitAfterATypo, DropsCtrlDAndSaysSo)
{
    start_with_a_typo();
    ASSERT_TRUE(modes_become(true));
    type("\x04");
    screen_until(on_screen(DROPPED + prompt(0, 1)));
    converse(example_class_from(0));
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(has_its_own_modes());
}

// A terminal given as standard input for reading only (< /dev/tty): the wait
// cannot show what it drops there, so the terminal goes on echoing it, Enter
// as a line break and keys that would move the cursor as ^X, as it did
// before the wait; a grade begun there is still dropped through its Enter,
// however long the pause inside it.
TEST_F(WaitAfterATypo, LeavesTheEchoToATerminalItCannotWrite)
{
    Launch launch = at_terminal();
    launch.controlling_terminal = true;
    launch.shell_script = "\"$@\" </dev/tty";
    start_with_a_typo(launch);
    ASSERT_TRUE(modes_become(true));
    type("7.");
    // A person's pause, longer than the quiet time.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Up twice, and Ctrl-L.
    type("5\x1b[A\x1b[Azz\x0c\r");
    expect_screen("7.5^[[A^[[Azz^L\n" + DROPPED + prompt(0, 1));
    type("\x04");
    EXPECT_EQ(exit_status(), 1);
}

// Where a line feed only moves the cursor down (stty -onlcr), the wait's
// own echo of a line end goes out as CR LF, as everything else the program
// writes there does: the note below it starts at the left. So does every
// line of a long paste, however its line ends fall on the pieces in which
// the echo is converted and written.
TEST_F(WaitAfterATypo, EchoesLineEndsAsCrLfWhereLineFeedsOnlyMoveDown)
{
    std::string paste;
    std::string paste_shown;
    for (int line = 0; line < 1000; ++line) {
        paste += "7\n";
        paste_shown += "7\r\n";
    }
    for (auto const& [typed, shown] :
         {std::pair<std::string, std::string>{"55\n", "55\r\n"}, {paste, paste_shown}}) {
        termios settings = usual_terminal_settings();
        settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
        start(at_terminal(settings));
        expect_screen_bytes(prompt(0, 1));
        type("x\n");
        screen_until(on_screen(typed_number_advice() + "\n"));
        ASSERT_TRUE(modes_become(true));
        type(typed);
        EXPECT_EQ(screen_until(dropped_input().substr(0, 20)), shown);
        screen_until(prompt(0, 1));
        type("\x04");
        EXPECT_EQ(exit_status(), 1);
    }
}

// A bracketed paste with a typo in it: the wait drops the rest of the paste,
// whose closing mark comes after its last line end and begins no line, and
// the grade is asked for again.
TEST_F(WaitAfterATypo, DropsTheRestOfABracketedPaste)
{
    start(at_terminal());
    expect_screen(prompt(0, 1));
    type("\x1b[200~11.5\n31.5\n12.5\nx\n32.5\n13.5\n\x1b[201~");
    screen_until(on_screen(DROPPED + prompt(1, 2)));
    type("8\n");
    screen_until(on_screen("8\nMedia= 10.250000 \n\n" + prompt(2, 1)));
}

// Keys typed in the wait, and what the wait shows of them between the
// message and the note: nothing at a terminal that echoes nothing; a control
// key, an arrow or Home as the caret form that moves nothing; a line end as
// a line end.
struct EchoCase {
    std::string name;
    std::optional<termios> settings;
    std::string keys;
    std::string echo;
};

void PrintTo(EchoCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class EchoInTheWait : public WaitAfterATypo, public testing::WithParamInterface<EchoCase> {};

TEST_P(EchoInTheWait, PutsNothingBetweenTheMessageAndTheNote)
{
    start(at_terminal(GetParam().settings));
    expect_screen(prompt(0, 1));
    type("x\n");
    expect_screen((GetParam().settings ? "\n" : "x\n") + TYPO);
    ASSERT_TRUE(modes_become(true));
    type(GetParam().keys);
    expect_screen_bytes(GetParam().echo + on_screen(DROPPED + prompt(0, 1)));
    type("\x04");
    EXPECT_EQ(exit_status(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EchoInTheWait,
    testing::Values(EchoCase{"not_echoed", WITHOUT_ECHO, "75\n", ""},
                    EchoCase{"a_control_key", std::nullopt, "\x01\n", "^A\r\n"},
                    EchoCase{"up_up", std::nullopt, "\x1b[A\x1b[A\n", "^[[A^[[A\r\n"},
                    EchoCase{"home_and_ctrl_l", std::nullopt, "\x1b[H\x1b[1~\x0c\n", "^[[H^[[1~^L\r\n"},
                    EchoCase{"left_right_without_enter", std::nullopt, "\x1b[D\x1b[C\x04", "^[[D^[[C\r\n"}),
    [](auto const& info) { return info.param.name; });

// A terminal out of line mode hands over every key already: the wait takes
// over only its echo, and its modes come back as they were.
TEST_F(WaitAfterATypo, TakesOverOnlyTheEchoOfATerminalOutOfLineMode)
{
    termios settings = usual_terminal_settings();
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHOCTL);
    start(at_terminal(settings));
    original_ = modes();
    expect_screen(prompt(0, 1));
    type("x\n");
    expect_screen("x\n" + TYPO);
    type("\x1b[A\n");
    expect_screen_bytes("^[[A\r\n" + on_screen(DROPPED + prompt(0, 1)));
    EXPECT_TRUE(has_its_own_modes());
    type("\x04");
    EXPECT_EQ(exit_status(), 1);
}

// What the note says: a key other than white space was dropped after the
// refused entry, on its own line too; line ends alone are no loss.
struct NoteCase {
    std::string name;
    std::optional<termios> settings;
    std::string keys;   // typed at once, the typo first
    std::string screen; // after the first prompt
};

void PrintTo(NoteCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class NoteAfterATypo : public TerminalSession, public testing::WithParamInterface<NoteCase> {};

TEST_P(NoteAfterATypo, TellsExactlyWhatWasDropped)
{
    start(at_terminal(GetParam().settings));
    expect_screen(prompt(0, 1));
    type(GetParam().keys);
    expect_screen_bytes(GetParam().screen + prompt(0, 1));
    type("\x04");
    EXPECT_EQ(exit_status(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Notes, NoteAfterATypo,
    testing::Values(
        NoteCase{"a_lone_typo", std::nullopt, "x\n", on_screen("x\n" + TYPO_LINE)},
        // A paste with CR LF line ends: its last line is x and two line ends.
        NoteCase{"the_last_line_of_a_cr_lf_paste", std::nullopt, "x\r\n", on_screen("x\n\n" + TYPO_LINE)},
        NoteCase{"a_grade_after_it_on_its_line", std::nullopt, "x 7\n",
                 on_screen("x 7\n" + TYPO_LINE + DROPPED)},
        NoteCase{"ctrl_d_typed_with_it", std::nullopt, "x\n\x04", on_screen("x\n" + TYPO_LINE + DROPPED)},
        NoteCase{"raw_keys_before_its_line_ended", RAW_WITH_ECHO, "x 7\r",
                 "x 7\r\r\n" + on_screen(TYPO_LINE + DROPPED)},
        // Nothing echoed: nothing stands between the message and the note.
        NoteCase{"keys_not_echoed", WITHOUT_ECHO, "x\n75\n", on_screen("\n" + TYPO_LINE + DROPPED)}),
    [](auto const& info) { return info.param.name; });

} // namespace
