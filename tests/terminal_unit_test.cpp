// SPDX-License-Identifier: MIT
// The terminal part: where its echo leaves the cursor, mode by mode; where
// it ends lines and the input; and what is dropped after a typo there.

#include "console_fixture.hpp"
#include "terminal.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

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

// The white space a terminal hands over, byte by byte: where a line with
// nothing on it stops the reading, and where Ctrl-D in raw mode ends the
// input; CR LF is one line end.
struct SpaceCase {
    std::string name;
    bool canonical;
    bool after_an_entry; // the line so far has had an entry
    std::string bytes;
    std::size_t length;
    Terminal::SpaceEnd end;
};

void PrintTo(SpaceCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class TerminalSpace : public testing::TestWithParam<SpaceCase> {};

TEST_P(TerminalSpace, StopsAtBlankLinesAndRawCtrlD)
{
    SpaceCase const& expected = GetParam();
    simulated_streams = {};
    simulated_streams.input_is_terminal = true;
    simulated_streams.canonical = expected.canonical;
    DropBuffer dropped{};
    Terminal terminal{dropped};
    if (expected.after_an_entry)
        terminal.entry_taken();
    LineCounter lines;
    Terminal::Space const space = terminal.take_space(expected.bytes, lines);
    EXPECT_EQ(space.length, expected.length);
    EXPECT_EQ(space.end, expected.end);
}

using End = Terminal::SpaceEnd;

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalSpace,
    testing::Values(SpaceCase{"blanks_before_an_entry", true, true, " \t7", 2, End::entry_or_more},
                    SpaceCase{"the_line_end_of_an_entry", true, true, "\n7", 1, End::entry_or_more},
                    SpaceCase{"a_blank_line", true, false, " \n7", 2, End::blank_line},
                    SpaceCase{"all_white_space", true, true, " \n ", 3, End::entry_or_more},
                    SpaceCase{"cr_lf_after_an_entry", false, true, "\r\n7", 2, End::entry_or_more},
                    SpaceCase{"cr_cr_after_an_entry", false, true, "\r\r7", 2, End::blank_line},
                    SpaceCase{"raw_ctrl_d_at_a_line_start", false, true, "\r\x04", 1, End::end_of_input},
                    SpaceCase{"raw_ctrl_d_first_of_all", false, false, "\x04", 0, End::end_of_input},
                    SpaceCase{"raw_ctrl_d_after_a_space", false, true, "\r \x04", 2, End::entry_or_more},
                    SpaceCase{"canonical_ctrl_d_byte", true, true, "\n\x04", 1, End::entry_or_more}),
    [](auto const& info) { return info.param.name; });

// What the wait shows of what it drops, and where that leaves the cursor:
// an arrow key as the caret form that moves nothing, a line end as a line
// break, Ctrl-D as nothing; the note below starts a row of its own.
TEST_F(Reader, ShowsWhatItDropsSafely)
{
    struct Case {
        std::string typed;
        std::string shown;
        bool line_open;
    };
    for (Case const& expected : {Case{"55", "55", true}, Case{"55\n", "55\n", false},
                                 Case{"\x1b[A\x0c\t\x7f\n", "^[[A^L\t^?\n", false}, Case{"7\x04", "7", true},
                                 Case{"\r\n", "\n", false}}) {
        reset();
        at_terminal(false);
        simulated_streams.errors_is_terminal = true;
        std::string const typed = "x\r" + GAP + expected.typed;
        simulated_streams.input = typed;
        ASSERT_EQ(next().kind, Got::invalid);
        EXPECT_EQ(wait_after_typo(), expected.shown != "\n") << expected.typed;
        EXPECT_EQ(simulated_streams.shown, expected.shown) << expected.typed;
        // The note below it starts a row of its own.
        EXPECT_EQ(simulated_streams.errors.starts_with('\n'), expected.line_open) << expected.typed;
    }
}

// An entry typed in pieces in raw mode, read in two reads: the echo of the
// second piece comes after the prompt too, and its Enter leaves the cursor
// on a fresh line.
TEST_F(Reader, EchoesAnEntryTypedInPiecesAfterItsPrompt)
{
    at_terminal(false);
    simulated_streams.input = "1x\n";
    simulated_streams.read_sizes = {1};
    console().print("Aluno 0 Informe a nota p1:");
    EXPECT_EQ(entries(1), (std::vector{invalid("1x")}));
    EXPECT_FALSE(console().screen().line_open(true));
}

