#include "entry_reader.hpp"

#include "binary32.hpp"
#include "retry.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Sixteen bytes at a time, in the vector registers of the target where it has
// them (GCC and Clang lower the same code to scalar operations elsewhere):
// white space can run to hundreds of megabytes, and skipping it must keep up
// with the pipe it comes from.
using Bytes16 = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t BLOCK_SIZE = 4 * sizeof(Bytes16);

bool block_is_space(char const* bytes)
{
    Bytes16 all_space = ~Bytes16{};
    for (std::size_t offset = 0; offset < BLOCK_SIZE; offset += sizeof(Bytes16)) {
        Bytes16 lanes;
        std::memcpy(&lanes, bytes + offset, sizeof lanes);
        Bytes16 const from_tab = lanes - static_cast<unsigned char>('\t');
        all_space &=
            reinterpret_cast<Bytes16>((lanes == ' ') | (from_tab <= static_cast<unsigned char>('\r' - '\t')));
    }
    std::uint64_t halves[2];
    std::memcpy(halves, &all_space, sizeof halves);
    return (halves[0] & halves[1]) == ~std::uint64_t{0};
}

constexpr bool is_digit(char character)
{
    return character >= '0' && character <= '9';
}

// Powers of ten that a float holds exactly.
constexpr std::array<float, 11> EXACT_POWERS_OF_TEN = {1e0F, 1e1F, 1e2F, 1e3F, 1e4F, 1e5F,
                                                       1e6F, 1e7F, 1e8F, 1e9F, 1e10F};

// Up to this many significant digits the significand is below 2^24, so a
// float holds it exactly too.
constexpr int EXACT_SIGNIFICANT_DIGITS = 7;

// Beyond this an exponent only says "overflow" or "underflow" to strtof, and
// stopping here keeps the arithmetic from overflowing.
constexpr int EXPONENT_CEILING = 1'000'000;

} // namespace

std::size_t leading_space_count(std::string_view bytes)
{
    std::size_t count = 0;
    while (bytes.size() - count >= BLOCK_SIZE && block_is_space(bytes.data() + count))
        count += BLOCK_SIZE;
    while (count < bytes.size() && is_entry_space(bytes[count]))
        ++count;
    return count;
}

std::optional<float> parse_grade(std::string_view entry)
{
    if (entry.size() > MAX_ENTRY_LENGTH)
        return std::nullopt;

    std::size_t position = 0;
    auto const next_is = [&](char wanted) { return position < entry.size() && entry[position] == wanted; };
    auto const next_is_digit = [&] { return position < entry.size() && is_digit(entry[position]); };

    bool const negative = next_is('-');
    if (negative || next_is('+'))
        ++position;

    // The digits, point left out, read as one integer: the value is
    // significand * 10^(exponent - fraction_digits).
    std::uint32_t significand = 0;
    int significant_digits = 0;
    int digits = 0;
    int fraction_digits = 0;
    auto const take_digits = [&](bool in_fraction) {
        for (; next_is_digit(); ++position, ++digits) {
            auto const digit = static_cast<std::uint32_t>(entry[position] - '0');
            if (significant_digits > 0 || digit != 0) {
                if (++significant_digits <= EXACT_SIGNIFICANT_DIGITS)
                    significand = significand * 10 + digit;
            }
            if (in_fraction)
                ++fraction_digits;
        }
    };
    take_digits(false);
    if (next_is('.')) {
        ++position;
        take_digits(true);
    }
    if (digits == 0)
        return std::nullopt;

    int exponent = 0;
    if (next_is('e') || next_is('E')) {
        ++position;
        bool const negative_exponent = next_is('-');
        if (negative_exponent || next_is('+'))
            ++position;
        if (!next_is_digit())
            return std::nullopt;
        for (; next_is_digit(); ++position) {
            if (exponent < EXPONENT_CEILING)
                exponent = exponent * 10 + (entry[position] - '0');
        }
        if (negative_exponent)
            exponent = -exponent;
    }
    if (position != entry.size())
        return std::nullopt;

    if (significant_digits == 0)
        return negative ? -0.0F : 0.0F;

    // A single correctly rounded operation on exact operands gives the
    // correctly rounded result; that covers the grades people type.
    int const scale = exponent - fraction_digits;
    if (significant_digits <= EXACT_SIGNIFICANT_DIGITS && scale >= -10 && scale <= 10) {
        auto const exact = static_cast<float>(significand);
        float const power = EXACT_POWERS_OF_TEN[static_cast<std::size_t>(scale < 0 ? -scale : scale)];
        float const magnitude = binary32(scale < 0 ? exact / power : exact * power);
        return negative ? -magnitude : magnitude;
    }

    std::array<char, MAX_ENTRY_LENGTH + 1> terminated{};
    std::memcpy(terminated.data(), entry.data(), entry.size());
    return std::strtof(terminated.data(), nullptr);
}

Entry EntryReader::next_entry()
{
    for (;;) {
        begin_ += leading_space_count(buffered());
        if (begin_ < end_)
            break;
        if (!refill())
            return entry_for_state();
    }

    std::size_t length = 0;
    for (;;) {
        while (begin_ < end_ && length <= MAX_ENTRY_LENGTH && !is_entry_space(input_[begin_]))
            entry_[length++] = input_[begin_++];
        if (begin_ < end_ || length > MAX_ENTRY_LENGTH)
            break;
        if (!refill()) {
            if (state_ != State::ended)
                return entry_for_state();
            break;
        }
    }

    std::string_view const text{entry_.data(), length};
    if (auto const grade = parse_grade(text))
        return {EntryKind::grade, *grade, text, 0};
    return {EntryKind::invalid, 0.0F, text, 0};
}

void EntryReader::discard_line()
{
    do {
        if (auto const* line_break =
                static_cast<char const*>(std::memchr(input_.data() + begin_, '\n', end_ - begin_))) {
            begin_ = static_cast<std::size_t>(line_break - input_.data()) + 1;
            return;
        }
        begin_ = end_;
    } while (refill());
}

bool EntryReader::refill()
{
    if (state_ != State::open)
        return false;
    if (tied_output_ != nullptr && !tied_output_->flush()) {
        state_ = State::write_failed;
        error_ = tied_output_->error();
        return false;
    }
    for (;;) {
        ssize_t const count = ::read(file_descriptor_, input_.data(), input_.size());
        if (count > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(count);
            if (tied_output_ != nullptr)
                tied_output_->note_echo(input_[end_ - 1]);
            return true;
        }
        if (count == 0) {
            state_ = State::ended;
            return false;
        }
        if (worth_retrying(file_descriptor_, POLLIN))
            continue;
        state_ = State::read_failed;
        error_ = errno;
        return false;
    }
}

Entry EntryReader::entry_for_state() const
{
    switch (state_) {
    case State::read_failed:
        return {EntryKind::read_failed, 0.0F, {}, error_};
    case State::write_failed:
        return {EntryKind::write_failed, 0.0F, {}, error_};
    case State::open:
    case State::ended:
        break;
    }
    return {EntryKind::end_of_input, 0.0F, {}, 0};
}
