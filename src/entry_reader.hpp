// SPDX-License-Identifier: MIT
#pragma once

#include "console_output.hpp"
#include "grade_number.hpp"
#include "screen.hpp"
#include "system.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Reads the grades on standard input, one white-space separated entry at a
// time, through a fixed buffer: memory stays bounded whatever the input.

// How much of the input one read may take.
inline constexpr std::size_t INPUT_BUFFER_SIZE = 65536;

// How much of what is dropped after a typo one read may take.
inline constexpr std::size_t DROP_BUFFER_SIZE = 4096;

// The reader's buffers, kept apart from it: they are large, and in static
// storage the pages that a run never touches cost nothing. Only bytes that
// were read are ever looked at, so they need no clearing either.
struct ReaderBuffers {
    std::array<char, MAX_ENTRY_LENGTH + 1> entry;
    std::array<char, INPUT_BUFFER_SIZE> input;
    // What is dropped after a typo, apart from the input, where the typo's
    // own text may still lie while its message is written.
    std::array<char, DROP_BUFFER_SIZE> dropped;
};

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

// Each kind fills in only its own fields; the others keep these values.
struct Entry {
    EntryKind kind = EntryKind::end_of_input;
    float grade = 0.0F; // of a grade
    // Of a grade or an invalid entry: the entry as read, all of it or
    // MAX_ENTRY_LENGTH + 1 bytes of a longer one; it stays valid until the
    // next entry is read.
    std::string_view text{};
    // Of an invalid entry that does not come from a terminal: the line on
    // which it begins, counted from 1 at the start of the file; a line ends
    // at a line feed, at a carriage return, or at both together.
    std::int64_t line = 0;
    os::Error error = 0; // of a failure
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

class EntryReader {
  public:
    // Whatever is buffered in tied_output is written before each wait for
    // input, so that a prompt is on the screen before its answer is awaited;
    // what the terminal echoes is told to screen.
    EntryReader(Output& tied_output, Screen& screen, ReaderBuffers& buffers)
        : terminal_(os::input_terminal()), tied_output_(tied_output), screen_(screen), entry_(buffers.entry),
          input_(buffers.input), dropped_(buffers.dropped)
    {
    }

    // The next entry. It ends at white space or at the end of the input; the
    // byte after it is looked at but left unread.
    [[nodiscard]] Entry next_entry();

    [[nodiscard]] bool at_terminal() const { return terminal_.is_terminal; }

    // After a typo at a terminal, before its message: has the terminal hand
    // over each key as it is typed, and drops what has come after the typo
    // so far, so that where its echo left the cursor is known.
    void start_dropping();

    // Then, after the message: drops the rest of the typo's line, waiting
    // for the line's end if it has not been typed yet, and whatever else
    // arrives until the terminal has been quiet for QUIET_MILLISECONDS, so
    // that the next entry read is one typed after the grade was asked for
    // again; puts the terminal's modes back. Returns whether a key other
    // than white space was dropped.
    [[nodiscard]] bool discard_pending();

    // Leaves a file that the input comes from just past the last entry read.
    void give_back_unread() const;

  private:
    enum class State { open, ended, read_failed, write_failed };

    [[nodiscard]] std::optional<EntryKind> skip_to_entry();
    [[nodiscard]] std::string_view gather_entry(std::size_t begin);
    [[nodiscard]] std::size_t end_of_entry() const;
    [[nodiscard]] bool skip_byte_order_mark();
    // Apart from the skip of a space or two between grades, so that its
    // frame holds nothing it does not need.
    [[gnu::noinline]] void skip_long_space();
    [[nodiscard]] bool drop_arriving(int milliseconds, bool echoed_before_output = false);
    void drop(std::string_view bytes);
    [[nodiscard]] std::int64_t lines_before_start();
    [[nodiscard]] bool refill();
    [[nodiscard]] bool read_more();
    [[nodiscard]] std::optional<bool> show_prompt();
    void took_from_terminal(std::string_view bytes, bool echoed_before_prompt);
    void echoed(std::string_view bytes, bool before_prompt = false);
    [[nodiscard]] Entry entry_for(EntryKind kind) const;
    [[nodiscard]] std::string_view buffered() const { return {input_.data() + begin_, end_ - begin_}; }

    os::InputTerminal terminal_;
    // Whether the terminal shows anything of what is typed.
    bool echoes_ = terminal_.echoes || (terminal_.canonical && terminal_.echoes_line_ends);
    // A canonical terminal hands over a line whole, or what came before a
    // Ctrl-D typed in it: either way, the end of a read is the end of a line.
    bool reads_whole_lines_ = terminal_.is_terminal && terminal_.canonical;
    Output& tied_output_;
    Screen& screen_;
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
    // Whether what the last read took was typed ahead of the prompt it
    // answers, and so echoed before it.
    bool typed_ahead_ = false;
    // While input is dropped after a typo: the terminal's modes for it,
    // whether the typo's line has ended, and whether a key other than white
    // space has been dropped.
    std::optional<os::KeyByKey> key_by_key_;
    bool typo_line_ended_ = false;
    bool dropped_a_key_ = false;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::array<char, MAX_ENTRY_LENGTH + 1>& entry_;
    std::array<char, INPUT_BUFFER_SIZE>& input_;
    std::array<char, DROP_BUFFER_SIZE>& dropped_;
};
