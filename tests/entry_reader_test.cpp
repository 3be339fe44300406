// SPDX-License-Identifier: MIT
// The entry reader on simulated streams: white space and line ends, entries
// across refills, what a terminal in each mode hands over, and what is
// dropped after a typo there.

#include "entry_reader.hpp"
#include "simulated_system.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Lines end at a carriage return, and at a line feed that does not follow one.
std::int64_t line_ends_in(std::string_view text)
{
    std::int64_t count = 0;
    for (std::size_t index = 0; index < text.size(); ++index)
        count +=
            text[index] == '\r' || (text[index] == '\n' && (index == 0 || text[index - 1] != '\r')) ? 1 : 0;
    return count;
}

TEST(LeadingSpace, StopsAtTheFirstByteThatIsNotWhiteSpaceAndCountsLineEnds)
{
    for (std::string const spaces : {" \t\n\v\f\r", " \t\n\v\f"}) {
        for (int byte = 0; byte < 256; ++byte) {
            bool const is_space =
                std::string(" \t\n\v\f\r").find(static_cast<char>(byte)) != std::string::npos;
            // Short runs, and runs long enough for the block-wide path.
            for (std::size_t position : {0U, 1U, 7U, 8U, 13U, 31U, 63U, 64U, 65U, 127U, 128U, 200U}) {
                std::string text;
                for (std::size_t index = 0; index < position; ++index)
                    text += spaces[(index * 5 + index / 7) % spaces.size()];
                text += static_cast<char>(byte);
                text += "  7";
                SpaceRun const run = leading_space(text);
                std::size_t const length = is_space ? text.size() - 1 : position;
                EXPECT_EQ(run.length, length) << "byte " << byte << " at " << position;
                EXPECT_EQ(run.lines.line_ends, line_ends_in(std::string_view(text).substr(0, length)))
                    << "byte " << byte << " at " << position;
            }
        }
    }
}

// Whatever byte stands anywhere in a 64-byte block of white space, of any
// kind, the block is not taken for white space: every lane of both halves
// is looked at.
TEST(LeadingSpace, LooksAtEveryByteOfABlock)
{
    for (char const filler : {' ', '\t', '\n'}) {
        for (int byte : {0x00, 0x08, 0x0E, 0x1F, 0x21, 0x37, 0x7F, 0x80, 0xA0, 0xF7, 0xFA, 0xFB, 0xFF}) {
            for (std::size_t position = 0; position < 130; ++position) {
                std::string text(position, filler);
                text += static_cast<char>(byte);
                text += std::string(70, filler);
                EXPECT_EQ(leading_space(text).length, position)
                    << "byte " << byte << " at " << position << " among " << int{filler};
            }
        }
    }
}

// A carriage return that ends one block, and the line feed that begins the
// next one, white space throughout: one line end.
TEST(LeadingSpace, CountsACrLfAcrossTwoBlocksOnce)
{
    std::string const text = std::string(71, ' ') + "\r\n" + std::string(63, ' ') + "x";
    SpaceRun const run = leading_space(text);
    EXPECT_EQ(run.length, text.size() - 1);
    EXPECT_EQ(run.lines.line_ends, 1);
}

// A carriage return, a whole block of spaces, then a line feed that begins
// the next block: two line ends.
TEST(LeadingSpace, ForgetsACarriageReturnAfterABlockOfSpaces)
{
    std::string const text =
        std::string(71, ' ') + "\r" + std::string(64, ' ') + "\n" + std::string(63, ' ') + "x";
    SpaceRun const run = leading_space(text);
    EXPECT_EQ(run.length, text.size() - 1);
    EXPECT_EQ(run.lines.line_ends, 2);
}

// A line feed after a carriage return ends no line of its own, even when
// the two are looked at apart, and even at the start of a 64-byte block.
TEST(LeadingSpace, CountsACrLfSplitAcrossCallsOnce)
{
    for (std::size_t spaces : {0U, 63U, 64U, 200U}) {
        std::string const first = std::string(spaces, ' ') + "\r";
        for (std::string const& second : {"\n" + std::string(100, ' '), "\n\n" + std::string(100, ' ')}) {
            SpaceRun const before = leading_space(first);
            SpaceRun const run = leading_space(second, before.lines);
            EXPECT_EQ(run.lines.line_ends, line_ends_in(first + second)) << spaces << " spaces";
        }
    }
}

