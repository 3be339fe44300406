// SPDX-License-Identifier: MIT
#include "number_text.hpp"

#include <bit>
#include <cstdint>

namespace {

constexpr std::uint32_t MICROS_PER_UNIT = 1'000'000;
constexpr std::uint32_t DECIMAL_LIMB_BASE = 1'000'000'000;
constexpr int FRACTION_DIGITS = 6;

class TextBuilder {
  public:
    void put(char character) { text.characters[text.length++] = character; }

    void put(std::string_view characters)
    {
        for (char character : characters)
            put(character);
    }

    // Writes value in decimal, padded with zeros to at least min_digits.
    template <typename Unsigned>
    void put_digits(Unsigned value, int min_digits = 1)
    {
        std::array<char, 20> reversed{};
        int count = 0;
        do {
            reversed[static_cast<std::size_t>(count++)] = static_cast<char>('0' + value % 10U);
            value /= 10U;
        } while (value != 0 || count < min_digits);
        while (count > 0)
            put(reversed[static_cast<std::size_t>(--count)]);
    }

    NumberText text;
};

// A float of 2^24 or more is an integer of up to 39 digits: significand * 2^exponent,
// worked out in base-10^9 limbs so that it needs no 128-bit arithmetic.
void put_large_integer(TextBuilder& out, std::uint32_t significand, int exponent)
{
    std::array<std::uint32_t, 5> limbs{significand};
    std::size_t used = 1;
    while (exponent > 0) {
        int const step = exponent < 30 ? exponent : 30;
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
    out.put_digits(limbs[used - 1]);
    for (std::size_t index = used - 1; index-- > 0;)
        out.put_digits(limbs[index], 9);
}

} // namespace

NumberText integer_text(std::int64_t value)
{
    TextBuilder out;
    auto magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        out.put('-');
        magnitude = 0U - magnitude;
    }
    out.put_digits(magnitude);
    return out.text;
}

NumberText fixed_text(float value)
{
    auto const bits = std::bit_cast<std::uint32_t>(value);
    std::uint32_t const biased_exponent = (bits >> 23) & 0xFFU;
    std::uint32_t const fraction_bits = bits & 0x7FFFFFU;

    TextBuilder out;
    // A NaN's sign depends on the processor that made it, not on the
    // grades: inf + -inf is negative on x86 and positive on ARM. Every NaN
    // prints as x86 has always printed it.
    if (biased_exponent == 0xFFU && fraction_bits != 0) {
        out.put("-nan");
        return out.text;
    }
    if ((bits >> 31) != 0)
        out.put('-');
    if (biased_exponent == 0xFFU) {
        out.put("inf");
        return out.text;
    }

    // The value is exactly significand * 2^exponent.
    std::uint32_t const significand = biased_exponent != 0 ? (fraction_bits | 0x800000U) : fraction_bits;
    int const exponent = static_cast<int>(biased_exponent != 0 ? biased_exponent : 1) - 150;

    if (exponent >= 0) {
        put_large_integer(out, significand, exponent);
        out.put(".000000");
        return out.text;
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
    out.put_digits(integer_part);
    out.put('.');
    out.put_digits(micros, FRACTION_DIGITS);
    return out.text;
}
