// SPDX-License-Identifier: MIT
// The skip of white space and its count of line ends: the first bytes of a
// run are taken one at a time, the rest a kilobyte at a time through a
// copy that strspn reads, and its line feeds counted in blocks of 64. The
// edges between the two, between the kilobytes and between the blocks, are
// where a count could go wrong.

#include "white_space.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Lines end at a carriage return, and at a line feed that does not follow one.
std::int64_t line_ends_of(std::string_view text)
{
    std::int64_t count = 0;
    char before = '\0';
    for (char const byte : text) {
        if (byte == '\r' || (byte == '\n' && before != '\r'))
            ++count;
        before = byte;
    }
    return count;
}

// Where the bytes taken one at a time end, where the first block of line
// feeds counted together ends, and where the copies that strspn reads end,
// each with its neighbours.
std::vector<std::size_t> const EDGES = {0, 1, 15, 16, 17, 79, 80, 81, 1039, 1040, 1041, 2063, 2064, 2065};

TEST(SkipSpace, StopsAtTheFirstByteThatIsNotWhiteSpaceAndCountsLineEnds)
{
    for (std::string const spaces : {" \t\n\v\f\r", " \t\n\v\f", " ", "\n"}) {
        for (int byte = 0; byte < 256; ++byte) {
            bool const is_space =
                std::string(" \t\n\v\f\r").find(static_cast<char>(byte)) != std::string::npos;
            for (std::size_t const position : EDGES) {
                std::string text;
                for (std::size_t index = 0; index < position; ++index)
                    text += spaces[(index * 5 + index / 7) % spaces.size()];
                text += static_cast<char>(byte);
                text += "  7";
                LineCounter lines;
                std::size_t const length = is_space ? text.size() - 1 : position;
                EXPECT_EQ(skip_space(text, lines), length) << "byte " << byte << " at " << position;
                EXPECT_EQ(lines.line_ends, line_ends_of(std::string_view(text).substr(0, length)))
                    << "byte " << byte << " at " << position;
                EXPECT_EQ(lines.after_carriage_return, length != 0 && text[length - 1] == '\r')
                    << "byte " << byte << " at " << position;
            }
        }
    }
}

// A run that goes on to the end of the bytes ends there, whatever lies in
// memory after them: white space, or (at the end of the vector, which has
// no NUL) memory that is not the bytes', which the sanitizers watch.
TEST(SkipSpace, EndsAtTheEndOfTheBytes)
{
    for (char const filler : {' ', '\n', '\r'}) {
        for (std::size_t const size : EDGES) {
            for (std::size_t const length : {size, size + 1024}) {
                std::vector<char> const memory(length + 100, filler);
                for (std::string_view const bytes : {std::string_view(memory.data(), length),
                                                     std::string_view(memory.data() + 100, length)}) {
                    LineCounter lines;
                    EXPECT_EQ(skip_space(bytes, lines), length) << length << " of " << int{filler};
                    EXPECT_EQ(lines.line_ends, filler == ' ' ? 0 : static_cast<std::int64_t>(length))
                        << length << " of " << int{filler};
                }
            }
        }
    }
}

// A CR LF counts once, and a CR and a LF apart count twice, wherever each
// falls against the edges, in one call or split across two; spaces or
// line feeds around them.
TEST(SkipSpace, CountsEachLineEndOnceAcrossEdgesAndCalls)
{
    for (char const filler : {' ', '\n'}) {
        for (std::size_t const position : EDGES) {
            for (std::string const line_end : {"\r\n", "\r", "\r \n", "\r\r\n", "\n\r"}) {
                for (std::size_t const gap : {0U, 1U, 1024U}) {
                    std::string text = std::string(position, filler) + line_end;
                    text.insert(position + 1, std::string(gap, filler));
                    std::string const input = text + std::string(1100, filler) + "x";
                    std::string_view const whole = input;
                    std::string const name = std::to_string(position) + " " +
                                             testing::PrintToString(line_end) + " " + std::to_string(gap) +
                                             " among " + std::to_string(filler);
                    LineCounter lines;
                    EXPECT_EQ(skip_space(whole, lines), whole.size() - 1) << name;
                    EXPECT_EQ(lines.line_ends, line_ends_of(input)) << name;
                    for (std::size_t const split : {position, position + 1, position + 2}) {
                        LineCounter split_lines;
                        EXPECT_EQ(skip_space(whole.substr(0, split), split_lines), split) << name;
                        EXPECT_EQ(skip_space(whole.substr(split), split_lines), whole.size() - 1 - split)
                            << name << " split at " << split;
                        EXPECT_EQ(split_lines.line_ends, line_ends_of(input))
                            << name << " split at " << split;
                    }
                }
            }
        }
    }
}

} // namespace
