// SPDX-License-Identifier: MIT
#include "grade_number.hpp"

#include <charconv>
#include <limits>
#include <system_error>

namespace {

constexpr bool is_digit(char character)
{
    return character >= '0' && character <= '9';
}

// Beyond this an exponent only says "too large" or "too small", and
// stopping here keeps the sums below from overflowing.
constexpr int EXPONENT_CEILING = 1'000'000;

// A grade's text, checked against the grammar: its sign, and its order of
// magnitude, which tells on which side of the floats' range a number lies
// that is out of it.
struct Decimal {
    bool negative = false;
    // Where std::from_chars is to start reading: past a '+'.
    char const* start = nullptr;
    // Above zero for a number of 1 or more, zero or below for one below 1.
    int magnitude = 0;
};

std::optional<Decimal> scan_decimal(std::string_view text)
{
    if (text.size() > MAX_ENTRY_LENGTH)
        return std::nullopt;
    char const* next = text.data();
    char const* const end = next + text.size();
    Decimal number;

    bool const signed_number = next != end && (*next == '-' || *next == '+');
    number.negative = signed_number && *next == '-';
    // std::from_chars takes a '-', but no '+'.
    number.start = signed_number && !number.negative ? next + 1 : next;
    if (signed_number)
        ++next;

    // Takes a run of digits; how many.
    auto const take_digits = [&] {
        char const* const first = next;
        while (next != end && is_digit(*next))
            ++next;
        return static_cast<int>(next - first);
    };
    // Takes a run of zeros; how many.
    auto const take_zeros = [&] {
        char const* const first = next;
        while (next != end && *next == '0')
            ++next;
        return static_cast<int>(next - first);
    };
    // The first significant digit stands for 10^(magnitude - 1): the
    // magnitude is the number of digits before the point from that digit on
    // (or, when there are none, minus the zeros that open the fraction),
    // plus the exponent.
    int const leading_zeros = take_zeros();
    int const integer_digits = take_digits();
    number.magnitude = integer_digits;
    int fraction_digits = 0;
    if (next != end && *next == '.') {
        ++next;
        int const opening_zeros = take_zeros();
        if (integer_digits == 0)
            number.magnitude = -opening_zeros;
        fraction_digits = opening_zeros + take_digits();
    }
    if (leading_zeros + integer_digits + fraction_digits == 0)
        return std::nullopt;

    if (next != end && (*next == 'e' || *next == 'E')) {
        ++next;
        bool negative_exponent = false;
        if (next != end && (*next == '-' || *next == '+'))
            negative_exponent = *next++ == '-';
        if (next == end || !is_digit(*next))
            return std::nullopt;
        int exponent = 0;
        for (; next != end && is_digit(*next); ++next) {
            if (exponent < EXPONENT_CEILING)
                exponent = exponent * 10 + (*next - '0');
        }
        number.magnitude += negative_exponent ? -exponent : exponent;
    }
    if (next != end)
        return std::nullopt;
    return number;
}

} // namespace

std::optional<float> parse_grade(std::string_view text)
{
    std::optional<Decimal> const number = scan_decimal(text);
    if (!number)
        return std::nullopt;
    float value = 0;
    std::errc const error =
        std::from_chars(number->start, text.data() + text.size(), value, std::chars_format::general).ec;
    if (error == std::errc::result_out_of_range) {
        // std::from_chars leaves the value as it was. Beyond the largest
        // float strtof rounds to infinity, and closer to zero than half the
        // smallest, to zero, each with the number's sign: so does this.
        float const magnitude = number->magnitude > 0 ? std::numeric_limits<float>::infinity() : 0.0F;
        value = number->negative ? -magnitude : magnitude;
    }
    return value;
}