// What a reader makes of its input: each entry as the reader returns it.
struct Read {
    EntryKind kind;
    std::string text; // the grade, the entry shown, or empty
};

bool operator==(Read const& one, Read const& other)
{
    return one.kind == other.kind && one.text == other.text;
}

void PrintTo(Read const& read, std::ostream* out)
{
    static constexpr std::array names = {"grade",       "invalid",     "blank_line",  "end_of_input",
                                         "utf16_input", "read_failed", "write_failed"};
    *out << names[static_cast<std::size_t>(read.kind)] << " \"" << read.text << '"';
}

Read grade(std::string text)
{
    return {EntryKind::grade, std::move(text)};
}

Read invalid(std::string text)
{
    return {EntryKind::invalid, std::move(text)};
}

Read const BLANK_LINE{EntryKind::blank_line, ""};
Read const END_OF_INPUT{EntryKind::end_of_input, ""};

// A reader on simulated streams, set up by each test before its first read;
// its output goes nowhere a test looks.
class Reader : public testing::Test {
  protected:
    void SetUp() override { simulated_streams = {}; }

    EntryReader& reader()
    {
        if (!reader_)
            reader_.emplace(output_, screen_, buffers_);
        return *reader_;
    }

    Entry next() { return reader().next_entry(); }

    // The next count entries, each as the grade's text ("7" for 7.0F) or
    // the invalid entry's.
    std::vector<Read> entries(int count)
    {
        std::vector<Read> read;
        for (int index = 0; index < count; ++index) {
            Entry const entry = next();
            std::string text;
            if (entry.kind == EntryKind::grade) {
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(entry.grade));
                text = buffer;
            } else if (entry.kind == EntryKind::invalid) {
                text = std::string(entry.text);
            }
            read.push_back({entry.kind, text});
        }
        return read;
    }

    // A terminal in canonical mode that echoes, or in raw mode.
    static void at_terminal(bool canonical)
    {
        simulated_streams.input_is_terminal = true;
        simulated_streams.canonical = canonical;
        simulated_streams.echoes = true;
        simulated_streams.in_pieces = true;
    }

    std::array<char, OUTPUT_BUFFER_SIZE> output_buffer_{};
    Screen screen_;
    Output output_{os::Stream::output, output_buffer_, &screen_};
    ReaderBuffers buffers_;
    std::optional<EntryReader> reader_;
};

TEST_F(Reader, ReadsAnEntryAcrossARefill)
{
    std::string const input = std::string(INPUT_BUFFER_SIZE - 2, ' ') + "12.5\n";
    simulated_streams.input = input;
    EXPECT_EQ(entries(2), (std::vector{grade("12.5"), END_OF_INPUT}));
}

TEST_F(Reader, EndOfInputEndsAnEntry)
{
    std::string const input = std::string(INPUT_BUFFER_SIZE - 1, '\n') + "x";
    simulated_streams.input = input;
    Entry const entry = next();
    EXPECT_EQ(entry.kind, EntryKind::invalid);
    EXPECT_EQ(entry.text, "x");
    EXPECT_EQ(entry.line, static_cast<std::int64_t>(INPUT_BUFFER_SIZE));
    EXPECT_EQ(next().kind, EntryKind::end_of_input);
}

// An entry too long to be a grade keeps its first bytes, and is one entry.
TEST_F(Reader, KeepsOnlyTheStartOfAnOverlongEntry)
{
    std::string const input = "7 " + std::string(3 * INPUT_BUFFER_SIZE, '1') + " 8";
    simulated_streams.input = input;
    EXPECT_EQ(entries(4), (std::vector{grade("7"), invalid(std::string(MAX_ENTRY_LENGTH + 1, '1')),
                                       grade("8"), END_OF_INPUT}));
}

// A pipe may hand anything over in pieces, a byte-order mark too.
TEST_F(Reader, SkipsAByteOrderMarkThatArrivesInPieces)
{
    simulated_streams.input = "\xef\xbb\xbf"
                              "7\n";
    simulated_streams.largest_read = 1;
    EXPECT_EQ(entries(2), (std::vector{grade("7"), END_OF_INPUT}));
}

