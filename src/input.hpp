// SPDX-License-Identifier: MIT
#pragma once

#include "grade_number.hpp"
#include "system.hpp"
#include "white_space.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Standard input, read through a fixed buffer and split into white-space
// separated entries: memory stays bounded whatever the input. What is read
// and when is decided by the caller; this part reads when it is told to.

// Whether an entry's text is longer than a grade may be. From a file or a
// pipe such an entry is the last one read: it may never end.
[[nodiscard]] constexpr bool is_overlong(std::string_view text)
{
    return text.size() > MAX_ENTRY_LENGTH;
}

// What a byte-order mark at the start of the input says it is written in.
enum class Encoding { utf8, utf16, utf32 };

// How much of the input one read may take.
inline constexpr std::size_t INPUT_BUFFER_SIZE = 65536;

// The input's buffers, kept apart from it: they are large, and in static
// storage the pages that a run never touches cost nothing. Only bytes that
// were read are ever looked at, so they need no clearing either.
struct InputBuffers {
    // An entry that runs on past the end of a read, gathered: all of it, or
    // the first MAX_ENTRY_LENGTH + 1 bytes of a longer one.
    std::array<char, MAX_ENTRY_LENGTH + 1> gathered_entry;
    std::array<char, INPUT_BUFFER_SIZE> input;
};

class Input {
  public:
    // from_terminal: standard input is a terminal, whose lines are not
    // numbered and whose input cannot be given back.
    Input(InputBuffers& buffers, bool from_terminal)
        : from_terminal_(from_terminal), gathered_(buffers.gathered_entry), input_(buffers.input)
    {
    }

    // Reads more after what is buffered, into an empty buffer once all of it
    // was taken; what was read is then at the end of buffered().
    [[nodiscard]] os::ReadResult read();

    // What was read and not taken yet.
    [[nodiscard]] std::string_view buffered() const { return {input_.data() + begin_, end_ - begin_}; }

    // The lines that what was taken ended.
    [[nodiscard]] LineCounter& lines() { return lines_; }

    // Takes count bytes of white space, whose lines the caller counted.
    void take(std::size_t count) { begin_ += count; }

    // Takes the white space that what is buffered begins with.
    void skip_space() { begin_ += ::skip_space(buffered(), lines_); }

    // Takes all that is buffered, and returns it.
    [[nodiscard]] std::string_view take_all();

    // Whether what was read so far could still become a byte-order mark.
    [[nodiscard]] bool may_become_a_mark() const;

    // Editors on Windows often begin a UTF-8 file with a byte-order mark,
    // which is skipped. A file saved as UTF-16 or UTF-32 begins with one
    // too, and its grades cannot be read. The encoding that the mark names;
    // UTF-8 where there is none.
    [[nodiscard]] Encoding skip_byte_order_mark();

    // Takes the entry that what is buffered begins with. Whole when it ends
    // before the end of what was read, the read that brought it ended it
    // (read_ends_it), or, from a file or a pipe, it is too long to be a
    // grade; otherwise take_rest_of_entry goes on with it after each read,
    // until it is whole or the input ends.
    [[nodiscard]] bool take_entry(bool read_ends_it);
    [[nodiscard]] bool take_rest_of_entry();

    // The entry taken last, all of it or MAX_ENTRY_LENGTH + 1 bytes of a
    // longer one; it stays valid until the next read.
    [[nodiscard]] std::string_view entry() const { return entry_; }

    // Whether the entry taken last ends the reading: from a file or a pipe
    // nothing after an entry too long to be a grade is looked at, what is
    // buffered included.
    [[nodiscard]] bool ends_reading() const;

    // The lines that a file on standard input ends before the point where
    // this run began to read it: another run may have read the start of the
    // same file. Counted once, at the first message that names a line, and
    // kept: that point does not move when another holder of the same open
    // file moves its offset later.
    [[nodiscard]] std::int64_t lines_before_start();

    // Leaves a file that the input comes from just past the last entry taken.
    void give_back_unread() const;

  private:
    [[nodiscard]] std::size_t end_of_entry() const;
    void gather(std::size_t begin);

    bool from_terminal_;
    LineCounter lines_;
    std::optional<std::int64_t> lines_before_start_;
    std::uint64_t bytes_read_ = 0;
    std::string_view entry_;
    std::size_t gathered_length_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::array<char, MAX_ENTRY_LENGTH + 1>& gathered_;
    std::array<char, INPUT_BUFFER_SIZE>& input_;
};
