// SPDX-License-Identifier: MIT
// The grades program at a keyboard: run on a pseudo-terminal, where the
// terminal echoes what is typed and turns each line break into \r\n, with
// some of its standard streams redirected as a shell would.

#include "example_class.hpp"
#include "message_texts.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string const DROPPED = dropped_input();

// Keys typed, and the bytes that the screen shows next.
struct Exchange {
    std::string keys;
    std::string screen;
};
using Exchanges = std::vector<Exchange>;

// At a terminal that shows each \n as \r\n.
Exchange typed(std::string keys, std::string const& screen)
{
    return {std::move(keys), on_screen(screen)};
}

Exchanges operator+(Exchanges first, Exchanges const& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The example class typed on from grade `place` (0 to 19), each grade at
// its prompt, to the report: what a teacher types after a refused grade.
Exchanges example_class_from(std::size_t place)
{
    ExampleClass const& example = example_class();
    Exchanges exchanges;
    for (; place < example.grades.size(); ++place) {
        std::string const& grade = example.grades[place];
        int const student = static_cast<int>(place / 2);
        std::string next = prompt(student, 2);
        if (place % 2 == 1)
            next = "Media= " + example.averages[place / 2] + " \n\n" +
                   (student < 9 ? prompt(student + 1, 1) : example.report);
        exchanges.push_back(typed(grade + "\n", grade + "\n" + next));
    }
    return exchanges;
}

// The first `count` grades of the example class pasted one to a line, with
// the one at `place` mistyped as `typo`.
std::string pasted_with_a_typo(std::size_t count, std::size_t place, std::string const& typo)
{
    std::vector<std::string> grades = example_grades_with(place, typo);
    grades.resize(count);
    return grades_input(grades);
}

// A run at the terminal from its first prompt: the keys typed, one
// exchange at a time, each once the screen has shown what the last brought.
struct Conversation {
    std::string name;
    std::optional<termios> settings; // none: a new terminal's
    Exchanges exchanges;
    int exit_status = -2; // -2: the run goes on
};

void PrintTo(Conversation const& conversation, std::ostream* out)
{
    *out << conversation.name;
}

class TerminalSession : public testing::Test {
  protected:
    void start(Launch const& launch = at_terminal()) { program_.emplace(launch); }

    // Reads what comes on `stream` into `into`, typing `keys` meanwhile,
    // until `done` holds; fails if the stream closes or stays silent first.
    bool read_until(Descriptor& stream, std::string& into, std::function<bool()> const& done,
                    std::string const& awaited, std::string const& keys = "")
    {
        Pump pump;
        if (!keys.empty())
            pump.feed(program_->terminal, keys, {}, true);
        Pumped const end = pump.collect(stream, into).run([&] { return pump.fed() && done(); });
        if (end != Pumped::done)
            ADD_FAILURE() << (end == Pumped::closed ? "closed" : "silent")
                          << " while waiting for: " << awaited << "\nseen: " << into;
        return end == Pumped::done;
    }

    // Reads the screen until `wanted` has come, as it is, with no line
    // break translated; fails as soon as anything else shows up, or if
    // nothing more comes.
    void expect_screen_bytes(std::string const& wanted)
    {
        if (HasFailure())
            return; // one mismatch is enough; the rest would only repeat it
        auto const settled = [&] {
            std::size_t const compared = std::min(unread_.size(), wanted.size());
            return compared == wanted.size() || unread_.compare(0, compared, wanted, 0, compared) != 0;
        };
        if (!read_until(program_->terminal, unread_, settled, wanted))
            return;
        EXPECT_EQ(unread_.substr(0, wanted.size()), wanted);
        unread_.erase(0, wanted.size());
    }

    // The same, with each \n as the terminal shows it.
    void expect_screen(std::string const& expected) { expect_screen_bytes(on_screen(expected)); }

    // Reads the screen, typing `keys` meanwhile, until `wanted` has come,
    // whatever comes before it, which is returned; fails if it does not come.
    std::string screen_until(std::string const& wanted, std::string const& keys = "")
    {
        std::size_t found = std::string::npos;
        if (HasFailure() ||
            !read_until(
                program_->terminal, unread_,
                [&] { return (found = unread_.find(wanted)) != std::string::npos; }, wanted, keys))
            return {};
        std::string before = unread_.substr(0, found);
        unread_.erase(0, found + wanted.size());
        return before;
    }

    // What comes on a redirected stream: at least `wanted` bytes, or by
    // default everything, once the program has closed it.
    std::string read_stream(Descriptor& stream, std::size_t wanted = std::string::npos)
    {
        std::string text;
        if (wanted == std::string::npos) {
            if (Pump().collect(stream, text).run() == Pumped::silent)
                ADD_FAILURE() << "the stream stayed open; seen: " << text;
        } else {
            read_until(
                stream, text, [&] { return text.size() >= wanted; }, std::to_string(wanted) + " bytes");
        }
        return text;
    }

    void type(std::string const& keys)
    {
        if (HasFailure())
            return;
        Pump pump;
        pump.feed(program_->terminal, keys, {}, true);
        EXPECT_EQ(pump.run([&] { return pump.fed(); }), Pumped::done) << "could not type: " << keys;
    }

    // The screen to the end of the run.
    std::string rest_of_screen()
    {
        std::string screen = std::move(unread_);
        unread_.clear();
        if (Pump().collect(program_->terminal, screen).run() == Pumped::silent)
            ADD_FAILURE() << "the program neither wrote nor ended; seen: " << screen;
        return screen;
    }

    // The program's exit status, or -1 when a signal ended it.
    int exit_status()
    {
        if (HasFailure())
            program_->end(); // it may be waiting for what the test never typed
        return program_->wait().exit_status;
    }

    // Types each exchange's keys and expects what it brings.
    void converse(Exchanges const& exchanges)
    {
        for (Exchange const& exchange : exchanges) {
            if (!exchange.keys.empty())
                type(exchange.keys);
            expect_screen_bytes(exchange.screen);
        }
    }

    void hold(Conversation const& conversation)
    {
        start(at_terminal(conversation.settings));
        converse(conversation.exchanges);
        if (conversation.exit_status != -2) {
            EXPECT_EQ(exit_status(), conversation.exit_status);
        }
    }

    std::optional<Program> program_;
    std::string unread_;
};

class TypedAtTheTerminal : public TerminalSession, public testing::WithParamInterface<Conversation> {};

TEST_P(TypedAtTheTerminal, ShowsWhatEachKeyBrings)
{
    hold(GetParam());
}

termios const RAW_WITH_ECHO = raw_terminal_settings(ECHO, OPOST | ONLCR);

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

// The wait after a typo: until the terminal has been quiet, every key that
// comes is dropped, whether or not Enter ended its line, and the terminal's
// own modes come back however the wait ends.
// A canonical terminal that echoes nothing.
termios const WITHOUT_ECHO = [] {
    termios settings = usual_terminal_settings();
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    return settings;
}();

class WaitAfterATypo : public TerminalSession {
  protected:
    // Types a typo at a new terminal and waits for its message; with a
    // controlling terminal, as a person's is.
    void start_with_a_typo(bool controlling = false)
    {
        Launch launch = at_terminal();
        launch.controlling_terminal = controlling;
        start(launch);
        original_ = modes();
        expect_screen(prompt(0, 1));
        type("x\n");
        expect_screen("x\n" + TYPO);
    }

    [[nodiscard]] termios modes() const
    {
        termios settings{};
        if (::tcgetattr(program_->terminal.get(), &settings) != 0)
            ADD_FAILURE() << "tcgetattr: " << std::strerror(errno);
        return settings;
    }

    // Waits until the terminal has the wait's modes, or its own again; says
    // what it saw when it never does.
    testing::AssertionResult modes_become(bool waits)
    {
        termios seen{};
        for (int round = 0; round < 6000; ++round) {
            seen = modes();
            if (((seen.c_lflag & ICANON) == 0) == waits)
                return testing::AssertionSuccess();
            pollfd none{-1, 0, 0};
            ::poll(&none, 1, 10);
        }
        return testing::AssertionFailure() << "the terminal never took " << (waits ? "the wait's" : "its own")
                                           << " modes; local modes seen: " << std::hex << seen.c_lflag;
    }

    // Whether the terminal has exactly the modes it had before the run.
    testing::AssertionResult has_its_own_modes() const
    {
        termios const now = modes();
        if (now.c_iflag == original_.c_iflag && now.c_oflag == original_.c_oflag &&
            now.c_lflag == original_.c_lflag && now.c_cc[VMIN] == original_.c_cc[VMIN] &&
            now.c_cc[VTIME] == original_.c_cc[VTIME])
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << std::hex << "local modes " << now.c_lflag << " instead of " << original_.c_lflag << ", MIN "
               << int{now.c_cc[VMIN]} << " instead of " << int{original_.c_cc[VMIN]};
    }

    static std::string const TYPO;
    termios original_{};
};

std::string const WaitAfterATypo::TYPO = invalid_at_terminal(0, 1, "x");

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

// However a signal ends the run during the wait, the terminal is left in its
// own modes, and the run ends by that signal.
struct EndingInTheWait {
    std::string name;
    std::string keys; // typed to send the signal, or nothing
    int signal;       // sent by the test where no key sends it
};

void PrintTo(EndingInTheWait const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class EndedInTheWait : public WaitAfterATypo, public testing::WithParamInterface<EndingInTheWait> {};

TEST_P(EndedInTheWait, LeavesTheTerminalInItsOwnModes)
{
    start_with_a_typo(true);
    ASSERT_TRUE(modes_become(true));
    // A key keeps the wait going while the signal comes.
    type("1");
    if (GetParam().keys.empty())
        ::kill(program_->id(), GetParam().signal);
    else
        type(GetParam().keys);
    Ending const ending = program_->wait();
    EXPECT_EQ(ending.signal, GetParam().signal) << "exit status " << ending.exit_status;
    EXPECT_TRUE(has_its_own_modes());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedInTheWait,
                         testing::Values(EndingInTheWait{"ctrl_c", "\x03", SIGINT},
                                         EndingInTheWait{"ctrl_backslash", "\x1c", SIGQUIT},
                                         EndingInTheWait{"sigterm", "", SIGTERM},
                                         EndingInTheWait{"sighup", "", SIGHUP}),
                         [](auto const& info) { return info.param.name; });

// Ctrl-Z during the wait, under a shell with job control: the shell gets the
// terminal back in its own modes; fg brings the wait back, in its modes, as
// often as it is stopped; and once the wait is over, a stop at a prompt
// comes back to the terminal's own modes. Under dash, which leaves the
// terminal's modes to the job (bash puts back those it saw at fg).
TEST_F(WaitAfterATypo, StopsAndGoesOnWithCtrlZ)
{
    Launch launch = at_terminal();
    launch.controlling_terminal = true;
    launch.shell = "dash";
    std::string const stopped_then_fg = "echo \"[stopped $?]\"; read -r answer; fg >/dev/null; ";
    launch.shell_script =
        "set -m; \"$@\"; " + stopped_then_fg + stopped_then_fg + stopped_then_fg + "echo \"[ended $?]\"";
    start(launch);
    original_ = modes();
    expect_screen(prompt(0, 1));
    type("x\n");
    expect_screen("x\n" + TYPO);
    for (int stop = 0; stop < 2; ++stop) {
        ASSERT_TRUE(modes_become(true)) << "stop " << stop;
        type("\x1a");
        screen_until("[stopped 148]");
        EXPECT_TRUE(has_its_own_modes()) << "stop " << stop;
        type("\n");
    }
    ASSERT_TRUE(modes_become(true));
    // Still the wait: a key is dropped, and told.
    type("5\n");
    screen_until(on_screen(DROPPED + prompt(0, 1)));
    Exchanges const rest = example_class_from(0);
    converse({rest.front()});
    type("\x1a");
    screen_until("[stopped 148]");
    // What the shell shows of fg comes before the echo.
    screen_until(rest[1].screen, "\n" + rest[1].keys);
    EXPECT_TRUE(has_its_own_modes());
    converse({rest.begin() + 2, rest.end()});
    screen_until("[ended 0]");
    EXPECT_TRUE(has_its_own_modes());
    EXPECT_EQ(exit_status(), 0);
}

// Ctrl-Z during the wait, then bg: the wait goes on in the background
// without touching the terminal, which has its own modes already, and the
// run stops again when it comes to read; fg brings it back to the terminal,
// and the class typed then ends with the right report.
TEST_F(WaitAfterATypo, GoesOnInTheBackgroundAndBack)
{
    // qemu-user takes the stop for reading in the background (SIGTTIN) for
    // its guest and stops itself; under load it sometimes stops the run a
    // second time after fg (2 runs in 36 on s390x, none in 48 natively).
    if (emulated())
        GTEST_SKIP() << "a stop for reading in the background is the emulator's own under qemu-user";
    Launch launch = at_terminal();
    launch.controlling_terminal = true;
    launch.shell_script = "set -m; \"$@\"; echo \"[stopped $?]\"; bg %1 >/dev/null; read -r answer; "
                          "fg %1 >/dev/null; echo \"[ended $?]\"";
    start(launch);
    original_ = modes();
    expect_screen(prompt(0, 1));
    type("x\n");
    expect_screen("x\n" + TYPO);
    ASSERT_TRUE(modes_become(true));
    type("\x1a");
    screen_until("[stopped 148]");
    // Written from the background once the wait is over.
    screen_until(prompt(0, 1));
    EXPECT_TRUE(has_its_own_modes());
    // For the shell's read; then fg.
    type("\n");
    Exchanges const rest = example_class_from(0);
    screen_until(rest.front().screen, rest.front().keys);
    converse({rest.begin() + 1, rest.end()});
    screen_until("[ended 0]");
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
    start(launch);
    expect_screen(prompt(0, 1));
    type("x\n");
    expect_screen("x\n" + TYPO);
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

// A stop that no handler sees (SIGSTOP), which the shell ends with its own
// modes put back: on SIGCONT the wait takes its modes again, after a Ctrl-Z
// and fg before it too.
TEST_F(WaitAfterATypo, TakesItsModesAgainWhenContinued)
{
    Launch launch = at_terminal();
    launch.controlling_terminal = true;
    launch.shell = "dash";
    std::string const stopped_then_fg = "echo \"[stopped $?]\"; read -r answer; fg >/dev/null; ";
    launch.shell_script = "set -m; \"$@\"; " + stopped_then_fg + stopped_then_fg + "echo \"[ended $?]\"";
    start(launch);
    original_ = modes();
    expect_screen(prompt(0, 1));
    type("x\n");
    expect_screen("x\n" + TYPO);
    ASSERT_TRUE(modes_become(true));
    type("\x1a");
    screen_until("[stopped 148]");
    type("\n");
    ASSERT_TRUE(modes_become(true));
    pid_t const job = ::tcgetpgrp(program_->terminal.get());
    ASSERT_GT(job, 0);
    ASSERT_EQ(::kill(-job, SIGSTOP), 0);
    screen_until("[stopped " + std::to_string(128 + SIGSTOP) + "]");
    ASSERT_EQ(::tcsetattr(program_->terminal.get(), TCSANOW, &original_), 0);
    type("\n");
    ASSERT_TRUE(modes_become(true));
    type("5\n");
    screen_until(on_screen("5\n" + DROPPED + prompt(0, 1)));
}

// Ctrl-Z during the wait, then kill %1 from the shell, which sends SIGTERM
// and SIGCONT to the stopped run: it ends at once, from the background,
// without touching the terminal, which has its own modes already.
TEST_F(WaitAfterATypo, EndsWhenKilledWhileStopped)
{
    Launch launch = at_terminal();
    launch.controlling_terminal = true;
    // The shell sees the stopped run go on, then end; a run stopped again
    // (by SIGTTOU, setting modes from the background) never leaves the
    // shell's list as stopped or running.
    launch.shell_script =
        "export LC_ALL=C; set -m; \"$@\"; echo \"[stopped $?]\"; kill %1; "
        "while case $(jobs %1 2>&1) in *Stopped* | *Running*) ;; *) false ;; esac do sleep 0.01; done; "
        "echo \"[ended]\"";
    start(launch);
    original_ = modes();
    expect_screen(prompt(0, 1));
    type("x\n");
    expect_screen("x\n" + TYPO);
    ASSERT_TRUE(modes_become(true));
    type("\x1a");
    screen_until("[stopped 148]");
    screen_until("[ended]");
    EXPECT_TRUE(has_its_own_modes());
}

// Where a line feed only moves the cursor down (stty -onlcr), the wait's
// own echo of a line end goes out as CR LF, as everything else the program
// writes there does: the note below it starts at the left.
TEST_F(WaitAfterATypo, EchoesALineEndAsCrLfWhereLineFeedsOnlyMoveDown)
{
    termios settings = usual_terminal_settings();
    settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    start(at_terminal(settings));
    expect_screen_bytes(prompt(0, 1));
    type("x\n");
    screen_until(on_screen(typed_number_advice() + "\n"));
    ASSERT_TRUE(modes_become(true));
    type("55\n");
    EXPECT_EQ(screen_until(dropped_input().substr(0, 20)), "55\r\n");
}

// A long paste in the wait where line feeds only move the cursor down: the
// wait shows every line of it, each ended by CR LF, however its line ends
// fall on the pieces in which the echo is converted and written.
TEST_F(WaitAfterATypo, EchoesALongPasteAsCrLfWhereLineFeedsOnlyMoveDown)
{
    termios settings = usual_terminal_settings();
    settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    start(at_terminal(settings));
    expect_screen_bytes(prompt(0, 1));
    type("x\n");
    screen_until(on_screen(typed_number_advice() + "\n"));
    ASSERT_TRUE(modes_become(true));
    std::string paste;
    std::string shown;
    for (int line = 0; line < 1000; ++line) {
        paste += "7\n";
        shown += "7\r\n";
    }
    type(paste);
    EXPECT_EQ(screen_until(dropped_input().substr(0, 20)), shown);
    screen_until(prompt(0, 1));
    type("\x04");
    EXPECT_EQ(exit_status(), 1);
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

// A run started with Ctrl-C ignored, and ended by SIGTERM in the wait: the
// signals after the ignored one still put the terminal's modes back.
TEST_F(WaitAfterATypo, PutsItsModesBackAfterAnIgnoredSignalToo)
{
    Launch launch = at_terminal();
    launch.shell_script = "trap '' INT; exec \"$@\"";
    start(launch);
    original_ = modes();
    expect_screen(prompt(0, 1));
    type("x\n");
    expect_screen("x\n" + TYPO);
    ASSERT_TRUE(modes_become(true));
    type("1");
    ::kill(program_->id(), SIGTERM);
    Ending const ending = program_->wait();
    EXPECT_EQ(ending.signal, SIGTERM) << "exit status " << ending.exit_status;
    EXPECT_TRUE(has_its_own_modes());
}

// A run started with Ctrl-C ignored, as under nohup or a script's trap: the
// wait does not make it count.
TEST_F(WaitAfterATypo, LeavesAnIgnoredSignalIgnored)
{
    Launch launch = at_terminal();
    launch.controlling_terminal = true;
    launch.shell_script = "trap '' INT; \"$@\"; echo \"[ended $?]\"";
    start(launch);
    original_ = modes();
    expect_screen(prompt(0, 1));
    type("x\n");
    expect_screen("x\n" + TYPO);
    ASSERT_TRUE(modes_become(true));
    type("\x03");
    ASSERT_TRUE(modes_become(false));
    screen_until(on_screen(prompt(0, 1)));
    converse(example_class_from(0));
    screen_until("[ended 0]");
    EXPECT_TRUE(has_its_own_modes());
}

// The same at a raw terminal that echoes nothing, where the wait has no
// modes of its own to take and leaves the terminal's alone, ECHOCTL
// included: the signal stays ignored after it too.
TEST_F(WaitAfterATypo, LeavesAnIgnoredSignalIgnoredWhereItKeepsTheModes)
{
    Launch launch = at_terminal(raw_terminal_settings(ECHOCTL, OPOST | ONLCR));
    launch.shell_script = "trap '' INT; exec \"$@\"";
    start(launch);
    original_ = modes();
    expect_screen(prompt(0, 1));
    type("x\r");
    screen_until(typed_number_advice());
    EXPECT_TRUE(has_its_own_modes()) << "in the wait";
    screen_until(prompt(0, 1));
    ::kill(program_->id(), SIGINT);
    type(example_input("\r", "\r"));
    EXPECT_TRUE(rest_of_screen().ends_with(on_screen(example_class().report)))
        << "the run did not end its class";
    EXPECT_EQ(exit_status(), 0);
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

std::string const TYPO_LINE = invalid_at_terminal(0, 1, "x");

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

// The rows a screen shows for bytes written to it as they are: a carriage
// return goes back to the row's start, a line feed down one row and no more;
// a character is written where the cursor stands.
std::vector<std::string> screen_rows(std::string const& bytes)
{
    std::vector<std::string> rows(1);
    std::size_t column = 0;
    for (char const byte : bytes) {
        if (byte == '\r') {
            column = 0;
        } else if (byte == '\n') {
            rows.emplace_back();
        } else {
            std::string& row = rows.back();
            if (row.size() < column)
                row.resize(column, ' ');
            row.replace(column, 1, 1, byte);
            ++column;
        }
    }
    return rows;
}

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
