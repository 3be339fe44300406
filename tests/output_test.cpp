// SPDX-License-Identifier: MIT
// Buffered output on simulated streams: numbers as printf writes them,
// whether a print fits in what is left of the buffer, a failure that stays,
// and what goes first.

#include "output.hpp"
#include "simulated_system.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace {

class Buffered : public testing::Test {
  protected:
    void SetUp() override { simulated_streams = {}; }
};

TEST_F(Buffered, WritesNumbersAsPrintfDoes)
{
    std::array<char, 256> buffer{};
    Output output{os::standard_streams(), os::Stream::output, buffer};
    output.print(0, " ", 9, " ", 10, " ", -1, " ", 2147483647, " ", std::int64_t{-9223372036854775807 - 1},
                 " ", 7.5F);
    EXPECT_EQ(output.flush(), 0);
    EXPECT_EQ(simulated_streams.output, "0 9 10 -1 2147483647 -9223372036854775808 7.500000");
}

// Whether a print fits is judged on each part at its longest, against what
// the buffer has left past the byte kept in front: a print that fills it to
// its last byte fits, one byte more does not. Nothing is ever written past
// the buffer's end.
TEST_F(Buffered, FitsAPrintUpToTheBuffersLastByte)
{
    std::array<char, 20> memory{};
    memory.fill('#');
    std::span<char> const buffer{memory.data(), 16}; // a byte kept for a line break, and 15
    Output output{os::standard_streams(), os::Stream::output, buffer};
    EXPECT_TRUE(output.fits("abcdefghij"));
    output.print("abcdefghij");
    EXPECT_TRUE(output.fits(std::string_view{"kl"}, "mno"));
    EXPECT_FALSE(output.fits(std::string_view{"kl"}, "mnop"));
    output.print(std::string_view{"kl"}, "mno");
    EXPECT_FALSE(output.fits("p"));
    EXPECT_FALSE(output.fits(std::string_view{"p"}));
    EXPECT_EQ(std::string_view(memory.data() + buffer.size(), memory.size() - buffer.size()), "####");
    EXPECT_EQ(simulated_streams.output, "");
    EXPECT_EQ(output.flush(), 0);
    EXPECT_EQ(simulated_streams.output, "abcdefghijklmno");
    EXPECT_TRUE(output.fits(std::string(15, 'x')));
}

// A number takes its longest text's room, whatever its value.
TEST_F(Buffered, MakesRoomForANumberAtItsLongest)
{
    auto const fits_twice = [](auto number) {
        std::array<char, 1 + NUMBER_TEXT_CAPACITY> buffer{};
        Output output{os::standard_streams(), os::Stream::output, buffer};
        bool const first = output.fits(number);
        output.print(number);
        return std::array<bool, 2>{first, output.fits(number)};
    };
    using Fits = std::array<bool, 2>;
    EXPECT_EQ(fits_twice(7), (Fits{true, false}));
    EXPECT_EQ(fits_twice(std::int64_t{12}), (Fits{true, false}));
    EXPECT_EQ(fits_twice(1.5F), (Fits{true, false}));
}

// After a write fails, what is printed is dropped, and every flush tells
// the same failure.
TEST_F(Buffered, KeepsAFailure)
{
    simulated_streams.output_fails = true;
    simulated_streams.output_limit = 3;
    std::array<char, 64> buffer{};
    Output output{os::standard_streams(), os::Stream::output, buffer};
    output.print("Aluno 0");
    EXPECT_EQ(output.flush(), EPIPE);
    output.print("Aluno 1");
    EXPECT_EQ(output.flush(), EPIPE);
    EXPECT_EQ(output.flush(), EPIPE);
    EXPECT_EQ(simulated_streams.output, "Alu");
    EXPECT_EQ(simulated_streams.failed_writes, 1);
}

// A line feed or a carriage return asked for goes out in front of what is
// buffered, in the same write, whatever the buffer's first byte held.
TEST_F(Buffered, PutsALineStartFirstInTheSameWrite)
{
    std::array<char, 64> buffer{};
    buffer.fill('x');
    Output output{os::standard_streams(), os::Stream::output, buffer};
    output.print("Aluno 0 Informe a nota p2:");
    EXPECT_EQ(output.flush('\n'), 0);
    output.print("Media= ");
    EXPECT_EQ(output.flush(), 0);
    output.print("Aluno 1");
    EXPECT_EQ(output.flush('\r'), 0);
    EXPECT_EQ(simulated_streams.output, "\nAluno 0 Informe a nota p2:Media= \rAluno 1");
}

} // namespace
