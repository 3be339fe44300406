// SPDX-License-Identifier: MIT
#include "white_space.hpp"

#include <algorithm>
#include <array>
#include <cstring>

// White space can run to hundreds of megabytes, and skipping it must keep up
// with the pipe it comes from, which a byte at a time does not: a long run is
// skipped by the C library's strspn, which looks at many bytes at a time, and
// its line ends are counted by memchr and by blocks of bytes.

namespace {

// What strspn takes for white space: is_entry_space's six bytes.
constexpr char SPACE_BYTES[] = " \t\n\v\f\r";

// Most runs are a line end or a space or two; up to this many bytes are
// taken one at a time, which costs less than setting up strspn.
constexpr std::size_t SHORT_RUN = 16;

// strspn stops only at a byte that is not white space, and bytes does not
// end with one: a long run is copied piece by piece into a buffer that ends
// with a NUL, which is no white space.
constexpr std::size_t PIECE_SIZE = 1024;

// Line feeds are counted in blocks of this many bytes: GCC at -O2
// vectorizes a loop of a fixed count, where std::count goes a byte at a time.
constexpr std::size_t COUNT_BLOCK = 64;

std::int64_t count_line_feeds(char const* begin, char const* end)
{
    std::int64_t count = 0;
    for (; end - begin >= static_cast<std::ptrdiff_t>(COUNT_BLOCK); begin += COUNT_BLOCK) {
        unsigned block = 0;
        for (std::size_t index = 0; index < COUNT_BLOCK; ++index)
            block += begin[index] == '\n' ? 1U : 0U;
        count += block;
    }
    return count + std::count(begin, end, '\n');
}

// Whether the byte at `at` ends a line, given the byte before it: a
// carriage return does, and so does a line feed that comes right after
// anything but a carriage return. Without a branch, so that GCC vectorizes
// the blocks.
constexpr unsigned ends_line(char const* at)
{
    auto const is = [](char byte, char wanted) { return static_cast<unsigned>(byte == wanted); };
    return is(at[0], '\r') | (is(at[0], '\n') & (1U - is(at[-1], '\r')));
}

// The line ends of a run that holds carriage returns, in blocks as line
// feeds are.
std::int64_t count_mixed_line_ends(std::string_view run)
{
    char const* at = run.data();
    char const* const end = at + run.size();
    std::int64_t count = 0;
    for (; end - at >= static_cast<std::ptrdiff_t>(COUNT_BLOCK); at += COUNT_BLOCK) {
        unsigned block = 0;
        for (std::size_t index = 0; index < COUNT_BLOCK; ++index)
            block += ends_line(at + index);
        count += block;
    }
    for (; at < end; ++at)
        count += ends_line(at);
    return count;
}

// Counts the line ends of a run of white space, and says, as
// LineCounter::take does, whether its last byte was a carriage return. The
// byte before the run can be read: it holds a carriage return where what
// was counted before ended with one.
void count_line_ends(std::string_view run, LineCounter& lines)
{
    if (run.empty())
        return;
    if (std::memchr(run.data(), '\r', run.size()) != nullptr) {
        lines.line_ends += count_mixed_line_ends(run);
        lines.after_carriage_return = run.back() == '\r';
        return;
    }
    // Only line feeds end lines here, each one but a line feed right after
    // the carriage return that ended what was counted before.
    auto const* const first_feed = static_cast<char const*>(std::memchr(run.data(), '\n', run.size()));
    if (first_feed != nullptr) {
        lines.line_ends += count_line_feeds(first_feed, run.data() + run.size()) -
                           (lines.after_carriage_return && first_feed == run.data() ? 1 : 0);
    }
    lines.after_carriage_return = false;
}

// How long the run of white space at the start of bytes is, which is longer
// than SHORT_RUN; its line ends are counted on in lines.
std::size_t skip_long_run(std::string_view bytes, LineCounter& lines)
{
    // The piece, after the byte before it; only the bytes put in are looked
    // at.
    std::array<char, 1 + PIECE_SIZE + 1> buffer;
    char* const piece = buffer.data() + 1;
    std::size_t length = 0;
    while (length < bytes.size()) {
        std::size_t const size = std::min(PIECE_SIZE, bytes.size() - length);
        piece[-1] = lines.after_carriage_return ? '\r' : '\0';
        std::memcpy(piece, bytes.data() + length, size);
        piece[size] = '\0';
        std::size_t const run = std::strspn(piece, SPACE_BYTES);
        count_line_ends({piece, run}, lines);
        length += run;
        if (run < size)
            break;
    }
    return length;
}

} // namespace

std::size_t skip_space(std::string_view bytes, LineCounter& lines)
{
    std::size_t length = 0;
    for (; length < bytes.size() && length < SHORT_RUN; ++length) {
        if (!is_entry_space(bytes[length]))
            return length;
        lines.take(bytes[length]);
    }
    if (length == bytes.size())
        return length;
    return length + skip_long_run({bytes.data() + length, bytes.size() - length}, lines);
}
