// SPDX-License-Identifier: MIT
#pragma once

#include "number_text.hpp"
#include "system.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

// Buffered output on a standard stream, written only when it has to be:
// before the program waits for input, and at the end.

// What standard output collects between two waits for input: far more than
// a whole class writes.
inline constexpr std::size_t OUTPUT_BUFFER_SIZE = 4096;
// The longest print on standard output, the report's line, holds two
// numbers and 26 characters; a print never needs more than the buffer holds,
// its first byte kept for a line break.
static_assert(OUTPUT_BUFFER_SIZE - 1 >= 2 * NUMBER_TEXT_CAPACITY + 26);

class Output {
  public:
    // Collects what is printed in buffer, whose first byte is kept for the
    // line break that may have to come before it, and which holds more than
    // any one print may need.
    Output(os::Streams const& streams, os::Stream stream, std::span<char> buffer)
        : streams_(streams), stream_(stream), buffer_(buffer)
    {
    }
    Output(Output const&) = delete;
    Output& operator=(Output const&) = delete;
    Output(Output&&) = delete;
    Output& operator=(Output&&) = delete;
    ~Output() = default;

    // Integers as "%d", floats as "%f" of their value widened to double.
    // The parts go straight in, one after another: whoever prints has made
    // sure that they fit, each at its longest.
    template <typename... Parts>
    void print(Parts const&... parts)
    {
        char* end = text() + used_;
        ((end = write_at(end, parts)), ...);
        used_ = static_cast<std::size_t>(end - text());
    }

    // Whether parts fit in what the buffer has left, each at its longest.
    template <typename... Parts>
    [[nodiscard]] bool fits(Parts const&... parts) const
    {
        return (longest(parts) + ...) <= buffer_.size() - 1 - used_;
    }

    // Writes what is buffered, after `first` unless it is '\0' (a line feed
    // or a carriage return that starts a row), in one write: 0, or the
    // failure. After a failure nothing more is written: whatever is printed
    // is dropped, and every later flush returns the same failure.
    [[nodiscard]] os::Error flush(char first = '\0');

    // What is buffered.
    [[nodiscard]] std::string_view pending() const { return {text(), used_}; }

    // Drops what is buffered, unwritten.
    void discard() { used_ = 0; }

  private:
    [[nodiscard]] char* text() const { return buffer_.data() + 1; }

    // The most that each kind of part can take.
    static std::size_t longest(std::string_view text) { return text.size(); }
    static constexpr std::size_t longest(int /*number*/) { return NUMBER_TEXT_CAPACITY; }
    static constexpr std::size_t longest(std::int64_t /*number*/) { return NUMBER_TEXT_CAPACITY; }
    static constexpr std::size_t longest(float /*number*/) { return NUMBER_TEXT_CAPACITY; }

    // Each writes its part at `out`, and returns the end of what it wrote. A
    // literal becomes a string_view whose length the compiler knows, so its
    // copy is a few moves.
    static char* write_at(char* out, std::string_view text)
    {
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }

    static char* write_at(char* out, int number) { return write_integer(number, out); }
    static char* write_at(char* out, std::int64_t number) { return write_integer(number, out); }
    static char* write_at(char* out, float number) { return write_fixed(number, out); }

    os::Streams const& streams_;
    os::Stream stream_;
    std::span<char> buffer_; // only the used_ bytes after the first are ever looked at
    os::Error error_ = 0;
    std::size_t used_ = 0;
};
