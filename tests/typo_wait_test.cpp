// SPDX-License-Identifier: MIT
// The wait after a typo at a terminal, on simulated streams: what it drops,
// what it shows of it, whether it tells of a key dropped, and that the
// terminal gets its modes back.

#include "reader_fixture.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What the wait shows of what it drops, and where that leaves the cursor:
// an arrow key as the caret form that moves nothing, a line end as a line
// break, Ctrl-D as nothing; the note below starts a row of its own.
TEST_F(Reading, ShowsWhatItDropsSafely)
{
    struct Case {
        std::string typed;
        std::string shown;
        bool line_open;
    };
    // Each key of a long paste of control characters takes two bytes to
    // show.
    std::string carets;
    for (int key = 0; key < 4000; ++key)
        carets += "^A";
    for (Case const& expected :
         {Case{"55", "55", true}, Case{"55\n", "55\n", false},
          Case{"\x1b[A\x0c\t\x7f\n", "^[[A^L\t^?\n", false}, Case{"7\x04", "7", true},
          Case{"\r\n", "\n", false}, Case{std::string(4000, '\x01') + "\n", carets + "\n", false}}) {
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

// A typo typed ahead of its prompt was echoed before it, so what the wait
// shows afterwards is what the screen holds last: the note starts a row
// below it all the same.
TEST_F(Reading, StartsTheNoteBelowWhatItDropsAfterATypoTypedAhead)
{
    at_terminal(false);
    simulated_streams.output_is_terminal = true;
    simulated_streams.errors_is_terminal = true;
    std::string const typed = "x\r" + GAP + "7\x04";
    simulated_streams.input = typed;
    screen().print("Aluno 0 Informe a nota p1:");
    ASSERT_EQ(next().kind, Got::invalid);
    EXPECT_TRUE(wait_after_typo());
    EXPECT_EQ(simulated_streams.shown, "7");
    EXPECT_EQ(simulated_streams.errors, "\n" + dropped_input());
}

// At a console that echoes a key only once it is read, as a Windows console
// does, what was typed ahead with a typo has not been shown: the wait shows
// it, Enter as a line break, and the note starts right below it.
TEST_F(Reading, ShowsWhatWasTypedAheadWhereNothingEchoedItYet)
{
    at_terminal(true);
    simulated_streams.reads_whole_lines = false;
    simulated_streams.echoes_ahead = false;
    simulated_streams.output_is_terminal = true;
    simulated_streams.errors_is_terminal = true;
    std::string const typed = "x\r\n12345\r" + PAUSED + "7\r\n";
    simulated_streams.input = typed;
    screen().print("Aluno 0 Informe a nota p1:");
    ASSERT_EQ(next().kind, Got::invalid);
    EXPECT_TRUE(wait_after_typo());
    EXPECT_EQ(simulated_streams.shown, "12345\n");
    EXPECT_EQ(simulated_streams.errors, dropped_input());
    EXPECT_EQ(entries(1), (std::vector{grade("7")}));
}

// A key that comes just as the wait has seen the terminal quiet, before the
// terminal has its own modes again, is neither lost nor split from its
// line: it is shown and dropped with the rest of its line, and the quiet is
// waited for again. A canonical terminal hands it over at once.
TEST_F(Reading, DropsAKeyThatComesAsTheQuietEndsWithItsLine)
{
    for (bool const canonical : {true, false}) {
        reset();
        at_terminal(canonical);
        std::string const enter = canonical ? "\n" : "\r";
        std::string const typed =
            "x" + enter + std::string(1, AS_QUIET_ENDS) + "7" + PAUSED + "5" + enter + PAUSED + "8" + enter;
        simulated_streams.input = typed;
        ASSERT_EQ(next().kind, Got::invalid);
        EXPECT_TRUE(wait_after_typo());
        EXPECT_EQ(simulated_streams.shown, "75\n");
        // Taken again for the rest of the line, and put back.
        EXPECT_EQ(simulated_streams.key_by_key_taken, 2);
        EXPECT_FALSE(simulated_streams.key_by_key) << "the terminal's modes were not put back";
        EXPECT_EQ(entries(1), (std::vector{grade("8")})) << (canonical ? "canonical" : "raw");
    }
}

// Where the terminal would have shown only Enter (stty -echo echonl), the
// wait shows only line ends; where it would have shown nothing (echonl out
// of line mode shows nothing either), nothing.
TEST_F(Reading, ShowsOnlyWhatTheTerminalWouldHaveShown)
{
    for (bool const canonical : {true, false}) {
        reset();
        at_terminal(canonical);
        simulated_streams.echoes = false;
        simulated_streams.echoes_line_ends = true;
        std::string const typed = (canonical ? "x\n" : "x\r") + GAP + "55\n";
        simulated_streams.input = typed;
        ASSERT_EQ(next().kind, Got::invalid);
        EXPECT_TRUE(wait_after_typo());
        EXPECT_EQ(simulated_streams.shown, canonical ? "\n" : "");
    }
}

// After a typo in raw mode, a line end that was read before it ends an
// earlier line; the typo's own line ends later, and its rest is dropped.
TEST_F(Reading, DropsTheRestOfTheTyposLineOnlyAfterIt)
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
TEST_F(Reading, TellsADroppedKeyOnlyAfterTheTypoItFollowed)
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

// At a terminal that the wait cannot write on, the terminal echoes what is
// dropped itself, out of line mode, where Ctrl-D is a byte that it echoes
// as it is: the note still starts a row of its own behind that echo.
TEST_F(Reading, LeavesTheEchoToATerminalItCannotWrite)
{
    at_terminal(true);
    simulated_streams.terminal_read_only = true;
    simulated_streams.output_is_terminal = true;
    simulated_streams.errors_is_terminal = true;
    std::string const typed = "x\n" + GAP + "5\x04" + PAUSED + "7\n";
    simulated_streams.input = typed;
    ASSERT_EQ(next().kind, Got::invalid);
    EXPECT_TRUE(wait_after_typo());
    EXPECT_EQ(simulated_streams.shown, "");
    EXPECT_EQ(simulated_streams.errors, "\n" + dropped_input());
    EXPECT_EQ(entries(1), (std::vector{grade("7")}));
}

// Where the terminal refuses to hand over each key, it stays canonical, and
// a Ctrl-D typed on a line of its own after the typo reads as no bytes at
// all: it is dropped, and told, as any other key; one after some keys ends
// their line, though no byte says so.
TEST_F(Reading, DropsCtrlDWhereTheModesStayCanonical)
{
    at_terminal(true);
    simulated_streams.refuses_key_by_key = true;
    // What comes within the quiet time after the Ctrl-D goes too.
    for (std::string const& keys : {std::string("\x04"), std::string("5\x04"), "\x04" + GAP + "5\n"}) {
        reset();
        at_terminal(true);
        simulated_streams.refuses_key_by_key = true;
        std::string const typed = "x\n" + GAP + keys + PAUSED + "7\n";
        simulated_streams.input = typed;
        ASSERT_EQ(next().kind, Got::invalid);
        EXPECT_TRUE(wait_after_typo());
        EXPECT_EQ(simulated_streams.key_by_key_taken, 0);
        EXPECT_EQ(entries(1), (std::vector{grade("7")}));
    }
}

// Two grades and a typo typed on one line, and a key after it: what standard
// output holds by then, the average and two prompts, goes out in one write,
// after the echo of that key and on a line of its own.
TEST_F(Reading, WritesWhatStandardOutputHoldsInOneWriteAfterTheDrop)
{
    at_terminal(true);
    simulated_streams.output_is_terminal = true;
    simulated_streams.errors_is_terminal = true;
    std::string const typed = PAUSED + "7 8 x\n9";
    simulated_streams.input = typed;
    screen().print("Aluno 0 Informe a nota p1:");
    EXPECT_EQ(entries(1), (std::vector{grade("7")}));
    screen().print("Aluno 0 Informe a nota p2:");
    EXPECT_EQ(entries(1), (std::vector{grade("8")}));
    screen().print("Media= ", 7.5F, " \n\n");
    screen().print("Aluno 1 Informe a nota p1:");
    ASSERT_EQ(next().kind, Got::invalid);
    print_invalid_entry(screen().message(), true, 1, 1, "x", 0);
    EXPECT_TRUE(::wait_after_typo(os::standard_streams(), reader(), screen()));
    EXPECT_EQ(simulated_streams.output, "Aluno 0 Informe a nota p1:\nAluno 0 Informe a nota p2:"
                                        "Media= 7.500000 \n\nAluno 1 Informe a nota p1:");
}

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

class AfterATypo : public Reading, public testing::WithParamInterface<DiscardCase> {};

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
        // A bracketed paste ends with its closing mark after its last line
        // end: the mark is no line begun.
        DiscardCase{"the_rest_of_a_bracketed_paste",
                    true,
                    "x\n32.5\n13.5\n\x1b[201~" + PAUSED + "7\n",
                    true,
                    {grade("7")}},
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
