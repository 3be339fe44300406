// SPDX-License-Identifier: MIT
// grades at a keyboard, on a pseudo-terminal: what each key brings on the
// screen, in every mode a terminal may be set to, with some of the standard
// streams redirected as a shell would. A test of the wait after a typo goes
// in terminal_wait_test.cpp; of a signal in that wait, in
// terminal_signals_test.cpp.

#include "terminal_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

class TypedAtTheTerminal : public TerminalSession, public testing::WithParamInterface<Conversation> {};

TEST_P(TypedAtTheTerminal, ShowsWhatEachKeyBrings)
{
    hold(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypedAtTheTerminal,
    testing::Values(
        Conversation{"shows_the_prompt_before_any_input", std::nullopt, {typed("", prompt(0, 1))}},
        // A decimal comma, the most common typo, is corrected in the message;
        // the 8 typed after it on its line is dropped, and that is told.
        Conversation{
            "asks_again_after_a_typo_and_completes_the_run", std::nullopt,
            Exchanges{typed("", prompt(0, 1)),
                      typed("7,5 8\n", "7,5 8\n" +
                                           invalid_at_terminal(0, 1, "7,5", decimal_point_advice("7.5")) +
                                           DROPPED + prompt(0, 1))} +
                example_class_from(0),
            0},
        // Both grades on one line: the second prompt still shows, answered at once.
        Conversation{"takes_two_grades_from_one_line",
                     std::nullopt,
                     {typed("", prompt(0, 1)),
                      typed("7 8\n", "7 8\n" + prompt(0, 2) + "Media= 7.500000 \n\n" + prompt(1, 1))}},
        // A typo after a grade on the same line: the message comes on a line
        // of its own, under the prompt it answers, and the rest of the line
        // goes with it.
        Conversation{"shows_a_later_typo_under_its_prompt",
                     std::nullopt,
                     {typed("", prompt(0, 1)),
                      typed("7 x 9\n", "7 x 9\n" + prompt(0, 2) + "\n" + invalid_at_terminal(0, 2, "x") +
                                           DROPPED + prompt(0, 2)),
                      typed("8\n", "8\nMedia= 7.500000 \n\n" + prompt(1, 1))}},
        // A class pasted one grade to a line, with a typo in it: the lines
        // pasted after the typo are dropped, since each would answer the
        // wrong prompt, and the teacher types on from the grade that was
        // refused. The echo of the whole paste comes before the prompts that
        // its lines answer.
        Conversation{"drops_what_was_pasted_after_a_typo", std::nullopt,
                     Exchanges{typed("", prompt(0, 1)),
                               typed(pasted_with_a_typo(10, 2, "5,5"),
                                     pasted_with_a_typo(10, 2, "5,5") + prompt(0, 2) +
                                         "Media= 7.500000 \n\n" + prompt(1, 1) + "\n" +
                                         invalid_at_terminal(1, 1, "5,5", decimal_point_advice("5.5")) +
                                         DROPPED + prompt(1, 1))} +
                         example_class_from(2),
                     0},
        // In raw mode Enter sends a carriage return, and that ends the line.
        // Its echo leaves the cursor at the start of the line typed on, so
        // what comes next starts on the line below rather than over it.
        Conversation{"ends_a_line_at_a_carriage_return_in_raw_mode",
                     RAW_WITH_ECHO,
                     {{"", prompt(0, 1)},
                      {"x\r", "x\r\r\n" + on_screen(invalid_at_terminal(0, 1, "x")) + prompt(0, 1)},
                      {"\r", "\r\r\n" + prompt(0, 1)},
                      {"7\r", "7\r\r\n" + prompt(0, 2)},
                      {"8\r", "8\r\r\nMedia= 7.500000 \r\n\r\n" + prompt(1, 1)}}},
        // Enter alone, or after nothing but blanks, brings the same prompt back.
        Conversation{"asks_again_after_an_empty_line",
                     std::nullopt,
                     {typed("", prompt(0, 1)), typed("\n", "\n" + prompt(0, 1)),
                      typed(" \t \n", " \t \n" + prompt(0, 1)), typed("7\n", "7\n" + prompt(0, 2)),
                      typed("\n", "\n" + prompt(0, 2)),
                      typed("8\n", "8\nMedia= 7.500000 \n\n" + prompt(1, 1))}},
        Conversation{"end_of_input_at_a_prompt_ends_the_run_on_a_line_of_its_own",
                     std::nullopt,
                     {typed("", prompt(0, 1)), typed("7\n", "7\n" + prompt(0, 2)),
                      typed("8\n", "8\nMedia= 7.500000 \n\n" + prompt(1, 1)),
                      typed("\x04", "\n" + end_of_input(1, 1))},
                     1},
        // In raw mode Ctrl-D is the byte 0x04: at the start of a line it ends
        // the input, as Ctrl-D does at a canonical terminal; anywhere else it
        // is typed.
        Conversation{"raw_ctrl_d_at_the_start_of_a_line_ends_the_input",
                     RAW_WITH_ECHO,
                     {{"", prompt(0, 1)},
                      {"7 \x04\r", "7 \x04\r\r\n" + prompt(0, 2) +
                                       on_screen("\n" + invalid_at_terminal(0, 2, "\\x04")) + prompt(0, 2)},
                      {"\x04", "\x04\r\n" + on_screen(end_of_input(0, 2))}},
                     1},
        // Ctrl-D after some characters at a canonical terminal hands them
        // over without a line end: that ends the entry, and the next prompt
        // follows.
        Conversation{"ctrl_d_in_the_middle_of_a_line_ends_the_entry",
                     std::nullopt,
                     {typed("", prompt(0, 1)),
                      {"7\x04", "7\r\n" + prompt(0, 2)},
                      typed("5\n", "5\nMedia= 6.000000 \n\n" + prompt(1, 1)),
                      typed("\n", "\n" + prompt(1, 1))}},
        // A byte-order mark whose first byte a Ctrl-D handed over alone: the
        // rest of it, read after that byte, completes it, and the grade after
        // it is taken with its echo on the same row, the next prompt right
        // below.
        Conversation{"a_byte_order_mark_cut_by_ctrl_d",
                     std::nullopt,
                     {typed("", prompt(0, 1)),
                      {"\xEF", "\xEF"},
                      {"\x04", ""},
                      typed("\xBB\xBF"
                            "7\n",
                            "\xBB\xBF"
                            "7\n" +
                                prompt(0, 2))}}),
    [](auto const& info) { return info.param.name; });

// Where the cursor stands after the terminal echoes Enter depends on its
// modes; every message starts at the beginning of a line, with no empty line
// above it, in each of them.
class EchoMode : public TypedAtTheTerminal {};

TEST_P(EchoMode, PutsMessagesAtTheStartOfALine)
{
    hold(GetParam());
}

// The usual settings with the local modes `local_on` set and `local_off` and
// the input modes `input_off` cleared; `screen` is everything after the
// first prompt, as the terminal shows it.
Conversation in_mode(std::string name, tcflag_t local_on, tcflag_t local_off, tcflag_t input_off,
                     std::string keys, std::string screen, int exit_status = -2)
{
    termios settings = usual_terminal_settings();
    settings.c_lflag = (settings.c_lflag | local_on) & ~local_off;
    settings.c_iflag &= ~input_off;
    return {
        std::move(name), settings, {{"", prompt(0, 1)}, {std::move(keys), std::move(screen)}}, exit_status};
}

std::string const TYPO_X = on_screen(invalid_at_terminal(0, 1, "x"));

INSTANTIATE_TEST_SUITE_P(
    Modes, EchoMode,
    testing::Values(
        in_mode("canonical", 0, 0, 0, "x\r", "x\r\n" + TYPO_X + prompt(0, 1)),
        // -icanon (cbreak): Enter, a carriage return made a line feed, is
        // echoed as a line break, with no empty row after it. Where Enter
        // is a carriage return, a line feed is Ctrl-J, shown as ^J on the
        // prompt's line.
        in_mode("cbreak", 0, ICANON, 0, "x\r", "x\r\n" + TYPO_X + prompt(0, 1)),
        in_mode("raw_with_carets", 0, ICANON, ICRNL, "x\n", "x^J\r\n" + TYPO_X + prompt(0, 1)),
        in_mode("raw_with_carets_and_carriage_returns", 0, ICANON, ICRNL, "x\r",
                "x^M\r\n" + TYPO_X + prompt(0, 1)),
        in_mode("raw_without_carets", 0, ICANON | ECHOCTL, 0, "x\r", "x\r\n" + TYPO_X + prompt(0, 1)),
        // Without ECHOCTL a line feed is echoed as a line break, Ctrl-J too.
        in_mode("raw_without_carets_line_feed", 0, ICANON | ECHOCTL, ICRNL, "x\n",
                "x\r\n" + TYPO_X + prompt(0, 1)),
        // -echo echonl: only Enter is echoed, and it ends the prompt's line.
        in_mode("only_enter_echoed", ECHONL, ECHO, 0, "x\r", "\r\n" + TYPO_X + prompt(0, 1)),
        in_mode("nothing_echoed", 0, ECHO | ECHONL, 0, "x\r", "\r\n" + TYPO_X + prompt(0, 1)),
        // Only Enter echoed: Ctrl-D, which cuts a line short, shows nothing,
        // and what comes next still starts a row.
        Conversation{"ctrl_d_where_only_enter_is_echoed",
                     in_mode("", ECHONL, ECHO, 0, "", "").settings,
                     {{"", prompt(0, 1)},
                      {"7\x04", "\r\n" + prompt(0, 2)},
                      {"x\x04", "\r\n" + on_screen(invalid_at_terminal(0, 2, "x")) + prompt(0, 2)},
                      {"\x04", "\r\n" + on_screen(end_of_input(0, 2))}},
                     1},
        // Out of line mode with nothing echoed, ECHONL too shows nothing.
        in_mode("raw_nothing_echoed", 0, ICANON | ECHO | ECHONL, 0, "x\n", "\r\n" + TYPO_X + prompt(0, 1)),
        in_mode("raw_only_enter_echoed", ECHONL, ICANON | ECHO, 0, "x\n", "\r\n" + TYPO_X + prompt(0, 1)),
        // Nothing echoed, Enter still moves what comes next to a row
        // of its own: the next prompt, an average.
        Conversation{"grades_with_nothing_echoed",
                     in_mode("", 0, ECHO | ECHONL, 0, "", "").settings,
                     {{"", prompt(0, 1)},
                      {"7\n", "\r\n" + prompt(0, 2)},
                      {"8\n", "\r\nMedia= 7.500000 \r\n\r\n" + prompt(1, 1)}}},
        // A line still being typed when the typo is read goes with the rest,
        // through its end: the teacher types the grade again from its start.
        Conversation{"drops_a_line_still_being_typed_after_a_typo",
                     in_mode("", 0, ECHO | ECHONL, 0, "", "").settings,
                     {{"", prompt(0, 1)},
                      {"x\nab", "\r\n" + TYPO_X},
                      {"\n", on_screen(DROPPED) + prompt(0, 1)},
                      {"7\n", "\r\n" + prompt(0, 2)}}},
        // After each, the grade asked again comes on a line of its own too.
        in_mode("raw_with_carets_then_a_grade", 0, ICANON, ICRNL, "7\n", "7^J\r\n" + prompt(0, 2)),
        in_mode("cbreak_then_a_grade", 0, ICANON, 0, "7\r", "7\r\n" + prompt(0, 2)),
        in_mode("raw_ctrl_d_shown_as_a_caret", 0, ICANON, 0, "\x04", "^D\r\n" + on_screen(end_of_input(0, 1)),
                1),
        // Typed at once, the whole echo comes before the prompt.
        in_mode("raw_ctrl_d_typed_ahead", 0, ICANON, 0, "7\n\x04",
                "7^J^D\r\n" + prompt(0, 2) + on_screen("\n" + end_of_input(0, 2)), 1)),
    [](auto const& info) { return info.param.name; });

// Grades from a file or a pipe, shown on the terminal, which echoes none of
// them: a message that follows a prompt has to leave the prompt's line
// first, one that follows a message starts where that one ended, and each
// says what it says from a file.
struct PipedInputCase {
    std::string name;
    std::optional<std::string> input; // none: standard input is a directory
    std::string screen;
};

void PrintTo(PipedInputCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class PipedInputOnTheScreen : public TerminalSession, public testing::WithParamInterface<PipedInputCase> {};

TEST_P(PipedInputOnTheScreen, PutsEachMessageOnALineOfItsOwn)
{
    PipedInputCase const& expected = GetParam();
    Launch launch = at_terminal();
    launch.standard_input = expected.input ? StandardInput::pipe : StandardInput::directory;
    start(launch);
    if (expected.input) {
        Pump pump;
        pump.feed(program_->input, *expected.input);
        ASSERT_EQ(pump.run([&] { return pump.fed(); }), Pumped::done);
    }
    EXPECT_EQ(rest_of_screen(), on_screen(expected.screen));
    EXPECT_EQ(exit_status(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, PipedInputOnTheScreen,
    testing::Values(PipedInputCase{"end_of_input_leaves_the_prompts_line", "7\n",
                                   prompt(0, 1) + prompt(0, 2) + "\n" + end_of_input(0, 2)},
                    // It gives the line, and says "Use" where a terminal's says "Digite".
                    PipedInputCase{"invalid_entry_leaves_the_prompts_line_and_the_next_message_follows",
                                   "7\nx\n",
                                   prompt(0, 1) + prompt(0, 2) + "\n" + invalid_in_file(2, 0, 2, "x") +
                                       end_of_input(1, 1)},
                    PipedInputCase{"read_failure_leaves_the_prompts_line", std::nullopt,
                                   prompt(0, 1) + "\n" + read_failure(reason_text::DIRECTORY)}),
    [](auto const& info) { return info.param.name; });

// A pipe's entry that comes only once the prompt is on the screen: the
// message about it still leaves the prompt's line first.
TEST_F(TerminalSession, PutsAMessageAboutLatePipedInputOnALineOfItsOwn)
{
    Launch launch = at_terminal();
    launch.standard_input = StandardInput::pipe;
    start(launch);
    expect_screen(prompt(0, 1));
    Pump pump;
    pump.feed(program_->input, "x\n");
    ASSERT_EQ(pump.run([&] { return pump.fed(); }), Pumped::done);
    EXPECT_EQ(rest_of_screen(), on_screen("\n" + invalid_in_file(1, 0, 1, "x") + end_of_input(0, 2)));
    EXPECT_EQ(exit_status(), 1);
}

// Errors redirected: their bytes are exactly the message, whatever the
// screen shows.
TEST_F(TerminalSession, WritesPlainMessagesWhenErrorsGoElsewhere)
{
    Launch launch = at_terminal();
    launch.standard_errors = StandardErrors::pipe;
    start(launch);
    expect_screen(prompt(0, 1));
    type("7 x 9\n");
    expect_screen("7 x 9\n" + prompt(0, 2) + prompt(0, 2));
    type("\x04");
    EXPECT_EQ(exit_status(), 1);
    EXPECT_EQ(read_stream(program_->errors), invalid_at_terminal(0, 2, "x") + DROPPED + end_of_input(0, 2));
}

// With the results going elsewhere, the screen holds only the echo and the
// messages: each message starts where the echo or the message before it
// left the cursor, on a line of its own and with no empty line above it.
// Enter's echo ends the typo's line; after a Ctrl-D that hands x over
// without a line end, the message leaves the echo's line first. Either way
// the prompt asked again is written once what was typed ahead is dropped,
// and only then is a Ctrl-D sure to be read: its message follows the first
// directly.
class TypoWithOutputElsewhere : public TerminalSession, public testing::WithParamInterface<std::string> {};

TEST_P(TypoWithOutputElsewhere, PlacesEachMessageByTheEcho)
{
    Launch launch = at_terminal();
    launch.standard_output = StandardOutput::pipe;
    start(launch);
    type(GetParam());
    expect_screen("x\n" + invalid_at_terminal(0, 1, "x"));
    std::string const prompts = prompt(0, 1) + prompt(0, 1);
    EXPECT_EQ(read_stream(program_->output, prompts.size()), prompts);
    type("\x04");
    expect_screen(end_of_input(0, 1));
    EXPECT_EQ(exit_status(), 1);
    EXPECT_EQ(read_stream(program_->output), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, TypoWithOutputElsewhere, testing::Values("x\n", "x\x04"),
                         [](auto const& info) { return info.param == "x\n" ? "enter" : "ctrl_d"; });

// Typed at once, 7, Ctrl-D and x Enter: the echo of all of it comes before
// the program reads any; the message about x stands under it, with no empty
// line between, though the prompt for it went to a pipe.
TEST_F(TerminalSession, PlacesAMessageUnderAnEchoTypedAhead)
{
    Launch launch = at_terminal();
    launch.standard_output = StandardOutput::pipe;
    start(launch);
    EXPECT_EQ(read_stream(program_->output, prompt(0, 1).size()), prompt(0, 1));
    type("7\x04x\n");
    expect_screen("7x\n" + invalid_at_terminal(0, 2, "x"));
}

// Standard output's reader goes away while a typo waits in what was typed:
// the write before the message fails, and that failure, not the typo, is
// told, once.
TEST_F(TerminalSession, TellsAFailedWriteBeforeAMessageOnce)
{
    Launch launch = at_terminal();
    launch.standard_output = StandardOutput::pipe;
    launch.ignore_broken_pipe = true;
    start(launch);
    EXPECT_EQ(read_stream(program_->output, prompt(0, 1).size()), prompt(0, 1));
    program_->output.reset();
    type("7 x\n");
    std::string const screen = rest_of_screen();
    EXPECT_EQ(screen, on_screen("7 x\n" + write_failure(reason_text::READER_GONE)));
    EXPECT_EQ(exit_status(), 1);
}

// Two hundred carriage returns typed at once at a raw terminal: each brings
// the prompt back, more of them than the output buffer holds between two
// waits for input.
class FullBuffer : public TerminalSession {
  protected:
    // Standard output on `output`, read up to the first prompt; then the
    // carriage returns typed.
    void start_on(StandardOutput output, bool reader_gone = false)
    {
        Launch launch = at_terminal(raw_terminal_settings(0, OPOST | ONLCR));
        launch.standard_output = output;
        launch.ignore_broken_pipe = reader_gone;
        start(launch);
        EXPECT_EQ(read_stream(program_->output, prompt(0, 1).size()), prompt(0, 1));
        if (reader_gone)
            program_->output.reset();
        type(std::string(200, '\r'));
    }

    static std::string prompts_brought_back()
    {
        std::string prompts;
        for (int count = 0; count < 200; ++count)
            prompts += prompt(0, 1);
        return prompts;
    }
};

// Every prompt is written whole, and Ctrl-D then ends the run.
TEST_F(FullBuffer, WritesEveryPromptWhole)
{
    start_on(StandardOutput::pipe);
    EXPECT_EQ(read_stream(program_->output, prompts_brought_back().size()), prompts_brought_back());
    type("\x04");
    EXPECT_EQ(exit_status(), 1);
    EXPECT_EQ(read_stream(program_->output), "");
}

// With standard output's reader gone, the write that empties the buffer
// fails, and the run ends there, with one message.
TEST_F(FullBuffer, EndsWhenItCannotBeWritten)
{
    start_on(StandardOutput::pipe, true);
    EXPECT_EQ(rest_of_screen(), on_screen(write_failure(reason_text::READER_GONE)));
    EXPECT_EQ(exit_status(), 1);
}

// On a pipe that someone made non-blocking, and that holds less than the
// prompts, the write waits, as a blocking one would, until the pipe is read,
// and every prompt arrives whole.
TEST_F(FullBuffer, WaitsForANonBlockingOutputToBeRead)
{
    start_on(StandardOutput::narrow_nonblocking_pipe);
    ASSERT_TRUE(program_->waits_in_poll()) << "the program never waited for its output to be read";
    EXPECT_EQ(read_stream(program_->output, prompts_brought_back().size()), prompts_brought_back());
    type("\x04");
    EXPECT_EQ(exit_status(), 1);
}

// The terminal hangs up while the program waits for the quiet after a typo:
// it ends of itself, with status 1.
TEST_F(TerminalSession, EndsWhenTheTerminalHangsUpAfterATypo)
{
    start();
    expect_screen(prompt(0, 1));
    type("x\n");
    expect_screen("x\n" + invalid_at_terminal(0, 1, "x"));
    program_->terminal.reset();
    EXPECT_EQ(program_->wait().exit_status, 1);
}

// The reader of the output goes away with SIGPIPE ignored, and a burst of
// typos is waiting at a raw terminal: the run ends at the first failed
// write, with one message, instead of asking again into a dead pipe.
TEST_F(TerminalSession, EndsAtTheFirstFailedWrite)
{
    Launch launch = at_terminal(RAW_WITH_ECHO);
    launch.standard_output = StandardOutput::pipe;
    launch.ignore_broken_pipe = true;
    start(launch);
    std::string const first_prompt = prompt(0, 1);
    EXPECT_EQ(read_stream(program_->output, first_prompt.size()), first_prompt);
    program_->output.reset();
    std::string burst;
    for (int line = 0; line < 400; ++line)
        burst += "x\n";
    type(burst);
    std::string const screen = rest_of_screen();
    EXPECT_EQ(exit_status(), 1);
    std::string const failure = on_screen(write_failure(reason_text::READER_GONE));
    std::size_t const first = screen.find(failure);
    ASSERT_NE(first, std::string::npos) << screen;
    EXPECT_EQ(screen.find(failure, first + 1), std::string::npos) << screen;
    EXPECT_TRUE(screen.ends_with(failure)) << screen;
}

// After a typo at student 0 p2 has been refused, the class is typed on from
// that grade.
Exchanges typed_on_from_the_typo()
{
    return Exchanges{typed("", prompt(0, 2))} + example_class_from(1);
}

// A paste that reaches the program in pieces some milliseconds apart, as
// over ssh or from a terminal that writes a paste in chunks: the pieces
// that arrive after the typo has been seen are dropped too, and the teacher
// types on from the grade that was refused.
class PasteInPieces : public TerminalSession, public testing::WithParamInterface<int> {};

TEST_P(PasteInPieces, NeverPutsAGradeOnTheWrongStudent)
{
    std::string const pasted = pasted_with_a_typo(20, 1, "x");
    start();
    expect_screen(prompt(0, 1));
    type(pasted.substr(0, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
    type(pasted.substr(10));
    screen_until(on_screen(invalid_at_terminal(0, 2, "x")));
    std::string const dropped = screen_until(on_screen(DROPPED));
    EXPECT_EQ(dropped.find("Aluno"), std::string::npos) << "a prompt came before the note: " << dropped;
    converse(typed_on_from_the_typo());
    EXPECT_EQ(exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Gaps, PasteInPieces, testing::Values(1, 5, 20, 100, 250),
                         [](auto const& info) { return std::to_string(info.param) + "_ms_apart"; });

// One write of some 16 KB: the terminal's queue fills, is emptied, and the
// writer goes on; none of it answers a prompt.
TEST_F(TerminalSession, DropsALongPasteWrittenAtOnce)
{
    start();
    expect_screen(prompt(0, 1));
    std::string paste = "7\nx\n";
    while (paste.size() < 16'000)
        paste += "5\n6\n";
    screen_until(on_screen(DROPPED), paste);
    converse(typed_on_from_the_typo());
    EXPECT_EQ(exit_status(), 0);
}

// Standard output on a terminal whose line feeds only move down, which
// hangs up after the first prompt, while the grades come from a pipe: the
// next write, of text that holds a line break, fails, and that is told.
TEST_F(TerminalSession, TellsAFailedWriteToATerminalOfLineFeedsOnly)
{
    termios settings = usual_terminal_settings();
    settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    Launch launch = at_terminal(settings);
    launch.standard_input = StandardInput::pipe;
    launch.standard_errors = StandardErrors::pipe;
    start(launch);
    expect_screen_bytes(prompt(0, 1));
    program_->terminal.reset();
    Pump pump;
    pump.feed(program_->input, "7 8\n");
    ASSERT_EQ(pump.run([&] { return pump.fed(); }), Pumped::done);
    EXPECT_EQ(read_stream(program_->errors), write_failure(reason_text::DEVICE));
    EXPECT_EQ(exit_status(), 1);
}

// Hundreds of blank lines typed at once at a terminal whose output is not
// processed: the prompt comes back for each, more of them than one write of
// line feeds made CR LF takes, and every row still starts at its start.
TEST_F(TerminalSession, WritesLongOutputToATerminalOfLineFeedsOnly)
{
    start(at_terminal(raw_terminal_settings(ECHO, 0)));
    expect_screen_bytes(prompt(0, 1));
    // All of it typed at once, and echoed before the prompts it brings.
    std::string const enters(300, '\r');
    std::string const screen = screen_until(prompt(0, 2), enters + "7\r");
    std::string prompts;
    for (int count = 0; count < 300; ++count)
        prompts += prompt(0, 1);
    // Compared whole, but shown in a line if it differs: it is long.
    EXPECT_TRUE(screen == enters + "7\r\r\n" + prompts)
        << screen.size() << " bytes, beginning " << testing::PrintToString(screen.substr(0, 400));
}

// A class from a pipe whose output, its line breaks made CR LF, runs past
// the kilobyte in which a terminal of line feeds only is written: the
// averages of 1e38 make the rows long, and a 1 for student 8 brings a line
// break onto the kilobyte's last byte, where its CR LF must go out whole.
TEST_F(TerminalSession, WritesALineBreakWholeAtTheEndOfAPieceOfOutput)
{
    termios settings = usual_terminal_settings();
    settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    Launch launch = at_terminal(settings);
    launch.standard_input = StandardInput::pipe;
    start(launch);
    std::string const huge = "99999996802856924650656260769173209088.000000";
    std::vector<std::string> grades;
    std::string output;
    for (int student = 0; student < 10; ++student) {
        std::string const grade = student == 8 ? "1" : "1e38";
        grades.insert(grades.end(), {grade, grade});
        output += student_output(student, student == 8 ? "1.000000" : huge);
    }
    output += "Aprovados=90.000000 , Reprovados=10.000000 \n";
    Pump pump;
    pump.feed(program_->input, grades_input(grades));
    ASSERT_EQ(pump.run([&] { return pump.fed(); }), Pumped::done);
    program_->input.reset();
    std::string const screen = rest_of_screen();
    EXPECT_EQ(screen, on_screen(output));
    EXPECT_EQ(exit_status(), 0);
}

// A whole class pasted at a terminal left in bracketed-paste mode, which
// wraps the paste in marks of its own: the marks are no part of any grade.
TEST_F(TerminalSession, TakesABracketedPasteAsThePasteAlone)
{
    start();
    expect_screen(prompt(0, 1));
    type("\x1b[200~" + example_input("\n", "\n") + "\x1b[201~");
    std::string const screen = rest_of_screen();
    EXPECT_TRUE(screen.ends_with(on_screen(example_class().report))) << screen;
    EXPECT_EQ(screen.find("Nota inválida"), std::string::npos) << screen;
    EXPECT_EQ(exit_status(), 0);
}

// A terminal in raw mode with MIN=0 returns from a read at once, or after
// TIME tenths of a second, when nothing has been typed: that is no end of
// input, and the program waits, asleep, for the grades.
class ReadsThatReturnEarly : public TerminalSession, public testing::WithParamInterface<int> {};

TEST_P(ReadsThatReturnEarly, AreWaitedOn)
{
    termios settings = usual_terminal_settings();
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = static_cast<cc_t>(GetParam());
    start(at_terminal(settings));
    expect_screen(prompt(0, 1));
    EXPECT_TRUE(program_->waits_in_poll()) << "the program never waited in poll(2)";
    type(example_input("\r", "\r"));
    ExampleClass const& example = example_class();
    // Nothing is echoed: the Enter typed moves the next prompt down a row.
    std::string const expected =
        on_screen("\n" + prompt(0, 2) + "Media= " + example.averages[0] + " \n\n" + prompt(1, 1));
    std::string const screen = rest_of_screen();
    EXPECT_EQ(screen.substr(0, expected.size()), expected);
    EXPECT_TRUE(screen.ends_with(on_screen(example.report))) << screen;
    EXPECT_EQ(exit_status(), 0);
}

// A hang-up while it waits there is the end of the input.
TEST_P(ReadsThatReturnEarly, EndWhenTheTerminalHangsUp)
{
    termios settings = usual_terminal_settings();
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = static_cast<cc_t>(GetParam());
    Launch launch = at_terminal(settings);
    launch.standard_errors = StandardErrors::pipe;
    start(launch);
    expect_screen(prompt(0, 1));
    EXPECT_TRUE(program_->waits_in_poll()) << "the program never waited in poll(2)";
    program_->terminal.reset();
    EXPECT_EQ(read_stream(program_->errors), end_of_input(0, 1));
    EXPECT_EQ(exit_status(), 1);
}

// A canonical terminal that a program left with MIN at 0 (stty -icanon min 0,
// then icanon alone) still reads Ctrl-D on a line of its own as the end of
// the input: only out of line mode does MIN 0 make a read return nothing
// before anything was typed.
TEST_F(TerminalSession, EndsTheInputAtCtrlDInLineModeWithMinZero)
{
    termios settings = usual_terminal_settings();
    settings.c_cc[VMIN] = 0;
    start(at_terminal(settings));
    expect_screen(prompt(0, 1));
    type("\x04");
    expect_screen("\n" + end_of_input(0, 1));
    EXPECT_EQ(exit_status(), 1);
}

// At a terminal in raw mode that hands over at least a byte, or in canonical
// mode, a hang-up makes the read fail, and the program tells it.
TEST_F(TerminalSession, TellsAHangUpAsAFailedRead)
{
    for (termios const& settings : {raw_terminal_settings(0, OPOST | ONLCR), usual_terminal_settings()}) {
        Launch launch = at_terminal(settings);
        launch.standard_errors = StandardErrors::pipe;
        start(launch);
        expect_screen(prompt(0, 1));
        // A hang-up that comes before the read finds the terminal hung up
        // already, and reads as the end of the input.
        ASSERT_TRUE(program_->waits_in_read()) << "the program never waited in read(2)";
        program_->terminal.reset();
        EXPECT_EQ(read_stream(program_->errors), read_failure(reason_text::DEVICE));
        EXPECT_EQ(exit_status(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(MinZero, ReadsThatReturnEarly, testing::Values(0, 5),
                         [](auto const& info) { return "time_" + std::to_string(info.param); });

// Each message, note and prompt starts a row, with no empty row above it:
// after x Enter, 7 and Ctrl-D typed at once; and at a terminal whose output
// is not processed, where a line feed alone would make a staircase.
TEST_F(TerminalSession, StartsEveryMessageOnARowOfItsOwn)
{
    start();
    expect_screen(prompt(0, 1));
    type("x\n7\x04");
    std::string const screen =
        screen_until(on_screen(DROPPED + prompt(0, 1))) + on_screen(DROPPED + prompt(0, 1));
    EXPECT_EQ(screen_rows(screen),
              (std::vector<std::string>{"x", "7", TYPO_LINE.substr(0, TYPO_LINE.size() - 1),
                                        DROPPED.substr(0, DROPPED.size() - 1), prompt(0, 1)}))
        << screen;
    type("\x04");
    EXPECT_EQ(exit_status(), 1);
}

// Output not processed, or processed without turning a line feed into CR
// LF, in raw mode, where Enter is a carriage return, and in canonical mode,
// where the terminal echoes Enter as a line feed that only moves the cursor
// down.
struct OutputModesCase {
    std::string name;
    bool canonical;
    tcflag_t output_modes;
};

void PrintTo(OutputModesCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class OutputNotProcessed : public TerminalSession, public testing::WithParamInterface<OutputModesCase> {};

TEST_P(OutputNotProcessed, StartsEveryRowAtItsStart)
{
    termios settings = raw_terminal_settings(ECHO, GetParam().output_modes);
    std::string enter = "\r";
    if (GetParam().canonical) {
        settings = usual_terminal_settings();
        settings.c_oflag =
            (settings.c_oflag & ~static_cast<tcflag_t>(OPOST | ONLCR)) | GetParam().output_modes;
        enter = "\n";
    }
    start(at_terminal(settings));
    expect_screen_bytes(prompt(0, 1));
    std::string screen = prompt(0, 1);
    for (auto const& [keys, next] : std::vector<std::pair<std::string, std::string>>{
             {"x" + enter, prompt(0, 1)}, {"7" + enter, prompt(0, 2)}, {"8" + enter, prompt(1, 1)}})
        screen += screen_until(next, keys) + next;
    EXPECT_EQ(screen_rows(screen),
              (std::vector<std::string>{prompt(0, 1) + "x", TYPO_LINE.substr(0, TYPO_LINE.size() - 1),
                                        prompt(0, 1) + "7", prompt(0, 2) + "8", "Media= 7.500000 ", "",
                                        prompt(1, 1)}))
        << screen;
}

INSTANTIATE_TEST_SUITE_P(Modes, OutputNotProcessed,
                         testing::Values(OutputModesCase{"raw", false, 0},
                                         OutputModesCase{"opost_off", false, ONLCR},
                                         OutputModesCase{"onlcr_off", false, OPOST},
                                         OutputModesCase{"canonical_opost_off", true, ONLCR},
                                         OutputModesCase{"canonical_onlcr_off", true, OPOST}),
                         [](auto const& info) { return info.param.name; });

} // namespace
