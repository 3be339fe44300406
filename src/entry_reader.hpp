#pragma once

#include "console_output.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// Reads the grades typed on the input, one white-space separated entry at a
// time, through a fixed buffer: memory stays bounded whatever the input.

// A longer entry cannot be a grade anyone meant to type.
inline constexpr std::size_t MAX_ENTRY_LENGTH = 4096;

enum class EntryKind {
    grade,        // a valid entry, read into `grade`
    invalid,      // not a plain decimal number; `text` is what was typed
    end_of_input, // the input ended before an entry began
    read_failed,  // reading failed with `error`
    write_failed, // the tied output could not be written, with `error`
};

struct Entry {
    EntryKind kind = EntryKind::end_of_input;
    float grade = 0.0F;
    // The entry as read: all of it, or MAX_ENTRY_LENGTH + 1 bytes of a longer one.
    std::string_view text;
    int error = 0;
};

// Space, tab, newline, carriage return, vertical tab and form feed.
[[nodiscard]] constexpr bool is_entry_space(char character)
{
    return character == ' ' || (character >= '\t' && character <= '\r');
}

// How many bytes at the start of `bytes` are entry spaces.
[[nodiscard]] std::size_t leading_space_count(std::string_view bytes);

// The nearest binary32 value of a plain decimal number (optional sign,
// digits with an optional point and fraction, optional exponent), exactly as
// a correctly rounded strtof gives it; nothing for any other text.
[[nodiscard]] std::optional<float> parse_grade(std::string_view entry);

class EntryReader {
  public:
    // Whatever is buffered in tied_output is written before each wait for
    // input, so that a prompt is on the screen before its answer is awaited.
    EntryReader(int file_descriptor, Output* tied_output)
        : file_descriptor_(file_descriptor), tied_output_(tied_output)
    {
    }

    // The next entry. It ends at white space or at the end of the input; the
    // byte after it is looked at but left unread.
    [[nodiscard]] Entry next_entry();

    // Drops the rest of the current input line, its line break included.
    void discard_line();

  private:
    enum class State { open, ended, read_failed, write_failed };

    [[nodiscard]] bool refill();
    [[nodiscard]] Entry entry_for_state() const;
    [[nodiscard]] std::string_view buffered() const { return {input_.data() + begin_, end_ - begin_}; }

    int file_descriptor_;
    Output* tied_output_;
    State state_ = State::open;
    int error_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    // Left uninitialised: only bytes that were read are ever looked at, and
    // clearing 64 KiB would cost more than the rest of a run.
    std::array<char, MAX_ENTRY_LENGTH + 1> entry_;
    std::array<char, 65536> input_;
};
