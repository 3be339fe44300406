// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

// Numbers written as printf writes them.

// The decimals that "%f" writes.
inline constexpr int FRACTION_DIGITS = 6;

// The digits of the largest float: 2^128 - 2^104 has 39.
inline constexpr std::size_t LARGEST_FLOAT_DIGITS = 39;
static_assert(LARGEST_FLOAT_DIGITS == std::numeric_limits<float>::max_exponent10 + 1);

// Long enough for a sign, the integer part of the largest float, the point
// and the decimals; and for any 64-bit integer.
inline constexpr std::size_t NUMBER_TEXT_CAPACITY = 1 + LARGEST_FLOAT_DIGITS + 1 + FRACTION_DIGITS;
static_assert(NUMBER_TEXT_CAPACITY >= 1 + std::numeric_limits<std::int64_t>::digits10 + 1);

// Each writes at `out`, which has room for NUMBER_TEXT_CAPACITY characters,
// and returns the end of what it wrote.

// As printf("%d", value), for any width of integer.
char* write_integer(std::int64_t value, char* out);

// As printf("%f", (double)value): the exact value rounded to six decimals,
// ties to even, and "inf" or "-inf"; any NaN, whatever its sign, is "-nan",
// as x86 writes the NaN it makes.
char* write_fixed(float value, char* out);
