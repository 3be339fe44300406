// SPDX-License-Identifier: MIT
#include "entry_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

float strtof_of(std::string const& text)
{
    return std::strtof(text.c_str(), nullptr);
}

// Same float, bit for bit: tells -0 from 0 and keeps infinities exact.
void expect_same_float(std::optional<float> parsed, float expected, std::string const& text)
{
    ASSERT_TRUE(parsed.has_value()) << '"' << text << '"';
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*parsed), std::bit_cast<std::uint32_t>(expected))
        << '"' << text << '"';
}

TEST(ParseGrade, ReadsPlainDecimalNumbersAsStrtofDoes)
{
    for (std::string const text :
         {"7",
          "7.5",
          "+3",
          "-1",
          ".5",
          "5.",
          "3e38",
          "1E-2",
          "007.50",
          "0",
          "-0",
          "+0.0e0",
          "5.999999",
          "5.9999999",
          "1e39",
          "-1e39",
          "1e-46",
          "1e-45",
          "1.4e-45",
          "3.4028235e38",
          "3.4028236e38",
          "16777217",
          "0.1",
          "123456789012345678901234567890",
          "1e+0010",
          "0e999999999999",
          "1.17549435e-38",
          "6.0000000000000000001",
          "0.000000000000000000000000000000000000000000001401298464324817070923729583289916131280"}) {
        expect_same_float(parse_grade(text), strtof_of(text), text);
    }
}

TEST(ParseGrade, RejectsEverythingElse)
{
    for (std::string const text :
         {"",     "7,5", "x",     ",",   "7x",    "-",   ".",  "1e",  "inf",   "nan",
          "0x10", "1e+", "e5",    "+-1", "1.2.3", " 7",  "7 ", "--1", "1e5.5", "Infinity",
          "1ee5", ".e1", "1_000", "٣",   "0x1p3", "NAN", "+",  "-.",  "1e-",   "\x00"}) {
        EXPECT_FALSE(parse_grade(text).has_value()) << '"' << text << '"';
    }
}

TEST(ParseGrade, TakesEntriesUpTo4096Bytes)
{
    std::string const longest = std::string(MAX_ENTRY_LENGTH - 1, '0') + "7";
    expect_same_float(parse_grade(longest), 7.0F, "4095 zeros and 7");
    EXPECT_FALSE(parse_grade("0" + longest).has_value());
}

// Random plain decimal numbers, biased towards the hard cases: long digit
// strings, values near the ends of the binary32 range, and decimal numbers
// close to a halfway point between two floats.
std::string random_entry(std::mt19937& random)
{
    std::uniform_int_distribution<int> pick(0, 99);
    std::string text;
    int const sign = pick(random) % 3;
    text += sign == 0 ? "" : sign == 1 ? "-" : "+";
    if (pick(random) < 30) {
        // A halfway point between two neighbouring floats, or a hair off it.
        float const low = std::bit_cast<float>(static_cast<std::uint32_t>(random() % 0x7F7FFFFFU));
        double const halfway =
            (static_cast<double>(low) + static_cast<double>(std::nextafter(low, INFINITY))) / 2.0;
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "%.*e", pick(random) % 2 == 0 ? 30 : 8 + pick(random) % 10,
                      halfway);
        return text + buffer;
    }
    int const integer_digits = pick(random) % 12;
    int const fraction_digits = pick(random) % 3 == 0 ? -1 : pick(random) % 12;
    if (integer_digits == 0 && fraction_digits <= 0)
        text += "0";
    for (int digit = 0; digit < integer_digits; ++digit)
        text += static_cast<char>('0' + random() % 10);
    if (fraction_digits >= 0) {
        text += '.';
        for (int digit = 0; digit < fraction_digits; ++digit)
            text += static_cast<char>('0' + random() % 10);
    }
    if (pick(random) < 50) {
        text += pick(random) % 2 == 0 ? 'e' : 'E';
        int const exponent_sign = pick(random) % 3;
        text += exponent_sign == 0 ? "" : exponent_sign == 1 ? "-" : "+";
        text += std::to_string(pick(random) % 3 == 0 ? pick(random) % 12 : pick(random) % 60);
    }
    return text;
}

TEST(ParseGrade, AgreesWithStrtofOnGeneratedEntries)
{
    std::mt19937 random(20261222);
    for (int count = 0; count < 20000; ++count) {
        std::string const text = random_entry(random);
        expect_same_float(parse_grade(text), strtof_of(text), text);
    }
}

// Lines end at a carriage return, and at a line feed that does not follow one.
std::int64_t line_ends_in(std::string_view text)
{
    std::int64_t count = 0;
    for (std::size_t index = 0; index < text.size(); ++index)
        count +=
            text[index] == '\r' || (text[index] == '\n' && (index == 0 || text[index - 1] != '\r')) ? 1 : 0;
    return count;
}

TEST(LeadingSpace, StopsAtTheFirstByteThatIsNotWhiteSpaceAndCountsLineEnds)
{
    for (std::string const spaces : {" \t\n\v\f\r", " \t\n\v\f"}) {
        for (int byte = 0; byte < 256; ++byte) {
            bool const is_space =
                std::string(" \t\n\v\f\r").find(static_cast<char>(byte)) != std::string::npos;
            // Short runs, and runs long enough for the block-wide path.
            for (std::size_t position : {0U, 1U, 7U, 8U, 13U, 31U, 63U, 64U, 65U, 127U, 128U, 200U}) {
                std::string text;
                for (std::size_t index = 0; index < position; ++index)
                    text += spaces[(index * 5 + index / 7) % spaces.size()];
                text += static_cast<char>(byte);
                text += "  7";
                SpaceRun const run = leading_space(text);
                std::size_t const length = is_space ? text.size() - 1 : position;
                EXPECT_EQ(run.length, length) << "byte " << byte << " at " << position;
                EXPECT_EQ(run.lines.line_ends, line_ends_in(std::string_view(text).substr(0, length)))
                    << "byte " << byte << " at " << position;
            }
        }
    }
}

