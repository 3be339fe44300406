// SPDX-License-Identifier: MIT
#pragma once

#include "grade_grammar.hpp"
#include "read_hook.hpp"
#include "system.hpp"
#include "white_space.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

// Standard input, split into entries separated by white space. It is read
// through fixed buffers, so that memory stays bounded whatever comes. The
// reader also handles byte-order marks, a terminal's blank lines and
// Ctrl-D, and the count of lines, and gives a file back what it did not
// use. It only reads: what must happen around a read is its hook's.

// What asking for an entry brings: a grade, an entry that is no grade, a
// line with nothing on it at a terminal, or why the run stops.
struct Grade {
    float value;
};
struct InvalidEntry {
    // The entry as read: all of it, or the first MAX_ENTRY_LENGTH + 1
    // bytes of a longer one. Valid until the next entry is asked for.
    std::string_view text;
    // The line it begins on, counted from 1 at the file's start. A
    // terminal's lines are not told.
    std::int64_t line;
    // Nothing after it is read: from a file or a pipe, an entry too long to
    // be a grade may never end.
    bool ends_reading;
};
struct BlankLine {};
struct EndOfInput {};
// The input begins with a UTF-16 or a UTF-32 byte-order mark.
enum class Encoding { utf16, utf32 };
struct OtherEncoding {
    Encoding encoding;
};
// Reading standard input, or writing standard output, failed.
struct StreamFailure {
    os::Stream stream;
    os::Error error;
};
using Answer = std::variant<Grade, InvalidEntry, BlankLine, EndOfInput, OtherEncoding, StreamFailure>;

// How much of the input one read may take.
inline constexpr std::size_t INPUT_BUFFER_SIZE = 65536;

// The reader's buffers, kept apart from it in static storage. Only bytes
// that were read are looked at, so they need no clearing.
struct ReaderBuffers {
    // An entry that runs on past the end of a read, gathered: all of it, or
    // the first MAX_ENTRY_LENGTH + 1 bytes of a longer one.
    std::array<char, MAX_ENTRY_LENGTH + 1> gathered_entry;
    std::array<char, INPUT_BUFFER_SIZE> input;
    // The start of a file that the run began in the middle of, read again
    // in pieces to count its lines.
    std::array<char, 4096> before_start;
};

class Reader {
  public:
    Reader(os::InputTerminal const& terminal, ReaderBuffers& buffers, ReadHook& hook)
        : terminal_(terminal), from_terminal_(terminal.is_terminal),
          raw_(terminal.is_terminal && !terminal.canonical), reads_whole_lines_(terminal.reads_lines()),
          hook_(hook), gathered_(buffers.gathered_entry), input_(buffers.input),
          before_start_(buffers.before_start)
    {
    }

    // The entry that comes next, reading as much as it takes.
    [[nodiscard]] Answer next();

    [[nodiscard]] bool at_terminal() const { return from_terminal_; }

    // What is left of the last read, for the wait after a typo to drop.
    [[nodiscard]] std::string_view take_buffered();
    // After the wait: what is typed next begins a line of its own. A line
    // feed right after a carriage return that the wait dropped ends no line:
    // the two were one Enter.
    void start_afresh(bool after_carriage_return);

    // Leaves a file that the input comes from just past the last entry
    // taken, for another program to read on.
    void give_back_unread() const;

  private:
    // What ends the white space a terminal handed over: an entry (or more
    // to read), a line with nothing on it, which asks the prompt again, or
    // a Ctrl-D that ends the input.
    enum class SpaceEnd { entry_or_more, blank_line, end_of_input };

    [[nodiscard]] bool read();
    [[nodiscard]] std::optional<Answer> read_more();
    [[nodiscard]] std::optional<Answer> skip_to_entry();
    [[nodiscard]] SpaceEnd skip_terminal_space();
    [[nodiscard]] std::optional<Answer> skip_byte_order_mark();
    [[nodiscard]] bool take_entry();
    [[nodiscard]] bool take_rest_of_entry();
    [[nodiscard]] std::size_t end_of_entry() const;
    void gather(std::size_t begin);
    [[nodiscard]] bool entry_ends_reading() const;
    [[nodiscard]] std::int64_t lines_before_start();
    [[nodiscard]] std::string_view buffered() const { return {input_.data() + begin_, end_ - begin_}; }

    os::InputTerminal terminal_;
    bool from_terminal_;
    bool raw_;
    bool reads_whole_lines_;
    ReadHook& hook_;
    // Why reading stopped, once it has. A terminal would be read again after
    // Ctrl-D otherwise.
    std::optional<Answer> stop_;
    bool started_ = false;
    LineCounter lines_;
    std::optional<std::int64_t> lines_before_start_;
    std::uint64_t bytes_read_ = 0;
    // At a terminal: the line has had an entry; nothing is typed on it yet;
    // the last read ended it in the middle, with Ctrl-D.
    bool line_has_entry_ = false;
    bool at_line_start_ = true;
    bool line_cut_short_ = false;
    std::string_view entry_;
    std::size_t gathered_length_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::array<char, MAX_ENTRY_LENGTH + 1>& gathered_;
    std::array<char, INPUT_BUFFER_SIZE>& input_;
    std::array<char, 4096>& before_start_;
};

// A terminal in bracketed-paste mode wraps a paste in marks, which are no
// part of what was typed. Takes them out of the count bytes at `bytes`, and
// returns how many are left.
[[nodiscard]] std::size_t remove_paste_marks(char* bytes, std::size_t count);
