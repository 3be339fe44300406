// SPDX-License-Identifier: MIT
// The reader on simulated streams: white
// space and line ends, entries across reads, byte-order marks, failures,
// and the lines of a file read from its middle on.

#include "reader_fixture.hpp"
#include "white_space.hpp"

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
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

TEST_F(Reading, ReadsAnEntryAcrossARefill)
{
    std::string const input = std::string(INPUT_BUFFER_SIZE - 2, ' ') + "12.5\n";
    simulated_streams.input = input;
    EXPECT_EQ(entries(2), (std::vector{grade("12.5"), END_OF_INPUT}));
}

TEST_F(Reading, EndOfInputEndsAnEntry)
{
    std::string const input = std::string(INPUT_BUFFER_SIZE - 1, '\n') + "x";
    simulated_streams.input = input;
    Flat const entry = next();
    EXPECT_EQ(entry.kind, Got::invalid);
    EXPECT_EQ(entry.text, "x");
    EXPECT_EQ(entry.line, static_cast<std::int64_t>(INPUT_BUFFER_SIZE));
    EXPECT_EQ(next().kind, Got::end_of_input);
}

// At a terminal in raw mode an entry too long to be a grade keeps its first
// bytes, and is one entry.
TEST_F(Reading, KeepsOnlyTheStartOfAnOverlongEntry)
{
    at_terminal(false);
    std::string const input = "7 " + std::string(3 * INPUT_BUFFER_SIZE, '1') + " 8";
    simulated_streams.input = input;
    EXPECT_EQ(entries(4), (std::vector{grade("7"), invalid(std::string(MAX_ENTRY_LENGTH + 1, '1')),
                                       grade("8"), END_OF_INPUT}));
}

// From a file or a pipe an entry may never end (/dev/zero): as soon as it is
// too long to be a grade it is the last entry, its first bytes its text, and
// nothing more is read, however the reads split it.
TEST_F(Reading, ReadsNothingPastAnOverlongEntryFromAPipe)
{
    std::string const past_a_read = "7 " + std::string(2 * INPUT_BUFFER_SIZE, '1') + " 8";
    std::string const past_the_limit = "7 " + std::string(2 * MAX_ENTRY_LENGTH, '1') + " 8";
    std::string const in_one_read = "7 " + std::string(MAX_ENTRY_LENGTH + 1, '1') + " 8";
    struct {
        std::string_view input;
        std::size_t largest_read;
        std::size_t read; // bytes read in all
    } const cases[] = {
        {past_a_read, 0, INPUT_BUFFER_SIZE},
        {past_a_read, 1000, 5000}, // the fifth read takes the entry past the limit
        {past_the_limit, 1, 2 + MAX_ENTRY_LENGTH + 1},
        {past_the_limit, 0, past_the_limit.size()}, // taken where it lies in the buffer
        {in_one_read, 0, in_one_read.size()},
    };
    for (auto const& [input, largest_read, read] : cases) {
        reset();
        simulated_streams.input = input;
        simulated_streams.largest_read = largest_read;
        std::vector<Read> const entries_read = entries(3);
        std::string summary; // the entries, each cut short: one runs to 4097 bytes
        for (Read const& entry : entries_read)
            summary += testing::PrintToString(Read{entry.kind, entry.text.substr(0, 8)}) + " (" +
                       std::to_string(entry.text.size()) + " bytes) ";
        EXPECT_TRUE(entries_read ==
                    (std::vector{grade("7"), invalid(std::string(MAX_ENTRY_LENGTH + 1, '1')), END_OF_INPUT}))
            << summary << "in reads of " << largest_read;
        EXPECT_EQ(simulated_streams.bytes_read, read) << "in reads of " << largest_read;
    }
}