// After a typo in raw mode, a line end that was read before it ends an
// earlier line; the typo's own line ends later, and its rest is dropped.
TEST_F(Reader, DropsTheRestOfTheTyposLineOnlyAfterIt)
{
    at_terminal(false);
    std::string const typed = "7\rx " + std::string(1, PAUSE) + "yy\r" + std::string(1, PAUSE) + "8\r";
    simulated_streams.input = typed;
    EXPECT_EQ(entries(2), (std::vector{grade("7"), invalid("x")}));
    EXPECT_TRUE(wait_after_typo());
    EXPECT_EQ(entries(1), (std::vector{grade("8")}));
}

// Each typo tells of its own drop: a key dropped after one typo is not
// told again after the next.
TEST_F(Reader, TellsADroppedKeyOnlyAfterTheTypoItFollowed)
{
    at_terminal(true);
    std::string const typed = "x 1\n" + PAUSED + "y\n" + PAUSED + "7\n";
    simulated_streams.input = typed;
    ASSERT_EQ(next().kind, Got::invalid);
    EXPECT_TRUE(wait_after_typo());
    ASSERT_EQ(next().kind, Got::invalid);
    EXPECT_FALSE(wait_after_typo());
    EXPECT_EQ(entries(1), (std::vector{grade("7")}));
}

// Where the terminal refuses to hand over each key, it stays canonical, and
// a Ctrl-D typed on a line of its own after the typo reads as no bytes at
// all: it is dropped, and told, as any other key. The drop's buffer is a
// variable of its own, so that the sanitizers see any read outside it.
TEST(Terminal, DropsCtrlDWhereTheModesStayCanonical)
{
    simulated_streams = {};
    simulated_streams.input_is_terminal = true;
    simulated_streams.canonical = true;
    simulated_streams.echoes = true;
    simulated_streams.in_pieces = true;
    simulated_streams.refuses_key_by_key = true;
    std::string const typed = GAP + "\x04" + PAUSED + "7\n";
    simulated_streams.input = typed;
    DropBuffer dropped;
    Terminal terminal{dropped};
    LineCounter lines;
    terminal.start_wait("\n", lines);
    EXPECT_TRUE(terminal.finish_wait(lines));
    EXPECT_EQ(simulated_streams.key_by_key_taken, 0);
    EXPECT_EQ(lines.line_ends, 1);
    EXPECT_EQ(simulated_streams.input, "7\n");
}

// Two grades and a typo typed on one line, and a key after it: what standard
// output holds by then, the average and two prompts, goes out in one write,
// after the echo of that key and on a line of its own.
TEST_F(Reader, WritesWhatStandardOutputHoldsInOneWriteAfterTheDrop)
{
    at_terminal(true);
    simulated_streams.output_is_terminal = true;
    simulated_streams.errors_is_terminal = true;
    std::string const typed = PAUSED + "7 8 x\n9";
    simulated_streams.input = typed;
    console().print("Aluno 0 Informe a nota p1:");
    EXPECT_EQ(entries(1), (std::vector{grade("7")}));
    console().print("Aluno 0 Informe a nota p2:");
    EXPECT_EQ(entries(1), (std::vector{grade("8")}));
    console().print("Media= ", 7.5F, " \n\n");
    console().print("Aluno 1 Informe a nota p1:");
    ASSERT_EQ(next().kind, Got::invalid);
    EXPECT_TRUE(
        console().wait_after_typo([](Output& errors) { print_invalid_entry(errors, true, 1, 1, "x", 0); }));
    EXPECT_EQ(simulated_streams.output, "Aluno 0 Informe a nota p1:\nAluno 0 Informe a nota p2:"
                                        "Media= 7.500000 \n\nAluno 1 Informe a nota p1:");
}

// At a terminal a line end is LF, CR, or CR LF, however the reads split it;
// a line with nothing on it brings the prompt back.
struct TerminalLinesCase {
    std::string name;
    bool canonical;
    std::string typed;
    std::size_t largest_read;
    std::vector<Read> read;
};

