// SPDX-License-Identifier: MIT
// The grammar of a grade and its value, against strtof.

#include "grade_grammar.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

float strtof_of(std::string const& text)
{
    return std::strtof(text.c_str(), nullptr);
}

// Same float, bit for bit: tells -0 from 0 and keeps infinities exact.
void expect_same_float(std::optional<float> parsed, float expected, std::string const& text)
{
    ASSERT_TRUE(parsed.has_value()) << '"' << text << '"';
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*parsed), std::bit_cast<std::uint32_t>(expected))
        << '"' << text << '"';
}

TEST(ParseGrade, ReadsPlainDecimalNumbersAsStrtofDoes)
{
    for (std::string const text :
         {"7", "7.5", "+3", "-1", ".5", "5.", "3e38", "1E-2", "007.50", "0", "-0", "+0.0e0", "5.999999",
          "5.9999999", "1e39", "-1e39", "1e-46", "1e-45", "1.4e-45", "3.4028235e38", "3.4028236e38",
          "16777217", "0.1", "123456789012345678901234567890", "1e+0010", "0e999999999999", "1.17549435e-38",
          "6.0000000000000000001",
          "0.000000000000000000000000000000000000000000001401298464324817070923729583289916131280",
          // The exponent does not wrap around.
          "1e4294967296", "-1e4294967296", "1e-4294967296", "1e99999999999999999999"}) {
        expect_same_float(parse_grade(text), strtof_of(text), text);
    }
}

// Few significant digits behind a long fraction: the exponent and the
// fraction's length together give the scale.
TEST(ParseGrade, ReadsLongFractionsWithAnExponentAsStrtofDoes)
{
    for (std::string const& text :
         {"0." + std::string(95, '0') + "1e0", "0." + std::string(99, '0') + "1e2",
          "0." + std::string(99, '0') + "75e100", "-0." + std::string(40, '0') + "5e41",
          "1.5e-" + std::string(40, '0') + "1"}) {
        expect_same_float(parse_grade(text), strtof_of(text), text);
    }
}

// An entry is a part of a longer buffer: nothing past its end counts.
TEST(ParseGrade, LooksAtNothingPastTheEnd)
{
    std::string_view const buffer = "1e+5 7.5 -5";
    EXPECT_FALSE(parse_grade(buffer.substr(0, 2)).has_value()) << "\"1e\" before a +";
    EXPECT_FALSE(parse_grade(buffer.substr(0, 3)).has_value()) << "\"1e+\" before a 5";
    EXPECT_FALSE(parse_grade(buffer.substr(9, 1)).has_value()) << "\"-\" before a 5";
    expect_same_float(parse_grade(buffer.substr(5, 2)), 7.0F, "\"7.\" before a 5");
}

TEST(ParseGrade, RejectsEverythingElse)
{
    for (std::string const text :
         {"",      "7,5", "x",     ",",     "7x", "-",  ".",   "1e",    "inf",      "nan",  "0x10",
          "1e+",   "e5",  "+-1",   "1.2.3", " 7", "7 ", "--1", "1e5.5", "Infinity", "1ee5", ".e1",
          "1_000", "٣",   "0x1p3", "NAN",   "+",  "-.", "1e-", "\x00",  "1..2"}) {
        EXPECT_FALSE(parse_grade(text).has_value()) << '"' << text << '"';
    }
}

// Short grades take a path of their own; they must read as any other.
TEST(ParseGrade, ReadsShortGradesAsStrtofDoes)
{
    for (std::string const text : {"7", "10", "0", "00", "5.", ".5", "9.5", "6.25", "5.999999", "5.9999999",
                                   "12345678", "99999999", "16777217", "0.000001", "1234.567", "0000007."}) {
        expect_same_float(parse_grade(text), strtof_of(text), text);
    }
    for (std::string const text : {".", "..", "1.2.", "7a", "a7", "5,5", "9999999.9x"})
        EXPECT_FALSE(parse_grade(text).has_value()) << '"' << text << '"';
}

TEST(ParseGrade, TakesEntriesUpTo4096Bytes)
{
    std::string const longest = std::string(MAX_ENTRY_LENGTH - 1, '0') + "7";
    expect_same_float(parse_grade(longest), 7.0F, "4095 zeros and 7");
    EXPECT_FALSE(parse_grade("0" + longest).has_value());
    // All 4096 bytes significant, and beyond the range.
    std::string const largest = "1" + std::string(MAX_ENTRY_LENGTH - 1, '0');
    expect_same_float(parse_grade(largest), INFINITY, "1 and 4095 zeros");
    // As long, with every digit significant.
    for (std::string const& text :
         {"1" + std::string(MAX_ENTRY_LENGTH - 1, '0'), "0." + std::string(MAX_ENTRY_LENGTH - 3, '0') + "1",
          "-." + std::string(MAX_ENTRY_LENGTH - 6, '3') + "e-30",
          std::string(MAX_ENTRY_LENGTH - 6, '9') + "e-4059"}) {
        ASSERT_EQ(text.size(), MAX_ENTRY_LENGTH);
        expect_same_float(parse_grade(text), strtof_of(text), text.substr(0, 10) + "...");
        EXPECT_FALSE(parse_grade(text + "0").has_value());
    }
}

