// SPDX-License-Identifier: MIT
#include "number_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace {

// What each writes, in a buffer of just NUMBER_TEXT_CAPACITY characters
// followed by bytes that must stay as they were.
template <typename Number>
std::string text_of(Number value, char* (*write)(Number, char*))
{
    std::array<char, NUMBER_TEXT_CAPACITY + 8> buffer{};
    buffer.fill('#');
    char* const end = write(value, buffer.data());
    EXPECT_EQ(std::string_view(buffer.data() + NUMBER_TEXT_CAPACITY, 8), "########")
        << "written past the room";
    return std::string(buffer.data(), end);
}

std::string fixed_text(float value)
{
    return text_of(value, write_fixed);
}

std::string integer_text(std::int64_t value)
{
    return text_of(value, write_integer);
}

std::string printf_fixed(float value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    return buffer;
}

void expect_as_printf(float value)
{
    EXPECT_EQ(fixed_text(value), printf_fixed(value)) << "bits " << std::bit_cast<std::uint32_t>(value);
}

TEST(FixedText, WritesWhatPrintfWrites)
{
    for (float const value : {0.0F,
                              -0.0F,
                              7.5F,
                              6.0F,
                              5.9999995F,
                              60.000004F,
                              30.000002F,
                              0.0078125F,
                              0.0234375F,
                              0.5F,
                              1e-7F,
                              5e-7F,
                              -5e-7F,
                              4.9999997e-7F,
                              0.9999995F,
                              0.99999994F,
                              9.9999995F,
                              16777215.0F,
                              16777216.0F,
                              3e38F,
                              -3e38F,
                              std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::denorm_min(),
                              INFINITY,
                              -INFINITY}) {
        expect_as_printf(value);
    }
    EXPECT_EQ(fixed_text(3e38F), "300000000549775575777803994281145270272.000000");
}

// The sign of a NaN depends on the processor that made it (inf + -inf is
// negative on x86, positive on ARM), and means nothing: every one prints as
// x86 users have always seen it.
TEST(FixedText, WritesEveryNotANumberAsMinusNan)
{
    for (std::uint32_t const bits : {0x7FC00000U, 0xFFC00000U, 0x7F800001U, 0xFFFFFFFFU})
        EXPECT_EQ(fixed_text(std::bit_cast<float>(bits)), "-nan") << "bits " << bits;
}

TEST(FixedText, AgreesWithPrintfOnRandomFloats)
{
    std::mt19937 random(7);
    for (int count = 0; count < 300000; ++count) {
        auto bits = static_cast<std::uint32_t>(random());
        // Most floats are tiny or huge; keep half of them where grades live.
        if (count % 2 == 0)
            bits = 0x30000000U + bits % 0x18000000U;
        float const value = std::bit_cast<float>(bits);
        if (!std::isnan(value))
            expect_as_printf(value);
    }
}

// Every float whose six-decimal rounding is a tie, in the range of grades.
TEST(FixedText, RoundsTiesToEvenAsPrintfDoes)
{
    for (std::uint32_t multiple = 1; multiple < 200000; multiple += 2)
        expect_as_printf(static_cast<float>(multiple) / 128.0F);
}

// The room for a number is what the longest float takes, and no more; the
// longest integer fits in it.
TEST(NumberTextCapacity, IsTheLongestFloatsText)
{
    EXPECT_EQ(fixed_text(-std::numeric_limits<float>::max()).size(), NUMBER_TEXT_CAPACITY);
    EXPECT_LE(integer_text(std::numeric_limits<std::int64_t>::min()).size(), NUMBER_TEXT_CAPACITY);
}

TEST(IntegerText, WritesWhatPrintfWrites)
{
    for (int const value : {0, 9, 10, -1, 123456789, INT_MAX, INT_MIN}) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%d", value);
        EXPECT_EQ(integer_text(value), buffer);
    }
    EXPECT_EQ(integer_text(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
    EXPECT_EQ(integer_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

} // namespace