// A pipe may hand anything over in pieces, a byte-order mark too.
TEST_F(Reading, SkipsAByteOrderMarkThatArrivesInPieces)
{
    simulated_streams.input = "\xef\xbb\xbf"
                              "7\n";
    simulated_streams.largest_read = 1;
    EXPECT_EQ(entries(2), (std::vector{grade("7"), END_OF_INPUT}));
}

TEST_F(Reading, TellsUtf16InputThatArrivesInPieces)
{
    for (std::string_view const input : {std::string_view("\xff\xfe"
                                                          "7\0",
                                                          4),
                                         std::string_view("\xfe\xff\0"
                                                          "7",
                                                          4)}) {
        reset();
        simulated_streams.input = input;
        simulated_streams.largest_read = 1;
        EXPECT_EQ(next().kind, Got::utf16_input);
    }
}

// Without its mark, UTF-16 is told by two characters that may begin a
// class, each beside a NUL, however they arrive; at a terminal, or with one
// such character alone, the bytes are read as they are.
TEST_F(Reading, TellsUtf16WithoutAMarkThatArrivesInPieces)
{
    for (auto const& [input, kind] : std::initializer_list<std::pair<std::string_view, Got>>{
             {std::string_view("7\0 \0", 4), Got::utf16_input},
             {std::string_view("\0"
                               "7\0\n",
                               4),
              Got::utf16_input},
             {std::string_view("\r\0\n\0", 4), Got::utf16_input},
             {std::string_view("\0-\0"
                               ".",
                               4),
              Got::utf16_input},
             {std::string_view("0\09\0", 4), Got::utf16_input},
             {std::string_view("\0,\0;", 4), Got::utf16_input},
             {std::string_view("7\0", 2), Got::invalid},
             {std::string_view("x\0 \0", 4), Got::invalid},
             {std::string_view("7\0x\0", 4), Got::invalid},
             {std::string_view("7\0\0"
                               "7",
                               4),
              Got::invalid},
             {std::string_view("\0\0\0\0", 4), Got::invalid},
         }) {
        reset();
        simulated_streams.input = input;
        simulated_streams.largest_read = 1;
        EXPECT_EQ(next().kind, kind) << testing::PrintToString(input);
    }
    reset();
    at_terminal(false);
    simulated_streams.input = std::string_view("7\0 \0", 4);
    EXPECT_EQ(next().kind, Got::invalid);
}

// UTF-32's little-endian mark begins as UTF-16's does: the first four
// bytes tell them apart, however they arrive.
TEST_F(Reading, TellsUtf32InputThatArrivesInPieces)
{
    for (auto const& [input, kind] : std::initializer_list<std::pair<std::string_view, Got>>{
             {std::string_view("\xff\xfe\0\0"
                               "7\0\0\0",
                               8),
              Got::utf32_input},
             {std::string_view("\0\0\xfe\xff\0\0\0"
                               "7",
                               8),
              Got::utf32_input},
             {std::string_view("\xff\xfe\0\0", 4), Got::utf32_input},
             {std::string_view("\0\0\xfe\xff", 4), Got::utf32_input},
             {std::string_view("\0\0\xfe"
                               "7",
                               4),
              Got::invalid},
             {std::string_view("\xff\xfe\0"
                               "7",
                               4),
              Got::utf16_input},
             {std::string_view("\xff\xfe\0", 3), Got::utf16_input},
         }) {
        reset();
        simulated_streams.input = input;
        simulated_streams.largest_read = 1;
        EXPECT_EQ(next().kind, kind) << testing::PrintToString(input);
    }
}

TEST_F(Reading, ReportsAReadFailure)
{
    simulated_streams.read_error = EBADF;
    Flat const entry = next();
    EXPECT_EQ(entry.kind, Got::read_failed);
    EXPECT_EQ(entry.error, EBADF);
}

// Input that fails in the middle of an entry has not ended: the failure is
// told, not a grade made of what came before it.
TEST_F(Reading, ReportsAReadFailureInTheMiddleOfAnEntry)
{
    simulated_streams.input = "7 8";
    simulated_streams.read_error = EIO;
    EXPECT_EQ(next().kind, Got::grade);
    Flat const entry = next();
    EXPECT_EQ(entry.kind, Got::read_failed);
    EXPECT_EQ(entry.error, EIO);
}

