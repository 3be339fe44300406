// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Numbers written the way printf writes them, without printf's cost.

// The decimals that "%f" writes.
inline constexpr int FRACTION_DIGITS = 6;

// The digits of the largest float: 2^128 - 2^104 has 39.
inline constexpr std::size_t LARGEST_FLOAT_DIGITS = 39;

// Long enough for a sign, the integer part of the largest float, the point
// and the decimals; and for any 64-bit integer.
inline constexpr std::size_t NUMBER_TEXT_CAPACITY = 1 + LARGEST_FLOAT_DIGITS + 1 + FRACTION_DIGITS;

// Each writes at `out`, which has room for NUMBER_TEXT_CAPACITY characters,
// and returns the end of what it wrote.

// As printf("%d", value), for any width of integer.
char* write_integer(std::int64_t value, char* out);

// As printf("%f", (double)value): the exact value rounded to six decimals,
// ties to even, and "inf" or "-inf"; any NaN, whatever its sign, is "-nan",
// as x86 writes the NaN it makes.
char* write_fixed(float value, char* out);

struct NumberText {
    std::array<char, NUMBER_TEXT_CAPACITY> characters{};
    std::size_t length = 0;

    [[nodiscard]] std::string_view view() const { return {characters.data(), length}; }
};

[[nodiscard]] NumberText integer_text(std::int64_t value);
[[nodiscard]] NumberText fixed_text(float value);