TEST_F(Reader, TellsUtf16InputThatArrivesInPieces)
{
    for (std::string_view const input : {std::string_view("\xff\xfe"
                                                          "7\0",
                                                          4),
                                         std::string_view("\xfe\xff\0"
                                                          "7",
                                                          4)}) {
        reader_.reset();
        simulated_streams = {};
        simulated_streams.input = input;
        simulated_streams.largest_read = 1;
        EXPECT_EQ(next().kind, EntryKind::utf16_input);
    }
}

TEST_F(Reader, ReportsAReadFailure)
{
    simulated_streams.read_error = EBADF;
    Entry const entry = next();
    EXPECT_EQ(entry.kind, EntryKind::read_failed);
    EXPECT_EQ(entry.error, EBADF);
}

// Input that fails in the middle of an entry has not ended: the failure is
// told, not a grade made of what came before it.
TEST_F(Reader, ReportsAReadFailureInTheMiddleOfAnEntry)
{
    simulated_streams.input = "7 8";
    simulated_streams.read_error = EIO;
    EXPECT_EQ(next().kind, EntryKind::grade);
    Entry const entry = next();
    EXPECT_EQ(entry.kind, EntryKind::read_failed);
    EXPECT_EQ(entry.error, EIO);
}

// An entry of more than 4096 bytes is refused, even when its first 4096 end
// exactly where a read does.
TEST_F(Reader, RefusesAnEntryOneByteTooLongAcrossAReadsEnd)
{
    std::string const input =
        std::string(INPUT_BUFFER_SIZE - MAX_ENTRY_LENGTH, ' ') + std::string(MAX_ENTRY_LENGTH, '1') + "1 7";
    simulated_streams.input = input;
    EXPECT_EQ(entries(3),
              (std::vector{invalid(std::string(MAX_ENTRY_LENGTH + 1, '1')), grade("7"), END_OF_INPUT}));
    std::string const longest = std::string(INPUT_BUFFER_SIZE - MAX_ENTRY_LENGTH, ' ') + "7." +
                                std::string(MAX_ENTRY_LENGTH - 2, '5') + " 8";
    reader_.reset();
    simulated_streams = {};
    simulated_streams.input = longest;
    EXPECT_EQ(entries(2), (std::vector{grade("7.55556"), grade("8")}));
}

// White space is skipped in what the last read brought, never in what is
// left of an earlier, longer one.
TEST_F(Reader, SkipsWhiteSpaceOnlyInWhatWasRead)
{
    std::string const input = "7" + std::string(200, '\n') + "8" + std::string(70, ' ') + "x\n";
    simulated_streams.input = input;
    simulated_streams.read_sizes = {201, 71, 10};
    EXPECT_EQ(entries(2), (std::vector{grade("7"), grade("8")}));
    Entry const entry = next();
    EXPECT_EQ(entry.kind, EntryKind::invalid);
    EXPECT_EQ(entry.line, 201);

    reader_.reset();
    simulated_streams = {};
    std::string const short_reads = "1\n\n\n\n2 x";
    simulated_streams.input = short_reads;
    simulated_streams.read_sizes = {5, 2};
    EXPECT_EQ(entries(2), (std::vector{grade("1"), grade("2")}));
    EXPECT_EQ(next().line, 5);
}

// Each read asks for the room left after what is buffered, and none is made
// after the input's end: at a terminal it would wait for more typing.
TEST_F(Reader, ReadsOnlyIntoTheRoomLeftAndNotPastTheEnd)
{
    std::string const input = "\xEF\xBB\xBF" + std::string(INPUT_BUFFER_SIZE, ' ') + "7 8";
    simulated_streams.input = input;
    simulated_streams.read_sizes = {1};
    EXPECT_EQ(entries(3), (std::vector{grade("7"), grade("8"), END_OF_INPUT}));
    EXPECT_EQ(simulated_streams.asked, (std::vector<std::size_t>{INPUT_BUFFER_SIZE, INPUT_BUFFER_SIZE - 1,
                                                                 INPUT_BUFFER_SIZE, INPUT_BUFFER_SIZE}));
}