// An entry of more than 4096 bytes is refused, even when its first 4096 end
// exactly where a read does; from a pipe nothing after it is read.
TEST_F(Reading, RefusesAnEntryOneByteTooLongAcrossAReadsEnd)
{
    std::string const input =
        std::string(INPUT_BUFFER_SIZE - MAX_ENTRY_LENGTH, ' ') + std::string(MAX_ENTRY_LENGTH, '1') + "1 7";
    simulated_streams.input = input;
    EXPECT_EQ(entries(3),
              (std::vector{invalid(std::string(MAX_ENTRY_LENGTH + 1, '1')), END_OF_INPUT, END_OF_INPUT}));
    std::string const longest = std::string(INPUT_BUFFER_SIZE - MAX_ENTRY_LENGTH, ' ') + "7." +
                                std::string(MAX_ENTRY_LENGTH - 2, '5') + " 8";
    reset();
    simulated_streams.input = longest;
    EXPECT_EQ(entries(2), (std::vector{grade("7.55556"), grade("8")}));
}

// White space is skipped in what the last read brought, never in what is
// left of an earlier, longer one.
TEST_F(Reading, SkipsWhiteSpaceOnlyInWhatWasRead)
{
    std::string const input = "7" + std::string(200, '\n') + "8" + std::string(70, ' ') + "x\n";
    simulated_streams.input = input;
    simulated_streams.read_sizes = {201, 71, 10};
    EXPECT_EQ(entries(2), (std::vector{grade("7"), grade("8")}));
    Flat const entry = next();
    EXPECT_EQ(entry.kind, Got::invalid);
    EXPECT_EQ(entry.line, 201);

    reset();
    std::string const short_reads = "1\n\n\n\n2 x";
    simulated_streams.input = short_reads;
    simulated_streams.read_sizes = {5, 2};
    EXPECT_EQ(entries(2), (std::vector{grade("1"), grade("2")}));
    EXPECT_EQ(next().line, 5);
}

// Each read asks for the room left after what is buffered, and none is made
// after the input's end: at a terminal it would wait for more typing.
TEST_F(Reading, ReadsOnlyIntoTheRoomLeftAndNotPastTheEnd)
{
    std::string const input = "\xEF\xBB\xBF" + std::string(INPUT_BUFFER_SIZE, ' ') + "7 8";
    simulated_streams.input = input;
    simulated_streams.read_sizes = {1};
    EXPECT_EQ(entries(3), (std::vector{grade("7"), grade("8"), END_OF_INPUT}));
    EXPECT_EQ(simulated_streams.asked, (std::vector<std::size_t>{INPUT_BUFFER_SIZE, INPUT_BUFFER_SIZE - 1,
                                                                 INPUT_BUFFER_SIZE, INPUT_BUFFER_SIZE}));
}

// A file read from its start counts its lines as they come; where what came
// before the run cannot be read again, from where the run began.
TEST_F(Reading, GivesTheLineOfAnInvalidEntryInAFileReadFromItsStart)
{
    simulated_streams.input_is_file = true;
    simulated_streams.input = "7\nx";
    EXPECT_EQ(entries(1), (std::vector{grade("7")}));
    EXPECT_EQ(next().line, 2);
}

TEST_F(Reading, CountsLinesFromWhereItBeganWhenTheFileCannotBeReadAgain)
{
    simulated_streams.input_is_file = true;
    simulated_streams.file_before_input = "7\n8\n";
    simulated_streams.read_at_error = EIO;
    simulated_streams.input = "\nx";
    EXPECT_EQ(next().line, 2);
}

