// SPDX-License-Identifier: MIT
#include "number_text.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// A float's bits: the sign, the biased exponent and the fraction, the
// significand's leading 1 left out.
constexpr std::uint32_t FRACTION_BITS = 23;
constexpr std::uint32_t EXPONENT_MASK = 0xFFU;
constexpr std::uint32_t FRACTION_MASK = (1U << FRACTION_BITS) - 1U;
constexpr int EXPONENT_BIAS = 127;

constexpr std::uint32_t MICROS_PER_UNIT = 1'000'000;

// The large integer parts are worked out in limbs of nine decimal digits,
// doubled at most LIMB_SHIFT times a step, so that each step fits 64 bits.
constexpr std::uint32_t DECIMAL_LIMB_BASE = 1'000'000'000;
constexpr int LIMB_DIGITS = 9;
constexpr int LIMB_SHIFT = 30;
constexpr std::size_t LIMBS = (LARGEST_FLOAT_DIGITS + LIMB_DIGITS - 1) / LIMB_DIGITS;

// "00" to "99": two digits are written at a time.
constexpr std::array<char, 200> DIGIT_PAIRS = [] {
    std::array<char, 200> pairs{};
    for (std::size_t value = 0; value < 100; ++value) {
        pairs[2 * value] = static_cast<char>('0' + value / 10);
        pairs[2 * value + 1] = static_cast<char>('0' + value % 10);
    }
    return pairs;
}();

// The two digits of value, below 100.
char const* digit_pair(std::uint64_t value)
{
    return &DIGIT_PAIRS[2 * static_cast<std::size_t>(value)];
}

// How many decimal digits value has, at least min_digits.
int digit_count(std::uint64_t value, int min_digits)
{
    int count = 1;
    for (std::uint64_t rest = value; rest >= 10; rest /= 10)
        ++count;
    return count > min_digits ? count : min_digits;
}

// Writes value in decimal, padded with zeros to at least min_digits.
char* write_digits(std::uint64_t value, char* out, int min_digits = 1)
{
    char* const end = out + digit_count(value, min_digits);
    char* digit = end;
    for (; value >= 100; value /= 100) {
        digit -= 2;
        std::memcpy(digit, digit_pair(value % 100), 2);
    }
    if (value >= 10) {
        digit -= 2;
        std::memcpy(digit, digit_pair(value), 2);
    } else {
        *--digit = static_cast<char>('0' + value);
    }
    while (digit != out)
        *--digit = '0';
    return end;
}

// The six decimals, zeros in front included.
char* write_micros(std::uint32_t micros, char* out)
{
    std::memcpy(out, digit_pair(micros / 10'000), 2);
    std::memcpy(out + 2, digit_pair(micros / 100 % 100), 2);
    std::memcpy(out + 4, digit_pair(micros % 100), 2);
    return out + FRACTION_DIGITS;
}

char* write_text(std::string_view text, char* out)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// A float of 2^24 or more is an integer of up to 39 digits: significand *
// 2^exponent, worked out in base-10^9 limbs so that it needs no 128-bit
// arithmetic. Apart from write_fixed, so that the limbs take no room in the
// frame of every grade's average.
[[gnu::noinline]] char* write_large_integer(std::uint32_t significand, int exponent, char* out)
{
    std::array<std::uint32_t, LIMBS> limbs{significand};
    std::size_t used = 1;
    while (exponent > 0) {
        int const step = exponent < LIMB_SHIFT ? exponent : LIMB_SHIFT;
        exponent -= step;
        std::uint64_t carry = 0;
        for (std::size_t index = 0; index < used; ++index) {
            std::uint64_t const shifted = (std::uint64_t{limbs[index]} << step) + carry;
            limbs[index] = static_cast<std::uint32_t>(shifted % DECIMAL_LIMB_BASE);
            carry = shifted / DECIMAL_LIMB_BASE;
        }
        if (carry != 0)
            limbs[used++] = static_cast<std::uint32_t>(carry);
    }
    out = write_digits(limbs[used - 1], out);
    for (std::size_t index = used - 1; index-- > 0;)
        out = write_digits(limbs[index], out, LIMB_DIGITS);
    return out;
}

} // namespace

char* write_integer(std::int64_t value, char* out)
{
    auto magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0U - magnitude;
    }
    return write_digits(magnitude, out);
}

char* write_fixed(float value, char* out)
{
    auto const bits = std::bit_cast<std::uint32_t>(value);
    std::uint32_t const biased_exponent = (bits >> FRACTION_BITS) & EXPONENT_MASK;
    std::uint32_t const fraction_bits = bits & FRACTION_MASK;

    // A NaN's sign depends on the processor that made it, not on the
    // grades: inf + -inf is negative on x86 and positive on ARM. Every NaN
    // prints as x86 has always printed it.
    if (biased_exponent == EXPONENT_MASK && fraction_bits != 0)
        return write_text("-nan", out);
    if ((bits >> 31U) != 0)
        *out++ = '-';
    if (biased_exponent == EXPONENT_MASK)
        return write_text("inf", out);

    // The value is exactly significand * 2^exponent.
    std::uint32_t const significand =
        biased_exponent != 0 ? (fraction_bits | (1U << FRACTION_BITS)) : fraction_bits;
    int const exponent = static_cast<int>(biased_exponent != 0 ? biased_exponent : 1) - EXPONENT_BIAS -
                         static_cast<int>(FRACTION_BITS);

    if (exponent >= 0) {
        out = write_large_integer(significand, exponent, out);
        *out++ = '.';
        std::memset(out, '0', FRACTION_DIGITS);
        return out + FRACTION_DIGITS;
    }

    // value = integer_part + fraction / 2^shift, with fraction < 2^shift.
    int const shift = -exponent;
    std::uint32_t integer_part = shift < 32 ? significand >> shift : 0;
    std::uint64_t const fraction = shift < 32 ? significand & ((1U << shift) - 1U) : significand;

    // The fraction is below 2^24, so a million times it is below 2^44: a shift
    // of 45 or more leaves less than half a millionth, which rounds to zero.
    std::uint32_t micros = 0;
    if (shift < 45) {
        std::uint64_t const scaled = fraction * MICROS_PER_UNIT;
        std::uint64_t const half = std::uint64_t{1} << (shift - 1);
        std::uint64_t const remainder = scaled & ((half << 1) - 1);
        micros = static_cast<std::uint32_t>(scaled >> shift);
        if (remainder > half || (remainder == half && (micros & 1U) != 0))
            ++micros;
        if (micros == MICROS_PER_UNIT) {
            micros = 0;
            ++integer_part;
        }
    }
    // Averages and percentages mostly have one or two digits before the point.
    if (integer_part < 10) {
        *out++ = static_cast<char>('0' + integer_part);
    } else if (integer_part < 100) {
        std::memcpy(out, digit_pair(integer_part), 2);
        out += 2;
    } else {
        out = write_digits(integer_part, out);
    }
    *out++ = '.';
    return write_micros(micros, out);
}

NumberText integer_text(std::int64_t value)
{
    NumberText text;
    text.length =
        static_cast<std::size_t>(write_integer(value, text.characters.data()) - text.characters.data());
    return text;
}

NumberText fixed_text(float value)
{
    NumberText text;
    text.length =
        static_cast<std::size_t>(write_fixed(value, text.characters.data()) - text.characters.data());
    return text;
}
