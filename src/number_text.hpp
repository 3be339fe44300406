// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Numbers written the way printf writes them, without printf's cost.

// Long enough for a sign, the 39 digits of the largest float, the point and
// six decimals.
inline constexpr std::size_t NUMBER_TEXT_CAPACITY = 48;

struct NumberText {
    std::array<char, NUMBER_TEXT_CAPACITY> characters{};
    std::size_t length = 0;

    [[nodiscard]] std::string_view view() const { return {characters.data(), length}; }
};

// As printf("%d", value), for any width of integer.
[[nodiscard]] NumberText integer_text(std::int64_t value);

// As printf("%f", (double)value): the exact value rounded to six decimals,
// ties to even, and "inf" or "-inf"; any NaN, whatever its sign, is "-nan",
// as x86 writes the NaN it makes.
[[nodiscard]] NumberText fixed_text(float value);
