// SPDX-License-Identifier: MIT
#include "grade_number.hpp"

#include "binary32.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr bool is_digit(char character)
{
    return character >= '0' && character <= '9';
}

// Up to this many significant digits the significand is below 2^24, so a
// float holds it exactly.
constexpr int EXACT_SIGNIFICANT_DIGITS = 7;

// Powers of ten that a float holds exactly.
constexpr std::array<float, 11> EXACT_POWERS_OF_TEN = {1e0F, 1e1F, 1e2F, 1e3F, 1e4F, 1e5F,
                                                       1e6F, 1e7F, 1e8F, 1e9F, 1e10F};

// Beyond this an exponent only says "overflow" or "underflow" to strtof, and
// stopping here keeps the arithmetic from overflowing.
constexpr int EXPONENT_CEILING = 1'000'000;

// Every other grade goes to strtof, which needs its text to end with a NUL.
// Apart from the fast path, so that its buffer does not make every call's
// frame large.
[[gnu::noinline]] float strtof_of(std::string_view text)
{
    std::array<char, MAX_ENTRY_LENGTH + 1> terminated; // only what is copied is looked at
    std::memcpy(terminated.data(), text.data(), text.size());
    terminated[text.size()] = '\0';
    return std::strtof(terminated.data(), nullptr);
}

// A plain decimal number as its text gives it: sign * significand *
// 10^scale, with the significand made of the first EXACT_SIGNIFICANT_DIGITS
// significant digits.
struct DecimalNumber {
    bool negative = false;
    std::uint32_t significand = 0;
    int significant_digits = 0; // all of them, the ones beyond the significand too
    int scale = 0;
};

// The number, when the whole of text is one.
std::optional<DecimalNumber> scan_decimal(std::string_view text)
{
    if (text.size() > MAX_ENTRY_LENGTH)
        return std::nullopt;
    char const* next = text.data();
    char const* const end = next + text.size();
    DecimalNumber number;

    if (next != end && (*next == '-' || *next == '+'))
        number.negative = *next++ == '-';
    // The digits, point left out, read as one integer: the value is
    // significand * 10^(exponent - fraction_digits).
    // Takes a run of digits; how many.
    auto const take_digits = [&] {
        int count = 0;
        for (; next != end && is_digit(*next); ++next, ++count) {
            auto const digit = static_cast<std::uint32_t>(*next - '0');
            if ((number.significant_digits > 0 || digit != 0) &&
                ++number.significant_digits <= EXACT_SIGNIFICANT_DIGITS)
                number.significand = number.significand * 10 + digit;
        }
        return count;
    };
    int const integer_digits = take_digits();
    int fraction_digits = 0;
    if (next != end && *next == '.') {
        ++next;
        fraction_digits = take_digits();
    }
    if (integer_digits + fraction_digits == 0)
        return std::nullopt;

    int exponent = 0;
    if (next != end && (*next == 'e' || *next == 'E')) {
        ++next;
        bool negative_exponent = false;
        if (next != end && (*next == '-' || *next == '+'))
            negative_exponent = *next++ == '-';
        if (next == end || !is_digit(*next))
            return std::nullopt;
        for (; next != end && is_digit(*next); ++next) {
            if (exponent < EXPONENT_CEILING)
                exponent = exponent * 10 + (*next - '0');
        }
        if (negative_exponent)
            exponent = -exponent;
    }
    if (next != end)
        return std::nullopt;
    number.scale = exponent - fraction_digits;
    return number;
}

// The nearest binary32 to number, which scan_decimal read from text.
float to_binary32(DecimalNumber const& number, std::string_view text)
{
    if (number.significant_digits == 0)
        return number.negative ? -0.0F : 0.0F;
    // A single correctly rounded operation on exact operands gives the
    // correctly rounded result; that covers the grades people type.
    constexpr int largest_exact_scale = static_cast<int>(EXACT_POWERS_OF_TEN.size()) - 1;
    if (number.significant_digits <= EXACT_SIGNIFICANT_DIGITS && number.scale >= -largest_exact_scale &&
        number.scale <= largest_exact_scale) {
        auto const exact = static_cast<float>(number.significand);
        float const power =
            EXACT_POWERS_OF_TEN[static_cast<std::size_t>(number.scale < 0 ? -number.scale : number.scale)];
        float const magnitude = binary32(number.scale < 0 ? exact / power : exact * power);
        return number.negative ? -magnitude : magnitude;
    }
    return strtof_of(text);
}

// Most grades are a few digits with a point or none, such as 7, 8.5 or
// 5.75: read them straight away, and anything else as the grammar has it.
std::optional<float> parse_plain_grade(std::string_view text)
{
    if (text.empty() || text.size() > EXACT_SIGNIFICANT_DIGITS + 1)
        return std::nullopt;
    std::uint32_t significand = 0;
    std::size_t point = text.size();
    for (std::size_t index = 0; index < text.size(); ++index) {
        char const character = text[index];
        if (is_digit(character))
            significand = significand * 10 + static_cast<std::uint32_t>(character - '0');
        else if (character == '.' && point == text.size())
            point = index;
        else
            return std::nullopt;
    }
    bool const has_point = point != text.size();
    if (text.size() == (has_point ? 1U : 0U))
        return std::nullopt; // a point alone
    std::size_t const fraction_digits = has_point ? text.size() - point - 1 : 0;
    auto const exact = static_cast<float>(significand);
    return fraction_digits == 0 ? exact : binary32(exact / EXACT_POWERS_OF_TEN[fraction_digits]);
}

} // namespace

std::optional<float> parse_grade(std::string_view text)
{
    if (std::optional<float> const grade = parse_plain_grade(text))
        return grade;
    std::optional<DecimalNumber> const number = scan_decimal(text);
    if (!number)
        return std::nullopt;
    return to_binary32(*number, text);
}