// Out of the floats' range, a number is read as strtof reads it: beyond the
// largest float as infinity, closer to zero than half the smallest as zero,
// each with its sign. Which of the two depends on all of the number: its
// digits before the point, the zeros that open its fraction and its
// exponent.
TEST(ParseGrade, ReadsNumbersOutOfRangeAsInfinityOrZero)
{
    float const infinity = std::numeric_limits<float>::infinity();
    float const largest = std::numeric_limits<float>::max();
    float const smallest = std::numeric_limits<float>::denorm_min();
    struct Case {
        std::string text;
        float value;
    };
    for (Case const& entry : std::vector<Case>{
             {"1e39", infinity},
             {"-1e39", -infinity},
             {"+1e39", infinity},
             // 2^128 - 2^103, halfway between the largest float and 2^128,
             // rounds to even: to infinity. Below it, the largest float.
             {"340282356779733661637539395458142568448", infinity},
             {"340282356779733661637539395458142568447.9", largest},
             {"-3.4028235677973366163753939545814256844799e38", -largest},
             {"1" + std::string(50, '0') + "e-11", infinity},
             {"0.0001e43", infinity},
             // A fraction of zeros alone weighs nothing.
             {"1" + std::string(40, '0') + ".00", infinity},
             {"1e99999999999999999999", infinity},
             // Every digit of the exponent weighs: 1e1099 * 1e-1000 and
             // 1e954 * 1e-1000.
             {"1" + std::string(1099, '0') + "e-1000", infinity},
             {"1" + std::string(954, '0') + "e-1000", 0.0F},
             {"1e-46", 0.0F},
             {"-1e-46", -0.0F},
             {"+1e-46", 0.0F},
             // Half the smallest float rounds to even: to zero. Above it,
             // the smallest float.
             {"7."
              "0064923216240853546186479164495806564013097093825788587853414194489554134293030074331909418106"
              "0791"
              "015625e-46",
              0.0F},
             {"-7."
              "0064923216240853546186479164495806564013097093825788587853414194489554134293030074331909418106"
              "0"
              "791015626e-46",
              -smallest},
             {"1e-45", smallest},
             {"0." + std::string(50, '0') + "1e4", 0.0F},
             {"-0." + std::string(50, '0') + "1e4", -0.0F},
             {"123456789e-55", 0.0F},
             {"1e-99999999999999999999", 0.0F},
             {"-0e99999999999999999999", -0.0F},
         }) {
        expect_same_float(parse_grade(entry.text), entry.value, entry.text);
        expect_same_float(strtof_of(entry.text), entry.value, "strtof of " + entry.text);
    }
}

// std::from_chars reads no '+': the program reads a grade with one as it
// reads it without.
TEST(ParseGrade, ReadsALeadingPlusAsNoSign)
{
    for (std::string const text : {"7.5", "0", ".5", "5.", "10e-1", "3e38", "1e39", "1e-45", "1e-46"})
        expect_same_float(parse_grade("+" + text), strtof_of(text), "+" + text);
    for (std::string const text : {"+", "++1", "+-1", "-+1", "+.", "+e5", "+ 1", "1+"})
        EXPECT_FALSE(parse_grade(text).has_value()) << '"' << text << '"';
}

// Random plain decimal numbers, biased towards the hard cases: long digit
// strings, values near the ends of the binary32 range, and decimal numbers
// close to a halfway point between two floats.
std::string random_entry(std::mt19937& random)
{
    std::uniform_int_distribution<int> pick(0, 99);
    std::string text;
    int const sign = pick(random) % 3;
    text += sign == 0 ? "" : sign == 1 ? "-" : "+";
    if (pick(random) < 30) {
        // A halfway point between two neighbouring floats, or a hair off it.
        float const low = std::bit_cast<float>(static_cast<std::uint32_t>(random() % 0x7F7FFFFFU));
        double const halfway =
            (static_cast<double>(low) + static_cast<double>(std::nextafter(low, INFINITY))) / 2.0;
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "%.*e", pick(random) % 2 == 0 ? 30 : 8 + pick(random) % 10,
                      halfway);
        return text + buffer;
    }
    int const integer_digits = pick(random) % 12;
    int const fraction_digits = pick(random) % 3 == 0 ? -1 : pick(random) % 12;
    if (integer_digits == 0 && fraction_digits <= 0)
        text += "0";
    for (int digit = 0; digit < integer_digits; ++digit)
        text += static_cast<char>('0' + random() % 10);
    if (fraction_digits >= 0) {
        text += '.';
        for (int digit = 0; digit < fraction_digits; ++digit)
            text += static_cast<char>('0' + random() % 10);
    }
    if (pick(random) < 50) {
        text += pick(random) % 2 == 0 ? 'e' : 'E';
        int const exponent_sign = pick(random) % 3;
        text += exponent_sign == 0 ? "" : exponent_sign == 1 ? "-" : "+";
        text += std::to_string(pick(random) % 3 == 0 ? pick(random) % 12 : pick(random) % 60);
    }
    return text;
}

TEST(ParseGrade, AgreesWithStrtofOnGeneratedEntries)
{
    std::mt19937 random(20261222);
    for (int count = 0; count < 20000; ++count) {
        std::string const text = random_entry(random);
        expect_same_float(parse_grade(text), strtof_of(text), text);
    }
}

} // namespace
