// SPDX-License-Identifier: MIT
// The screen on simulated streams, as the bytes it writes show it: where a
// terminal's echo leaves the cursor, mode by mode, and so what the next
// prompt or message begins with; a print that does not fit; a failure told
// without a line break.

#include "reader_fixture.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string const PROMPT = "Aluno 0 Informe a nota p1:";
std::string const MESSAGE = "Nota inválida.\n";

void print_message(Output& errors)
{
    errors.print("Nota inválida.\n");
}

// A terminal with the given modes, showing standard output and standard
// error, at which `typed` is typed once the screen shows what was printed.
void type_at(os::InputTerminal const& modes, std::string const& typed)
{
    simulated_streams.input_is_terminal = true;
    simulated_streams.canonical = modes.canonical;
    simulated_streams.echoes = modes.echoes;
    simulated_streams.echoes_line_ends = modes.echoes_line_ends;
    simulated_streams.shows_controls = modes.shows_controls;
    simulated_streams.line_feeds_only = !modes.returns_carriage;
    simulated_streams.enter_is_line_feed = modes.enter_is_line_feed;
    simulated_streams.output_is_terminal = true;
    simulated_streams.errors_is_terminal = true;
    simulated_streams.in_pieces = true;
    static std::string input;
    input = PAUSED + typed;
    simulated_streams.input = input;
}

struct EchoCase {
    std::string name;
    os::InputTerminal terminal;
    std::string typed;
    // What a text written next begins with, to start a row of its own; none:
    // the screen is as it was.
    std::optional<std::string> line_start;
    // What the next prompt after a prompt begins with, where that differs:
    // an Enter that nothing showed leaves the cursor behind the prompt.
    std::optional<std::string> prompt_line_start = std::nullopt;
};

