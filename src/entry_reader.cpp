// SPDX-License-Identifier: MIT
#include "entry_reader.hpp"

#include "binary32.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Sixteen bytes at a time, in the vector registers of the target where it has
// them (GCC and Clang lower the same code to scalar operations elsewhere):
// white space can run to hundreds of megabytes, and skipping it must keep up
// with the pipe it comes from.
using Bytes16 = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t BLOCK_SIZE = 4 * sizeof(Bytes16);

// Whether the block is all entry spaces; if it is, its line feeds are added
// to line_feeds.
bool block_is_space(char const* bytes, std::int64_t& line_feeds)
{
    Bytes16 all_space = ~Bytes16{};
    Bytes16 feeds{}; // at most 4 in each lane
    for (std::size_t offset = 0; offset < BLOCK_SIZE; offset += sizeof(Bytes16)) {
        Bytes16 lanes;
        std::memcpy(&lanes, bytes + offset, sizeof lanes);
        Bytes16 const from_tab = lanes - static_cast<unsigned char>('\t');
        all_space &=
            reinterpret_cast<Bytes16>((lanes == ' ') | (from_tab <= static_cast<unsigned char>('\r' - '\t')));
        feeds -= reinterpret_cast<Bytes16>(lanes == '\n');
    }
    std::uint64_t halves[2];
    std::memcpy(halves, &all_space, sizeof halves);
    if ((halves[0] & halves[1]) != ~std::uint64_t{0})
        return false;
    std::uint64_t counts[2];
    std::memcpy(counts, &feeds, sizeof counts);
    // Adds up the eight byte-wide sums, each at most 8, in the top byte.
    line_feeds += static_cast<std::int64_t>(((counts[0] + counts[1]) * 0x0101010101010101U) >> 56U);
    return true;
}

constexpr bool is_line_end(char character)
{
    return character == '\n' || character == '\r';
}

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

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

SpaceRun leading_space(std::string_view bytes)
{
    SpaceRun run;
    while (bytes.size() - run.length >= BLOCK_SIZE &&
           block_is_space(bytes.data() + run.length, run.line_feeds))
        run.length += BLOCK_SIZE;
    for (; run.length < bytes.size() && is_entry_space(bytes[run.length]); ++run.length)
        run.line_feeds += bytes[run.length] == '\n' ? 1 : 0;
    return run;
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
    if (!started_) {
        started_ = true;
        skip_byte_order_mark();
    }
    if (std::optional<Entry> const stop = skip_to_entry())
        return *stop;

    std::int64_t const line = line_;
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
    line_has_entry_ = true;
    after_carriage_return_ = false;

    std::string_view const text{entry_.data(), length};
    if (auto const grade = parse_grade(text))
        return {EntryKind::grade, *grade, text, line, 0};
    return {EntryKind::invalid, 0.0F, text, line, 0};
}

// Editors on Windows often begin a UTF-8 file with a byte-order mark.
void EntryReader::skip_byte_order_mark()
{
    while (buffered().size() < BYTE_ORDER_MARK.size() && BYTE_ORDER_MARK.starts_with(buffered()) &&
           read_more()) {
    }
    if (buffered().starts_with(BYTE_ORDER_MARK))
        begin_ += BYTE_ORDER_MARK.size();
}

// Skips white space up to the next entry. At a terminal a line with nothing
// else on it stops there, so that the prompt can be asked again: a person who
// pressed Enter alone would otherwise face a screen with no prompt on it.
std::optional<Entry> EntryReader::skip_to_entry()
{
    for (;;) {
        if (terminal_.is_terminal) {
            while (begin_ < end_ && is_entry_space(input_[begin_])) {
                char const byte = input_[begin_++];
                bool const ends_crlf = byte == '\n' && after_carriage_return_;
                after_carriage_return_ = byte == '\r';
                if (!is_line_end(byte) || ends_crlf)
                    continue;
                if (!line_has_entry_)
                    return Entry{EntryKind::blank_line, 0.0F, {}, line_, 0};
                line_has_entry_ = false;
            }
        } else {
            SpaceRun const space = leading_space(buffered());
            begin_ += space.length;
            line_ += space.line_feeds;
        }
        if (begin_ < end_)
            return std::nullopt;
        if (!refill())
            return entry_for_state();
    }
}

void EntryReader::discard_pending()
{
    if (begin_ == end_ || !is_line_end(input_[begin_]))
        discard_line();
    after_carriage_return_ = end_ > 0 && input_[end_ - 1] == '\r';
    begin_ = end_;
    os::discard_typed_input();
    line_has_entry_ = false;
}

// A line ends at a line feed, or at the carriage return that Enter sends on
// a terminal in raw mode.
void EntryReader::discard_line()
{
    do {
        auto const* const line_end = std::find_if(input_.data() + begin_, input_.data() + end_, is_line_end);
        begin_ = static_cast<std::size_t>(line_end - input_.data());
        if (begin_ < end_) {
            ++begin_;
            return;
        }
    } while (refill());
}

void EntryReader::give_back_unread() const
{
    if (!terminal_.is_terminal && begin_ < end_)
        os::unread_input(end_ - begin_);
}

bool EntryReader::refill()
{
    begin_ = 0;
    end_ = 0;
    return read_more();
}

// Reads more input after what is buffered.
bool EntryReader::read_more()
{
    if (state_ != State::open)
        return false;
    // Lines typed ahead were echoed before the prompt that is about to be
    // written; lines still to come will be echoed after it.
    bool const typed_ahead =
        terminal_.echoes && tied_output_ != nullptr && tied_output_->has_pending() && os::input_waiting();
    if (tied_output_ != nullptr && !tied_output_->flush()) {
        state_ = State::write_failed;
        error_ = tied_output_->error();
        return false;
    }
    os::ReadResult const read = os::read_input(input_.data() + end_, input_.size() - end_);
    if (read.error != 0) {
        state_ = State::read_failed;
        error_ = read.error;
        return false;
    }
    if (read.count == 0) {
        state_ = State::ended;
        return false;
    }
    end_ += read.count;
    if (terminal_.echoes && !typed_ahead && screen_ != nullptr)
        screen_->input_echoed(input_[end_ - 1] != '\n');
    return true;
}

Entry EntryReader::entry_for_state() const
{
    switch (state_) {
    case State::read_failed:
        return {EntryKind::read_failed, 0.0F, {}, line_, error_};
    case State::write_failed:
        return {EntryKind::write_failed, 0.0F, {}, line_, error_};
    case State::open:
    case State::ended:
        break;
    }
    return {EntryKind::end_of_input, 0.0F, {}, line_, 0};
}
