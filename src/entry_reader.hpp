// SPDX-License-Identifier: MIT
#pragma once

#include "console_output.hpp"
#include "screen.hpp"
#include "system.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Reads the grades on standard input, one white-space separated entry at a
// time, through a fixed buffer: memory stays bounded whatever the input.

// A longer entry cannot be a grade anyone meant to type.
inline constexpr std::size_t MAX_ENTRY_LENGTH = 4096;

// How long the terminal must have been quiet after a typo before the grade
// is asked for again: a paste, or a burst of typing, can reach the program in
// pieces some way apart, and none of it may answer the prompt asked again.
inline constexpr int QUIET_MILLISECONDS = 500;

enum class EntryKind {
    grade,        // a valid entry, read into `grade`
    invalid,      // not a plain decimal number; `text` is what was typed
    blank_line,   // at a terminal, a line with nothing on it but white space
    end_of_input, // the input ended before an entry began
    utf16_input,  // the input begins with a UTF-16 byte-order mark
    read_failed,  // reading failed with `error`
    write_failed, // the tied output could not be written, with `error`
};

struct Entry {
    EntryKind kind = EntryKind::end_of_input;
    float grade = 0.0F;
    // The entry as read: all of it, or MAX_ENTRY_LENGTH + 1 bytes of a longer one.
    std::string_view text;
    // The line on which the entry begins, counted from 1 at the start of
    // the file: a line ends at a line feed, at a carriage return, or at both
    // together. Known for invalid entries that do not come from a terminal.
    std::int64_t line = 0;
    os::Error error = 0;
};

// Space, tab, newline, carriage return, vertical tab and form feed.
[[nodiscard]] constexpr bool is_entry_space(char character)
{
    return character == ' ' || (character >= '\t' && character <= '\r');
}

// Counts the lines that bytes end, one byte at a time.
struct LineCounter {
    std::int64_t line_ends = 0;
    bool after_carriage_return = false;

    void take(char byte)
    {
        line_ends += byte == '\r' || (byte == '\n' && !after_carriage_return) ? 1 : 0;
        after_carriage_return = byte == '\r';
    }
};

struct SpaceRun {
    std::size_t length = 0; // entry spaces at the start of the bytes
    LineCounter lines;      // the line ends among them
};

// The run of white space at the start of bytes; lines counts on from `lines`.
[[nodiscard]] SpaceRun leading_space(std::string_view bytes, LineCounter lines = {});

// The nearest binary32 value of a plain decimal number (optional sign,
// digits with an optional point and fraction, optional exponent), exactly as
// a correctly rounded strtof gives it; nothing for any other text.
[[nodiscard]] std::optional<float> parse_grade(std::string_view entry);

class EntryReader {
  public:
    // Whatever is buffered in tied_output is written before each wait for
    // input, so that a prompt is on the screen before its answer is awaited;
    // what the terminal echoes is told to screen.
    EntryReader(Output* tied_output, Screen* screen)
        : terminal_(os::input_terminal()), tied_output_(tied_output), screen_(screen)
    {
    }

    // The next entry. It ends at white space or at the end of the input; the
    // byte after it is looked at but left unread.
    [[nodiscard]] Entry next_entry();

    [[nodiscard]] bool at_terminal() const { return terminal_.is_terminal; }

    // After a typo at a terminal: drops the rest of its line, waiting for the
    // line's end if it has not been typed yet, then everything typed ahead
    // and whatever else arrives until the terminal has been quiet for
    // QUIET_MILLISECONDS, so that the next entry read is one typed after the
    // grade was asked for again. Returns whether anything was dropped
    // besides the rest of the typo's own line.
    [[nodiscard]] bool discard_pending();

    // Leaves a file that the input comes from just past the last entry read.
    void give_back_unread() const;

  private:
    enum class State { open, ended, read_failed, write_failed };

    [[nodiscard]] std::optional<Entry> skip_to_entry();
    [[nodiscard]] bool skip_byte_order_mark();
    void discard_line();
    [[nodiscard]] bool drop_arriving_input();
    [[nodiscard]] std::int64_t lines_before_start();
    [[nodiscard]] bool refill();
    [[nodiscard]] bool read_more();
    [[nodiscard]] Entry entry_for_state() const;
    [[nodiscard]] std::string_view buffered() const { return {input_.data() + begin_, end_ - begin_}; }
    [[nodiscard]] bool echoes() const
    {
        return terminal_.echoes || (terminal_.canonical && terminal_.echoes_line_ends);
    }
    // A canonical terminal hands over a line whole, or what came before a
    // Ctrl-D typed in it: either way, the end of a read is the end of a line.
    [[nodiscard]] bool reads_whole_lines() const { return terminal_.is_terminal && terminal_.canonical; }

    os::InputTerminal terminal_;
    Output* tied_output_;
    Screen* screen_;
    State state_ = State::open;
    os::Error error_ = 0;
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
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    // Left uninitialised: only bytes that were read are ever looked at, and
    // clearing 64 KiB would cost more than the rest of a run.
    std::array<char, MAX_ENTRY_LENGTH + 1> entry_;
    std::array<char, 65536> input_;
};