void PrintTo(EchoCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class Echo : public Reading, public testing::WithParamInterface<EchoCase> {};

// After a prompt, or after a line that ended, what was typed is read: a
// message then starts a row of its own, and so does the next prompt where
// the echo came after the output.
TEST_P(Echo, LeavesTheCursorWhereTheTerminalPutsIt)
{
    EchoCase const& expected = GetParam();
    // What was printed, then what was typed, read.
    auto const read_after = [&](std::string const& before) {
        reset();
        type_at(expected.terminal, expected.typed);
        screen().print(before);
        static_cast<void>(answer());
    };
    for (bool const prompt_open : {false, true}) {
        std::string const before = prompt_open ? PROMPT : "Media= 7.500000 \n\n";
        read_after(before);
        show_message(print_message);
        EXPECT_EQ(simulated_streams.errors, expected.line_start.value_or(prompt_open ? "\n" : "") + MESSAGE)
            << "after a prompt that " << (prompt_open ? "did not end" : "ended") << " its line";

        read_after(before);
        screen().print(PROMPT);
        EXPECT_EQ(screen().show_output(), 0);
        std::string const prompt_start = prompt_open && expected.prompt_line_start
                                             ? *expected.prompt_line_start
                                             : expected.line_start.value_or("");
        EXPECT_EQ(simulated_streams.output, before + prompt_start + PROMPT)
            << "after a prompt that " << (prompt_open ? "did not end" : "ended") << " its line";
    }
}

// terminal, canonical, echo, echonl, echoctl, returns the carriage, Enter is a line feed
os::InputTerminal const CANONICAL{true, true, true, false, true, true, true};
os::InputTerminal const CANONICAL_LINE_FEEDS_ONLY{true, true, true, false, true, false, true};
os::InputTerminal const CANONICAL_ECHO_NEWLINE_ONLY{true, true, false, true, true, true, true};
os::InputTerminal const CANONICAL_SILENT{true, true, false, false, true, true, true};
os::InputTerminal const RAW_CARETS{true, false, true, false, true, true, false};
os::InputTerminal const RAW_PLAIN{true, false, true, false, false, true, false};
os::InputTerminal const RAW_PLAIN_LINE_FEEDS_ONLY{true, false, true, false, false, false, false};
os::InputTerminal const RAW_SILENT{true, false, false, true, true, true, false};
os::InputTerminal const CANONICAL_PLAIN{true, true, true, false, false, true, true};
// stty -icanon: Enter is still a line feed, echoed as a line break.
os::InputTerminal const CBREAK{true, false, true, false, true, true, true};
os::InputTerminal const CBREAK_LINE_FEEDS_ONLY{true, false, true, false, true, false, true};

INSTANTIATE_TEST_SUITE_P(
    Modes, Echo,
    testing::Values(
        EchoCase{"canonical_line", CANONICAL, "7\n", ""},
        EchoCase{"canonical_ctrl_d_in_a_line", CANONICAL, "7\x04", "\n"},
        // Without output processing an echoed line feed only moves
        // the cursor down: a carriage return brings it back.
        EchoCase{"canonical_line_feeds_only", CANONICAL_LINE_FEEDS_ONLY, "7\n", "\r"},
        EchoCase{"only_enter_echoed", CANONICAL_ECHO_NEWLINE_ONLY, "7\n", ""},
        EchoCase{"only_enter_echoed_ctrl_d", CANONICAL_ECHO_NEWLINE_ONLY, "7\x04", std::nullopt, "\n"},
        EchoCase{"raw_line_feed_as_a_caret", RAW_CARETS, "7\n", "\n"},
        EchoCase{"raw_carriage_return_as_a_caret", RAW_CARETS, "7\r", "\n"},
        EchoCase{"raw_ctrl_d_as_a_caret", RAW_CARETS, "\x04", "\n"},
        EchoCase{"raw_line_feed", RAW_PLAIN, "7\n", ""},
        EchoCase{"raw_line_feed_only", RAW_PLAIN_LINE_FEEDS_ONLY, "7\n", "\r"},
        // A carriage return leaves the cursor over the text typed.
        EchoCase{"raw_carriage_return", RAW_PLAIN, "7\r", "\n"}, EchoCase{"raw_tab", RAW_PLAIN, "7\t", "\n"},
        // Other control characters, echoed as they are, move nothing:
        // the byte before them decides.
        EchoCase{"raw_ctrl_d_after_a_line", RAW_PLAIN, "7\n\x04", ""},
        EchoCase{"raw_ctrl_d_alone", RAW_PLAIN, "\x04", std::nullopt},
        EchoCase{"raw_space_after_a_line", RAW_PLAIN, "7\n ", "\n"},
        EchoCase{"raw_unit_separator_after_a_line", RAW_PLAIN, "7\n\x1f", ""},
        EchoCase{"raw_without_echo", RAW_SILENT, "7", std::nullopt},
        // Nothing echoed, Enter included: the cursor stays behind a prompt.
        EchoCase{"nothing_echoed", CANONICAL_SILENT, "7\n", std::nullopt, "\n"},
        EchoCase{"utf8_text", RAW_PLAIN, "\xc3\xa7", "\n"},
        EchoCase{"raw_delete_as_a_caret", RAW_CARETS, "\x7f", "\n"},
        EchoCase{"raw_delete_after_a_line", RAW_PLAIN, "7\n\x7f", ""},
        // ECHONL echoes nothing in raw mode.
        EchoCase{"only_enter_echoed_in_raw_mode", RAW_SILENT, "7\n", std::nullopt, "\n"},
        EchoCase{"canonical_carriage_return_as_a_caret", CANONICAL, "7\r\x04", "\n"},
        // What the last byte shows decides; before it, a line end.
        EchoCase{"canonical_line_then_a_control_character", CANONICAL_PLAIN, "7\n\x01\n", ""},
        EchoCase{"only_enter_echoed_then_unechoed_text", CANONICAL_ECHO_NEWLINE_ONLY, "7\n8\x04", ""},
        // Out of canonical mode, the line feed that Enter sends is echoed as
        // a line break, ECHOCTL or not.
        EchoCase{"cbreak_enter", CBREAK, "7\n", ""},
        EchoCase{"cbreak_enter_line_feeds_only", CBREAK_LINE_FEEDS_ONLY, "7\n", "\r"}),
    [](auto const& info) { return info.param.name; });

// Enter at a terminal that shows nothing of what is typed leaves the cursor
// behind the prompt: the next prompt starts a row of its own; a message after
// a prompt does anyway.
TEST_F(Reading, StartsARowAfterAnEnterThatNothingShowed)
{
    for (bool const canonical : {true, false}) {
        reset();
        type_at({true, canonical, false, false, false, true}, canonical ? "7\n" : "7\r");
        screen().print(PROMPT);
        ASSERT_EQ(next().kind, Got::grade);
        screen().print("Aluno 0 Informe a nota p2:");
        EXPECT_EQ(screen().show_output(), 0);
        EXPECT_EQ(simulated_streams.output, PROMPT + "\nAluno 0 Informe a nota p2:");
    }
}

// Enter unseen counts once: a grade ended by a space after the next prompt
// leaves the cursor behind it, and what follows goes on on its row.
TEST_F(Reading, ForgetsAnUnseenEnterOnceTheOutputHasMoved)
{
    type_at({true, false, false, false, false, true}, "7\r" + PAUSED + "8 ");
    screen().print(PROMPT);
    ASSERT_EQ(next().kind, Got::grade);
    screen().print("Aluno 0 Informe a nota p2:");
    ASSERT_EQ(next().kind, Got::grade);
    screen().print("Media= 7.500000 \n\n");
    EXPECT_EQ(screen().show_output(), 0);
    EXPECT_EQ(simulated_streams.output, PROMPT + "\nAluno 0 Informe a nota p2:Media= 7.500000 \n\n");
}

// Only the first read after a prompt takes what was typed ahead of it: a
// grade typed ahead in raw mode and ended after the prompt leaves the
// cursor where its end was echoed, behind the prompt's row.
TEST_F(Reading, TakesOnlyTheFirstReadAsTypedAhead)
{
    type_at(RAW_PLAIN, "");
    std::string const typed = "7" + PAUSED + "\r";
    simulated_streams.input = typed;
    screen().print(PROMPT);
    ASSERT_EQ(next().kind, Got::grade);
    screen().print("Aluno 0 Informe a nota p2:");
    EXPECT_EQ(screen().show_output(), 0);
    EXPECT_EQ(simulated_streams.output, PROMPT + "\nAluno 0 Informe a nota p2:");
}

// Typed ahead, an echo comes before the prompt written after it: on a
// screen that shows the prompt the cursor stands behind that; where the
// prompt went elsewhere, where the echo left it.
struct TypedAheadCase {
    std::string name;
    os::InputTerminal terminal;
    std::string typed;
    bool output_on_screen;
    std::string line_start; // of the message told after the read
};

void PrintTo(TypedAheadCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class TypedAhead : public Reading, public testing::WithParamInterface<TypedAheadCase> {};

TEST_P(TypedAhead, IsEchoedBeforeThePrompt)
{
    TypedAheadCase const& expected = GetParam();
    type_at(expected.terminal, "");
    simulated_streams.output_is_terminal = expected.output_on_screen;
    simulated_streams.input = expected.typed; // there before the prompt is
    screen().print(PROMPT);
    static_cast<void>(answer());
    show_message(print_message);
    EXPECT_EQ(simulated_streams.errors, expected.line_start + MESSAGE);
}

INSTANTIATE_TEST_SUITE_P(
    Screen, TypedAhead,
    testing::Values(TypedAheadCase{"cut_short_on_the_screen", CANONICAL, "7\x04", true, "\n"},
                    TypedAheadCase{"cut_short_elsewhere", CANONICAL, "7\x04", false, "\n"},
                    TypedAheadCase{"a_line_on_the_screen", CANONICAL, "x\n", true, "\n"},
                    TypedAheadCase{"a_line_elsewhere", CANONICAL, "x\n", false, ""},
                    TypedAheadCase{"raw_carets_elsewhere", RAW_CARETS, "y\n", false, "\n"}),
    [](auto const& info) { return info.param.name; });

// A message ends its row, whatever was on the screen before it.
TEST_F(Reading, StartsAfreshAfterAMessage)
{
    type_at(RAW_CARETS, "x\n");
    screen().print(PROMPT);
    static_cast<void>(answer());
    show_message(print_message);
    show_message(print_message);
    screen().print(PROMPT);
    EXPECT_EQ(screen().show_output(), 0);
    EXPECT_EQ(simulated_streams.errors, "\n" + MESSAGE + MESSAGE);
    EXPECT_EQ(simulated_streams.output, PROMPT + PROMPT);
}

// From a file or a pipe into one that standard error shares with standard
// output (2>&1), a message behind a prompt starts with a line break; into
// anything else it starts where it is.
TEST_F(Reading, BreaksTheLineOfAPromptOnlyInAFileItShares)
{
    for (bool const shared : {true, false}) {
        reset();
        simulated_streams.output_shares_errors = shared;
        screen().print(PROMPT);
        EXPECT_EQ(screen().show_output(), 0);
        show_message(print_message);
        EXPECT_EQ(simulated_streams.errors, (shared ? "\n" : "") + MESSAGE);
    }
}

// Where the echo left the cursor behind what was typed on the terminal
// that shows the output, the output starts on a line of its own, in the
// same write; elsewhere it does not.
TEST_F(Reading, StartsOnALineOfItsOwnBehindAnEcho)
{
    for (bool const on_terminal : {true, false}) {
        reset();
        type_at(RAW_CARETS, "7\r" + PAUSED + "8\r");
        simulated_streams.output_is_terminal = on_terminal;
        screen().print(PROMPT);
        ASSERT_EQ(next().kind, Got::grade);
        screen().print("Aluno 0 Informe a nota p2:");
        ASSERT_EQ(next().kind, Got::grade);
        EXPECT_EQ(simulated_streams.output,
                  PROMPT + (on_terminal ? "\n" : "") + "Aluno 0 Informe a nota p2:");
        show_message(print_message);
        EXPECT_EQ(simulated_streams.errors, "\n" + MESSAGE);
    }
}

// Standard output on a terminal that refuses the first prompt: nothing
// stands on the screen, so the message of the failure needs no line break.
TEST_F(Reading, TellsAFailedFirstWriteWithoutALineBreak)
{
    simulated_streams.output_is_terminal = true;
    simulated_streams.errors_is_terminal = true;
    simulated_streams.output_fails = true;
    simulated_streams.input = "7\n";
    screen().print(PROMPT);
    Flat const answer = next();
    ASSERT_EQ(answer.kind, Got::write_failed);
    screen().show_write_failure(answer.error);
    EXPECT_EQ(simulated_streams.errors, "Erro ao escrever a saída: o programa que lia a saída terminou\n");
}

// Standard output is written at a print only when the print might not fit:
// one that fills the buffer to its last byte stays in it, and what is
// buffered before one that does not goes out with the line break that the
// echo asks for, in one write.
TEST_F(Reading, WritesAtAPrintOnlyWhatWouldNotLeaveRoomForIt)
{
    type_at(RAW_CARETS, "7 ");
    screen().print(PROMPT);
    ASSERT_EQ(next().kind, Got::grade);
    std::string const most(OUTPUT_BUFFER_SIZE - 1 - 10, 'a');
    std::string const rest(10, 'b');
    screen().print(std::string_view{most});
    screen().print(std::string_view{rest});
    EXPECT_EQ(simulated_streams.output, PROMPT);
    screen().print(":");
    EXPECT_EQ(simulated_streams.output, PROMPT + "\n" + most + rest);
    EXPECT_EQ(screen().show_output(), 0);
    EXPECT_EQ(simulated_streams.output, PROMPT + "\n" + most + rest + ":");
}

// Whether the output ended its line is taken from the last byte written,
// whatever the buffer held before: a message after it starts a row of its
// own only behind an open one.
TEST_F(Reading, KnowsWhetherTheOutputEndedItsLine)
{
    for (std::string const& text :
         {PROMPT, std::string("Aprovados=\n"), std::string("a\n\n"), std::string(":")}) {
        reset();
        simulated_streams.output_is_terminal = true;
        simulated_streams.errors_is_terminal = true;
        screen().print(std::string_view{text});
        EXPECT_EQ(screen().show_output(), 0);
        show_message(print_message);
        EXPECT_EQ(simulated_streams.errors, (text.ends_with('\n') ? "" : "\n") + MESSAGE) << text;
    }
}

// At a raw terminal that hands over many empty lines in one read, the prompt
// comes back for each before anything is written: a full buffer is written
// as any other, the echo's line break in front.
TEST_F(Reading, WritesAFullBufferAsAnyOther)
{
    type_at(RAW_CARETS, "x" + PAUSED + std::string(400, '\r') + "7\r");
    for (Got kind = Got::blank_line; kind != Got::grade;) {
        screen().print(PROMPT);
        kind = next().kind;
        ASSERT_TRUE(kind == Got::blank_line || kind == Got::grade || kind == Got::invalid);
    }
    std::string const& output = simulated_streams.output;
    ASSERT_GT(output.size(), OUTPUT_BUFFER_SIZE / 2);
    std::string prompts;
    while (PROMPT.size() + 1 + prompts.size() < output.size())
        prompts += PROMPT;
    EXPECT_EQ(output, PROMPT + "\n" + prompts);
}

} // namespace