void PrintTo(TerminalLinesCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class TerminalLines : public Reader, public testing::WithParamInterface<TerminalLinesCase> {};

TEST_P(TerminalLines, EndWhereTheTerminalEndsThem)
{
    TerminalLinesCase const& expected = GetParam();
    at_terminal(expected.canonical);
    simulated_streams.input = expected.typed;
    simulated_streams.largest_read = expected.largest_read;
    EXPECT_EQ(entries(static_cast<int>(expected.read.size())), expected.read);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalLines,
    testing::Values(
        TerminalLinesCase{
            "cr_lf_is_one_line_end", false, "7\r\n8\r\n", 0, {grade("7"), grade("8"), END_OF_INPUT}},
        TerminalLinesCase{"cr_lf_read_apart", false, "7\r\n8\r", 1, {grade("7"), grade("8"), END_OF_INPUT}},
        TerminalLinesCase{
            "carriage_returns_alone", false, "7\r\r8\r", 0, {grade("7"), BLANK_LINE, grade("8")}},
        TerminalLinesCase{
            "an_empty_cr_lf_line", false, "7\r\n\r\n8\r", 0, {grade("7"), BLANK_LINE, grade("8")}},
        TerminalLinesCase{"enter_alone", true, "\n \t\n7\n", 0, {BLANK_LINE, BLANK_LINE, grade("7")}},
        TerminalLinesCase{"two_grades_on_a_line", true, "7 8\n", 0, {grade("7"), grade("8"), END_OF_INPUT}},
        // A byte-order mark is looked for only where the input begins.
        TerminalLinesCase{"a_mark_after_ctrl_d_is_an_entry",
                          true,
                          std::string("7\x04") + PAUSE + "\xFE\xFF\n",
                          0,
                          {grade("7"), invalid("\xFE\xFF")}},
        // Ctrl-D after some characters hands them over: the entry ends there,
        // and what is typed next begins a line of its own.
        TerminalLinesCase{"ctrl_d_in_the_middle_of_a_line",
                          true,
                          std::string("7\x04") + PAUSE + "\n5\n",
                          0,
                          {grade("7"), BLANK_LINE, grade("5")}},
        // In raw mode Ctrl-D is a byte: at the start of a line it ends the
        // input, anywhere else it is typed.
        TerminalLinesCase{"raw_ctrl_d_at_the_start",
                          false,
                          "\x04"
                          "7\r",
                          0,
                          {END_OF_INPUT, END_OF_INPUT}},
        TerminalLinesCase{"raw_ctrl_d_after_a_line", false, "7\r\x04", 0, {grade("7"), END_OF_INPUT}},
        TerminalLinesCase{"raw_ctrl_d_after_a_space", false, "7 \x04\r", 0, {grade("7"), invalid("\x04")}},
        TerminalLinesCase{"raw_ctrl_d_after_blanks", false, " \x04\r", 0, {invalid("\x04")}},
        // A Ctrl-D left in the buffer by an earlier, longer read is no input.
        TerminalLinesCase{"raw_ctrl_d_only_in_what_was_read",
                          false,
                          "7 \x04\r" + std::string(1, PAUSE) + "8\r" + std::string(1, PAUSE) + "9\r",
                          0,
                          {grade("7"), invalid("\x04"), grade("8"), grade("9")}},
        TerminalLinesCase{"raw_empty_lines_around_a_grade",
                          false,
                          "\r" + std::string(1, PAUSE) + "7\n" + std::string(1, PAUSE) + "\r",
                          0,
                          {BLANK_LINE, grade("7"), BLANK_LINE}}),
    [](auto const& info) { return info.param.name; });

// After a typo at a terminal: the rest of its line, what was typed ahead and
// what arrives in pieces until the terminal is quiet are dropped; what is
// typed after the pause is read. Whether a key other than white space was
// dropped is told: line ends alone are no loss. A canonical terminal hands
// over each key meanwhile, and gets its modes back.
struct DiscardCase {
    std::string name;
    bool canonical;
    std::string typed;
    bool dropped_a_key;
    std::vector<Read> then;
};

void PrintTo(DiscardCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class AfterATypo : public Reader, public testing::WithParamInterface<DiscardCase> {};

TEST_P(AfterATypo, DropsWhatCameBeforeThePromptCameBack)
{
    DiscardCase const& expected = GetParam();
    at_terminal(expected.canonical);
    simulated_streams.input = expected.typed;
    Flat const typo = next();
    ASSERT_EQ(typo.kind, Got::invalid);
    EXPECT_EQ(wait_after_typo(), expected.dropped_a_key);
    EXPECT_FALSE(simulated_streams.key_by_key) << "the terminal's modes were not put back";
    EXPECT_EQ(simulated_streams.key_by_key_taken, 1);
    EXPECT_EQ(entries(static_cast<int>(expected.then.size())), expected.then);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, AfterATypo,
    testing::Values(
        DiscardCase{"a_lone_typo", true, "x\n" + PAUSED + "7\n", false, {grade("7")}},
        DiscardCase{"the_rest_of_its_line", true, "x 1 2\n" + PAUSED + "7\n", true, {grade("7")}},
        DiscardCase{"blanks_after_it_on_its_line", true, "x \t \n" + PAUSED + "7\n", false, {grade("7")}},
        // The last line of a paste with CR LF line ends, which the terminal
        // hands over as two line ends; Enter typed twice.
        DiscardCase{"the_end_of_a_cr_lf_paste", true, "x\n\n" + PAUSED + "7\n", false, {grade("7")}},
        DiscardCase{
            "enter_twice", true, "x\n" + GAP + "\n" + GAP + "\n" + PAUSED + "7\n", false, {grade("7")}},
        DiscardCase{"lines_typed_ahead", true, "x\n5\n6\n" + PAUSED + "7\n", true, {grade("7")}},
        DiscardCase{"a_paste_in_pieces",
                    true,
                    "x\n5\n" + GAP + "6\n" + GAP + "9." + GAP + "5\n" + PAUSED + "7\n",
                    true,
                    {grade("7")}},
        // A line begun in the wait is dropped through its end, however long
        // the pause inside it.
        DiscardCase{
            "a_line_not_ended_yet", true, "x\n5" + PAUSED + "7\n" + PAUSED + "8\n", true, {grade("8")}},
        DiscardCase{"a_line_begun_after_the_message",
                    true,
                    "x\n" + GAP + "7." + PAUSED + "5\n" + PAUSED + "8\n",
                    true,
                    {grade("8")}},
        DiscardCase{"a_line_ended_by_ctrl_d",
                    true,
                    "x\n" + GAP + "7." + PAUSED + "\x04" + PAUSED + "8\n",
                    true,
                    {grade("8")}},
        // In raw mode the rest of the line may come later; it is waited for.
        DiscardCase{"raw_rest_of_the_line_later",
                    false,
                    "x " + PAUSED + "yy" + PAUSED + "\r" + PAUSED + "7\r",
                    true,
                    {grade("7")}},
        DiscardCase{
            "raw_only_its_line_end_later", false, "x " + PAUSED + "\r" + PAUSED + "7\r", false, {grade("7")}},
        DiscardCase{"raw_a_long_line",
                    false,
                    "x 1 2 " + std::string(2 * INPUT_BUFFER_SIZE, 'y') + "\r" + PAUSED + "3\n",
                    true,
                    {grade("3")}},
        // The carriage return that ended the typo's line is remembered: the
        // line feed of its CR LF, however late, is no empty line.
        DiscardCase{"raw_cr_then_lf_later", false, "x\r" + PAUSED + "\n7\r", false, {grade("7")}},
        DiscardCase{"raw_cr_lf_all_apart",
                    false,
                    "x" + PAUSED + "\r" + PAUSED + "\n" + PAUSED + "7\r",
                    false,
                    {grade("7")}},
        DiscardCase{"raw_cr_lf_in_the_drop", false, "x\r" + GAP + "\n" + PAUSED + "7\r", false, {grade("7")}},
        DiscardCase{"raw_typed_ahead", false, "x\r5\r" + PAUSED + "7\r", true, {grade("7")}},
        // An empty line in the drop is dropped too.
        DiscardCase{
            "enter_alone_in_the_drop", true, "x\n" + GAP + "\n" + PAUSED + "7\n", false, {grade("7")}},
        // The drop remembers a carriage return at the end of its last piece.
        DiscardCase{"raw_cr_lf_split_after_the_drop",
                    false,
                    "x\r\n" + GAP + "5" + GAP + "\r" + PAUSED + "\n7\r",
                    true,
                    {grade("7")}},
        DiscardCase{"raw_cr_lf_together", false, "x\r\n" + PAUSED + "7\r", false, {grade("7")}},
        DiscardCase{
            "raw_a_piece_after_the_cr", false, "x\r" + GAP + "5\r" + PAUSED + "7\r", true, {grade("7")}},
        DiscardCase{"raw_input_ends_in_the_typos_line", false, "x yy", true, {END_OF_INPUT}},
        // Ctrl-D while the terminal should be quiet is typed ahead too.
        DiscardCase{"ctrl_d_before_the_prompt_came_back",
                    true,
                    "x\n" + GAP + "\x04" + PAUSED + "7\n",
                    true,
                    {grade("7")}},
        // The rest of the typo's line, however late, is the typo's.
        DiscardCase{"raw_rest_and_line_end_typed_late",
                    false,
                    "x " + PAUSED + "yy\r" + PAUSED + "8\r",
                    true,
                    {grade("8")}},
        DiscardCase{"enter_alone_after_a_typo",
                    true,
                    "x\n" + PAUSED + "\n" + PAUSED + "7\n",
                    false,
                    {BLANK_LINE, grade("7")}}),
    [](auto const& info) { return info.param.name; });

} // namespace
