// SPDX-License-Identifier: MIT
#pragma once

#include "grade_number.hpp"
#include "screen.hpp"
#include "system.hpp"
#include "white_space.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

// Standard input, read through a fixed buffer, so that memory stays bounded
// whatever the input, and split into entries separated by white space: the
// byte-order marks, the blank lines and Ctrl-D of a terminal, the one count
// of lines, and the part left unread given back to a file. It tells the
// screen what each read took, which a terminal echoed.

// What asking for an entry brings: a grade, an entry that is no grade, a
// line with nothing on it at a terminal, or why the run stops.
struct Grade {
    float value;
};
struct Typo {
    // The entry as read, all of it or MAX_ENTRY_LENGTH + 1 bytes of a longer
    // one; it stays valid until the next entry is asked for.
    std::string_view text;
    // The line on which it begins, counted from 1 at the start of the file;
    // a terminal's lines are not told.
    std::int64_t line;
    // From a file or a pipe nothing after an entry too long to be a grade
    // is read: it may never end.
    bool ends_reading;
};
struct BlankLine {};
struct EndOfInput {};
// The input begins with a UTF-16 or a UTF-32 byte-order mark.
struct Utf16Input {};
struct Utf32Input {};
// Reading standard input, or writing standard output, failed.
struct Failure {
    os::Stream stream;
    os::Error error;
};
using Answer = std::variant<Grade, Typo, BlankLine, EndOfInput, Utf16Input, Utf32Input, Failure>;

// How much of the input one read may take.
inline constexpr std::size_t INPUT_BUFFER_SIZE = 65536;

// The reader's buffers, kept apart from it: they are large, and in static
// storage the pages that a run never touches cost nothing. Only bytes that
// were read are ever looked at, so they need no clearing either.
struct ReaderBuffers {
    // An entry that runs on past the end of a read, gathered: all of it, or
    // the first MAX_ENTRY_LENGTH + 1 bytes of a longer one.
    std::array<char, MAX_ENTRY_LENGTH + 1> gathered_entry;
    std::array<char, INPUT_BUFFER_SIZE> input;
};

class Reader {
  public:
    Reader(os::Streams const& streams, ReaderBuffers& buffers, Screen& screen)
        : from_terminal_(streams.input.is_terminal),
          reads_whole_lines_(streams.input.is_terminal && streams.input.canonical), screen_(screen),
          gathered_(buffers.gathered_entry), input_(buffers.input)
    {
    }

    // The entry that comes next, reading as much as it takes; before each
    // read, the screen shows what standard output holds.
    [[nodiscard]] Answer next();

    [[nodiscard]] bool at_terminal() const { return from_terminal_; }
    // A canonical terminal hands lines over whole, or cut short by Ctrl-D.
    [[nodiscard]] bool reads_whole_lines() const { return reads_whole_lines_; }

    // For the wait after a typo: takes what is left of the last read, and
    // counts the lines of what it drops with the others.
    [[nodiscard]] std::string_view take_buffered();
    [[nodiscard]] LineCounter& lines() { return lines_; }
    // After the wait: what is typed next begins a line of its own.
    void start_afresh();

    // Leaves a file that the input comes from just past the last entry
    // taken, for another program to read on.
    void give_back_unread() const;

    // Drops what was typed ahead, and waits for Enter, or for the input to
    // end or fail.
    void wait_for_enter();

  private:
    // Where the white space that a terminal handed over stops the reading of
    // an entry: not at all, at a line with nothing else on it, so that the
    // prompt can be asked again, or at a Ctrl-D that ends the input.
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
    void remove_paste_marks(std::size_t count);
    [[nodiscard]] std::int64_t lines_before_start();
    [[nodiscard]] std::string_view buffered() const { return {input_.data() + begin_, end_ - begin_}; }

    bool from_terminal_;
    bool reads_whole_lines_;
    Screen& screen_;
    // Why reading stopped, once it has: a terminal would otherwise be read
    // again after Ctrl-D.
    std::optional<Answer> stop_;
    bool started_ = false;
    LineCounter lines_;
    std::optional<std::int64_t> lines_before_start_;
    std::uint64_t bytes_read_ = 0;
    // At a terminal: whether the current line has had an entry, whether
    // nothing at all has been typed on it yet, and whether the last read
    // ended in the middle of a line, with Ctrl-D.
    bool line_has_entry_ = false;
    bool at_line_start_ = true;
    bool line_cut_short_ = false;
    std::string_view entry_;
    std::size_t gathered_length_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::array<char, MAX_ENTRY_LENGTH + 1>& gathered_;
    std::array<char, INPUT_BUFFER_SIZE>& input_;
};
