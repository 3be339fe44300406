// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// What a grade may be: a plain decimal number, an optional sign, digits with
// an optional point and fraction (one digit at least), and an optional
// exponent; and its value, the nearest binary32, as a correctly rounded
// strtof gives it: infinity above the largest float, zero below half the
// smallest, each with the number's sign.

// In bytes, as UTF-8 or any text comes: a longer entry cannot be a grade
// anyone meant to type.
inline constexpr std::size_t MAX_ENTRY_LENGTH = 4096;

// The grade that text is; nothing for any other text.
[[nodiscard]] std::optional<float> parse_grade(std::string_view text);