// Lines end at LF, CR LF and CR alone; in a file that another run began to
// read, they count from the start of the file.
TEST_F(Reading, GivesTheLineOfAnInvalidEntryFromTheStartOfTheFile)
{
    simulated_streams.input_is_file = true;
    simulated_streams.file_before_input = "7\n8\r\n5\r";
    simulated_streams.input = "6\n\r\n\rx";
    EXPECT_EQ(entries(1), (std::vector{grade("6")}));
    Flat const entry = next();
    EXPECT_EQ(entry.kind, Got::invalid);
    EXPECT_EQ(entry.line, 3 + 4);
}

// What came before is read again in pieces: every byte of it is counted,
// once, and nothing after it.
TEST_F(Reading, CountsTheLinesOfALongStartOfTheFile)
{
    simulated_streams.input_is_file = true;
    std::string const before = "\n" + std::string(4094, ' ') + "\r\n" + std::string(5000, '\n') + "7";
    simulated_streams.file_before_input = before;
    simulated_streams.input = "\nx\n\n";
    Flat const entry = next();
    EXPECT_EQ(entry.kind, Got::invalid);
    EXPECT_EQ(entry.line, 1 + 1 + 5000 + 2);
}

// A run may begin anywhere in a file that another run began to read,
// between the CR and the LF of one line end too: each entry's line is the one
// it stands on, counted from the start of the file.
TEST_F(Reading, GivesTheLineOfAnEntryWhereverTheRunBegan)
{
    std::string const file = "a\r\nb\rc\n\nd\r\re\r\n\r\nfg\n\rh\r\n";
    for (std::size_t const largest_read : {0U, 1U}) {
        for (std::size_t start = 0; start <= file.size(); ++start) {
            reset();
            simulated_streams.input_is_file = true;
            simulated_streams.file_before_input = std::string_view(file).substr(0, start);
            simulated_streams.input = std::string_view(file).substr(start);
            simulated_streams.largest_read = largest_read;
            for (std::size_t entry = file.find_first_not_of("\r\n", start);;
                 entry = file.find_first_not_of("\r\n", file.find_first_of("\r\n", entry))) {
                Flat const read = next();
                if (entry == std::string::npos) {
                    EXPECT_EQ(read.kind, Got::end_of_input) << "run begun at byte " << start;
                    break;
                }
                ASSERT_EQ(read.kind, Got::invalid) << "run begun at byte " << start;
                EXPECT_EQ(read.line, 1 + line_ends_in(std::string_view(file).substr(0, entry)))
                    << "run begun at byte " << start << ", entry at byte " << entry << ", reads of "
                    << largest_read;
            }
        }
    }
}

// The lines before the run are counted once, at the first invalid entry:
// when another holder of the same open file moves its offset later, the
// lines of later entries do not move with it.
TEST_F(Reading, CountsTheLinesBeforeTheRunOnce)
{
    simulated_streams.input_is_file = true;
    simulated_streams.file_before_input = "7\n8\n";
    simulated_streams.input = "x\ny\n";
    EXPECT_EQ(next().line, 3);
    std::string const moved(40, '\n');
    simulated_streams.file_before_input = moved;
    EXPECT_EQ(next().line, 4);
}

// A byte-order mark that a canonical terminal hands over in two reads, cut
// by Ctrl-D, is put together after what the first read brought: the grade
// after it is read, and the next prompt needs no line break of its own.
TEST_F(Reading, PutsAByteOrderMarkCutByCtrlDTogether)
{
    at_terminal(true);
    simulated_streams.output_is_terminal = true;
    std::string const typed = PAUSED + "\xEF\x04" + PAUSED +
                              "\xBB\xBF"
                              "7\n" +
                              PAUSED + "8\n";
    simulated_streams.input = typed;
    screen().print("Aluno 0 Informe a nota p1:");
    EXPECT_EQ(entries(1), (std::vector{grade("7")}));
    screen().print("Aluno 0 Informe a nota p2:");
    EXPECT_EQ(entries(1), (std::vector{grade("8")}));
    EXPECT_EQ(simulated_streams.output, "Aluno 0 Informe a nota p1:Aluno 0 Informe a nota p2:");
}