// What the terminal echoed while input was dropped tells where the cursor
// stands afterwards.
TEST_F(Reader, TellsTheScreenWhatTheDroppedInputEchoed)
{
    at_terminal(false);
    for (bool const line_end : {false, true}) {
        reader_.reset();
        simulated_streams = {};
        at_terminal(false);
        std::string const typed =
            "x\r" + std::string(1, PIECE_GAP) + (line_end ? "55\n" : "55") + std::string(1, PAUSE) + "7\r";
        simulated_streams.input = typed;
        ASSERT_EQ(next().kind, EntryKind::invalid);
        EXPECT_TRUE(reader().discard_pending());
        EXPECT_EQ(screen_.echo_left_line_open(), !line_end) << typed;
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
    output_.print("Aluno 0 Informe a nota p1:");
    EXPECT_EQ(entries(1), (std::vector{invalid("1x")}));
    EXPECT_FALSE(screen_.line_open(true));
}

// After a typo in raw mode, a line end that was read before it ends an
// earlier line; the typo's own line ends later, and its rest is dropped.
TEST_F(Reader, DropsTheRestOfTheTyposLineOnlyAfterIt)
{
    at_terminal(false);
    std::string const typed = "7\rx " + std::string(1, PAUSE) + "yy\r" + std::string(1, PAUSE) + "8\r";
    simulated_streams.input = typed;
    EXPECT_EQ(entries(2), (std::vector{grade("7"), invalid("x")}));
    EXPECT_TRUE(reader().discard_pending());
    EXPECT_EQ(entries(1), (std::vector{grade("8")}));
}

// A file read from its start counts its lines as they come; where what came
// before the run cannot be read again, from where the run began.
TEST_F(Reader, GivesTheLineOfAnInvalidEntryInAFileReadFromItsStart)
{
    simulated_streams.input_is_file = true;
    simulated_streams.input = "7\nx";
    EXPECT_EQ(entries(1), (std::vector{grade("7")}));
    EXPECT_EQ(next().line, 2);
}

TEST_F(Reader, CountsLinesFromWhereItBeganWhenTheFileCannotBeReadAgain)
{
    simulated_streams.input_is_file = true;
    simulated_streams.file_before_input = "7\n8\n";
    simulated_streams.read_at_error = EIO;
    simulated_streams.input = "\nx";
    EXPECT_EQ(next().line, 2);
}

// Lines end at LF, CR LF and CR alone; in a file that another run began to
// read, they count from the start of the file.
TEST_F(Reader, GivesTheLineOfAnInvalidEntryFromTheStartOfTheFile)
{
    simulated_streams.input_is_file = true;
    simulated_streams.file_before_input = "7\n8\r\n5\r";
    simulated_streams.input = "6\n\r\n\rx";
    EXPECT_EQ(entries(1), (std::vector{grade("6")}));
    Entry const entry = next();
    EXPECT_EQ(entry.kind, EntryKind::invalid);
    EXPECT_EQ(entry.line, 3 + 4);
}

// What came before is read again in pieces: every byte of it is counted,
// once, and nothing after it.
TEST_F(Reader, CountsTheLinesOfALongStartOfTheFile)
{
    simulated_streams.input_is_file = true;
    std::string const before = "\n" + std::string(4094, ' ') + "\r\n" + std::string(5000, '\n') + "7";
    simulated_streams.file_before_input = before;
    simulated_streams.input = "\nx\n\n";
    Entry const entry = next();
    EXPECT_EQ(entry.kind, EntryKind::invalid);
    EXPECT_EQ(entry.line, 1 + 1 + 5000 + 2);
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
    Entry const typo = next();
    ASSERT_EQ(typo.kind, EntryKind::invalid);
    EXPECT_EQ(reader().discard_pending(), expected.dropped_a_key);
    EXPECT_FALSE(simulated_streams.key_by_key) << "the terminal's modes were not put back";
    EXPECT_EQ(simulated_streams.key_by_key_taken, expected.canonical ? 1 : 0);
    EXPECT_EQ(entries(static_cast<int>(expected.then.size())), expected.then);
}

std::string const PAUSED = std::string(1, PAUSE);
std::string const GAP = std::string(1, PIECE_GAP);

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
        DiscardCase{"a_line_not_ended_yet", true, "x\n5" + PAUSED + "7\n", true, {grade("7")}},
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
