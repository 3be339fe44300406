// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

// What separates entries, and where lines end. Every path that passes over
// bytes counts their lines here, in a file, a pipe or at a terminal alike.

// Space, tab, newline, carriage return, vertical tab and form feed.
[[nodiscard]] constexpr bool is_entry_space(char character)
{
    return character == ' ' || (character >= '\t' && character <= '\r');
}

[[nodiscard]] constexpr bool is_line_end(char character)
{
    return character == '\n' || character == '\r';
}

// Whether bytes hold a line end.
[[nodiscard]] constexpr bool holds_line_end(std::string_view bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), is_line_end);
}

// What Ctrl-D sends out of canonical mode.
inline constexpr char END_OF_TRANSMISSION = '\x04';

// The C0 control characters and DEL.
[[nodiscard]] constexpr bool is_control(char character)
{
    auto const byte = static_cast<unsigned char>(character);
    return byte < 0x20 || byte == 0x7F;
}

// Counts the lines that bytes end, one byte at a time, however the bytes are
// split: a line ends at a line feed, at a carriage return, or at both
// together (CR LF).
struct LineCounter {
    std::int64_t line_ends = 0;
    bool after_carriage_return = false;

    // Whether byte ends a line.
    bool take(char byte)
    {
        bool const ends_a_line = byte == '\r' || (byte == '\n' && !after_carriage_return);
        line_ends += ends_a_line ? 1 : 0;
        after_carriage_return = byte == '\r';
        return ends_a_line;
    }

    // Bytes that hold no line end, such as an entry's, were passed over.
    void take_text() { after_carriage_return = false; }
};

// How long the run of white space at the start of bytes is; its line ends
// are counted on in lines.
[[nodiscard]] std::size_t skip_space(std::string_view bytes, LineCounter& lines);