// An entry typed in pieces in raw mode, read in two reads: the echo of the
// second piece comes after the prompt too, and its Enter leaves the cursor
// on a fresh line.
TEST_F(Reading, EchoesAnEntryTypedInPiecesAfterItsPrompt)
{
    at_terminal(false);
    simulated_streams.input = "1x\n";
    simulated_streams.read_sizes = {1};
    simulated_streams.output_is_terminal = true;
    screen().print("Aluno 0 Informe a nota p1:");
    EXPECT_EQ(entries(1), (std::vector{invalid("1x")}));
    screen().print("Aluno 0 Informe a nota p1:");
    EXPECT_EQ(screen().show_output(), 0);
    EXPECT_EQ(simulated_streams.output, "Aluno 0 Informe a nota p1:Aluno 0 Informe a nota p1:");
}

// A console that hands a line longer than one read over in pieces, as a
// Windows console does: an entry runs on across the pieces, and one too long
// to be a grade is one entry, however many pieces it takes.
TEST_F(Reading, ReadsALongConsoleLineInPiecesAsOneLine)
{
    struct Case {
        std::string typed;
        std::vector<Read> read;
    };
    for (Case const& expected :
         {Case{std::string(1022, ' ') + "7.5 8\r\n", {grade("7.5"), grade("8")}},
          Case{std::string(1023, ' ') + "7.5 8\r\n", {grade("7.5"), grade("8")}},
          Case{std::string(5000, '5') + "\r\n 7\r\n",
               {invalid(std::string(MAX_ENTRY_LENGTH + 1, '5')), grade("7")}},
          Case{std::string(3000, 'x') + "\r\n7\r\n", {invalid(std::string(3000, 'x')), grade("7")}}}) {
        reset();
        at_terminal(true);
        simulated_streams.reads_whole_lines = false;
        simulated_streams.largest_read = 1024;
        std::string const typed = PAUSED + expected.typed;
        simulated_streams.input = typed;
        EXPECT_EQ(entries(static_cast<int>(expected.read.size())), expected.read) << expected.typed.size();
    }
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

class TerminalLines : public Reading, public testing::WithParamInterface<TerminalLinesCase> {};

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
        // A terminal left in bracketed-paste mode wraps a paste in marks,
        // which are no part of an entry; the last, on the line after the
        // paste, leaves that line empty.
        TerminalLinesCase{
            "a_bracketed_paste", true, "\x1b[200~7\n8\n\x1b[201~\n", 0, {grade("7"), grade("8"), BLANK_LINE}},
        // A mark that ends a read takes nothing after it along.
        TerminalLinesCase{"a_paste_mark_at_the_end_of_a_read",
                          false,
                          "\x1b[200~7\x1b[201~" + PAUSED + "\r",
                          0,
                          {grade("7")}},
        TerminalLinesCase{"a_bracketed_paste_in_raw_mode",
                          false,
                          "\x1b[200~7\r8\x1b[201~\r",
                          0,
                          {grade("7"), grade("8"), END_OF_INPUT}},
        TerminalLinesCase{
            "a_line_of_blanks_after_an_entry", true, "7 \n \n8\n", 0, {grade("7"), BLANK_LINE, grade("8")}},
        // Ctrl-V Ctrl-D types the byte 0x04: at a canonical terminal that is
        // an entry, not the input's end.
        TerminalLinesCase{
            "a_ctrl_d_byte_at_a_canonical_terminal", true, "7\n\x16\x04\n", 0, {grade("7"), invalid("\x04")}},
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
        TerminalLinesCase{
            "raw_ctrl_d_after_a_line_and_a_space", false, "7\r \x04\r", 0, {grade("7"), invalid("\x04")}},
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

} // namespace
