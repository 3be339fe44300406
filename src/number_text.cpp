// SPDX-License-Identifier: MIT
#include "number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

// NUMBER_TEXT_CAPACITY holds the longest text of each, so std::to_chars
// never runs out of room.

char* write_integer(std::int64_t value, char* out)
{
    return std::to_chars(out, out + NUMBER_TEXT_CAPACITY, value).ptr;
}

char* write_fixed(float value, char* out)
{
    // A NaN's sign depends on the processor that made it, not on the
    // grades: inf + -inf is negative on x86 and positive on ARM. Every NaN
    // prints as x86 has always printed it.
    if (std::isnan(value)) {
        std::string_view const text = "-nan";
        return std::copy(text.begin(), text.end(), out);
    }
    return std::to_chars(out, out + NUMBER_TEXT_CAPACITY, static_cast<double>(value),
                         std::chars_format::fixed, FRACTION_DIGITS)
        .ptr;
}