// A line feed after a carriage return ends no line of its own, even when
// the two are looked at apart, and even at the start of a 64-byte block.
TEST(LeadingSpace, CountsACrLfSplitAcrossCallsOnce)
{
    for (std::size_t spaces : {0U, 63U, 64U, 200U}) {
        std::string const first = std::string(spaces, ' ') + "\r";
        for (std::string const& second : {"\n" + std::string(100, ' '), "\n\n" + std::string(100, ' ')}) {
            SpaceRun const before = leading_space(first);
            SpaceRun const run = leading_space(second, before.lines);
            EXPECT_EQ(run.lines.line_ends, line_ends_in(first + second)) << spaces << " spaces";
        }
    }
}

// The reader on an in-memory file put on standard input, which hands out full
// 64 KiB reads, so that entries and white space fall across refills where the
// test puts them.
class ReaderFixture : public testing::Test {
  protected:
    void SetUp() override { saved_input_ = ::dup(STDIN_FILENO); }

    void TearDown() override
    {
        ::dup2(saved_input_, STDIN_FILENO);
        ::close(saved_input_);
    }

    Entry read_entries(std::string const& input, int count)
    {
        int const file = ::memfd_create("grades-input", MFD_CLOEXEC);
        EXPECT_GE(file, 0);
        EXPECT_EQ(::write(file, input.data(), input.size()), static_cast<ssize_t>(input.size()));
        EXPECT_EQ(::lseek(file, 0, SEEK_SET), 0);
        EXPECT_EQ(::dup2(file, STDIN_FILENO), STDIN_FILENO);
        ::close(file);
        reader_.emplace(nullptr, nullptr, buffers_);
        Entry entry;
        for (int index = 0; index < count; ++index)
            entry = reader_->next_entry();
        return entry;
    }

    ReaderBuffers buffers_;
    std::optional<EntryReader> reader_;
    int saved_input_ = -1;
};

constexpr std::size_t REFILL_SIZE = 65536;

TEST_F(ReaderFixture, ReadsAnEntryAcrossARefill)
{
    Entry const entry = read_entries(std::string(REFILL_SIZE - 2, ' ') + "12.5\n", 1);
    EXPECT_EQ(entry.kind, EntryKind::grade);
    EXPECT_EQ(entry.grade, 12.5F);
}

TEST_F(ReaderFixture, EndOfInputEndsAnEntry)
{
    Entry const entry = read_entries(std::string(REFILL_SIZE - 1, '\n') + "9", 1);
    EXPECT_EQ(entry.kind, EntryKind::grade);
    EXPECT_EQ(entry.grade, 9.0F);
    EXPECT_EQ(entry.line, static_cast<std::int64_t>(REFILL_SIZE));
    EXPECT_EQ(reader_->next_entry().kind, EntryKind::end_of_input);
}

TEST_F(ReaderFixture, KeepsOnlyTheStartOfAnOverlongEntry)
{
    Entry const entry = read_entries("7 " + std::string(3 * REFILL_SIZE, '1') + " 8", 2);
    EXPECT_EQ(entry.kind, EntryKind::invalid);
    EXPECT_EQ(entry.text, std::string(MAX_ENTRY_LENGTH + 1, '1'));
}

// A raw terminal ends a line with a carriage return; the line is dropped up
// to it, however many refills away it is.
TEST_F(ReaderFixture, DropsTheRestOfALineUpToACarriageReturn)
{
    std::string const line = "x 1 2 " + std::string(2 * REFILL_SIZE, 'y');
    std::string const input = line + std::string(3 * REFILL_SIZE - line.size() - 1, ' ') + "\r3\n";
    Entry const entry = read_entries(input, 1);
    EXPECT_EQ(entry.kind, EntryKind::invalid);
    EXPECT_EQ(entry.text, "x");
    static_cast<void>(reader_->discard_pending());
    Entry const next = reader_->next_entry();
    EXPECT_EQ(next.kind, EntryKind::grade);
    EXPECT_EQ(next.grade, 3.0F);
}

// A pipe may hand the byte-order mark over in pieces; it is still skipped.
TEST_F(ReaderFixture, SkipsAByteOrderMarkThatArrivesInPieces)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
    ::close(ends[0]);
    std::thread writer([output = ends[1]] {
        for (std::string_view const piece : {"\xef", "\xbb",
                                             "\xbf"
                                             "7\n"}) {
            EXPECT_EQ(::write(output, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(output);
    });
    EntryReader reader{nullptr, nullptr, buffers_};
    Entry const entry = reader.next_entry();
    writer.join();
    EXPECT_EQ(entry.kind, EntryKind::grade);
    EXPECT_EQ(entry.grade, 7.0F);
}

TEST_F(ReaderFixture, ReportsAReadFailure)
{
    ::close(STDIN_FILENO);
    EntryReader reader{nullptr, nullptr, buffers_};
    Entry const entry = reader.next_entry();
    EXPECT_EQ(entry.kind, EntryKind::read_failed);
    EXPECT_EQ(entry.error, EBADF);
}

} // namespace
