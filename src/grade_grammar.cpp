// SPDX-License-Identifier: MIT
#include "grade_grammar.hpp"

#include <charconv>
#include <limits>
#include <system_error>

namespace {

constexpr bool is_digit(char character)
{
    return character >= '0' && character <= '9';
}

constexpr bool is_sign(char character)
{
    return character == '-' || character == '+';
}

// Past the run of digits that begins at next.
char const* skip_digits(char const* next, char const* const end)
{
    while (next != end && is_digit(*next))
        ++next;
    return next;
}

// Past the run of zeros that begins at next.
char const* skip_zeros(char const* next, char const* const end)
{
    while (next != end && *next == '0')
        ++next;
    return next;
}

// Whether text is a number as the grammar has it. std::from_chars reads
// more than that ("inf", "nan"), and no '+'.
bool is_decimal(std::string_view text)
{
    char const* next = text.data();
    char const* const end = next + text.size();
    if (next != end && is_sign(*next))
        ++next;
    char const* const integer = next;
    next = skip_digits(next, end);
    bool has_digits = next != integer;
    if (next != end && *next == '.') {
        char const* const fraction = ++next;
        next = skip_digits(next, end);
        has_digits = has_digits || next != fraction;
    }
    if (!has_digits)
        return false;
    if (next != end && (*next == 'e' || *next == 'E')) {
        ++next;
        if (next != end && is_sign(*next))
            ++next;
        if (next == end || !is_digit(*next))
            return false;
        next = skip_digits(next, end);
    }
    return next == end;
}

// Beyond this an exponent only says "too large" or "too small", and
// stopping here keeps the sums below from overflowing.
constexpr int EXPONENT_CEILING = 1'000'000;

// Whether a number that the grammar took, and that lies outside the range
// of floats, lies above it rather than below: whether its first significant
// digit stands for 1 or more. That digit stands for 10^(magnitude - 1),
// where the magnitude is the number of digits before the point from that
// digit on (or, when there are none, minus the zeros that open the
// fraction), plus the exponent. Only a number out of range is looked at
// again so.
bool lies_above_the_floats(std::string_view text)
{
    char const* next = text.data();
    char const* const end = next + text.size();
    if (is_sign(*next))
        ++next;
    char const* const integer = skip_zeros(next, end);
    next = skip_digits(integer, end);
    int magnitude = static_cast<int>(next - integer);
    if (next != end && *next == '.') {
        char const* const fraction = ++next;
        next = skip_zeros(next, end);
        if (magnitude == 0)
            magnitude = -static_cast<int>(next - fraction);
        next = skip_digits(next, end);
    }
    if (next != end) {
        ++next; // the 'e'
        bool const negative_exponent = *next == '-';
        if (is_sign(*next))
            ++next;
        int exponent = 0;
        for (; next != end; ++next) {
            if (exponent < EXPONENT_CEILING)
                exponent = exponent * 10 + (*next - '0');
        }
        magnitude += negative_exponent ? -exponent : exponent;
    }
    return magnitude > 0;
}

} // namespace

std::optional<float> parse_grade(std::string_view text)
{
    if (text.size() > MAX_ENTRY_LENGTH || !is_decimal(text))
        return std::nullopt;
    char const* const end = text.data() + text.size();
    float value = 0;
    // std::from_chars takes a '-', but no '+'.
    char const* const start = text.front() == '+' ? text.data() + 1 : text.data();
    if (std::from_chars(start, end, value).ec == std::errc::result_out_of_range) {
        // std::from_chars leaves the value as it was. Beyond the largest
        // float strtof rounds to infinity, and closer to zero than half the
        // smallest, to zero, each with the number's sign: so does this.
        float const magnitude = lies_above_the_floats(text) ? std::numeric_limits<float>::infinity() : 0.0F;
        value = text.front() == '-' ? -magnitude : magnitude;
    }
    return value;
}
