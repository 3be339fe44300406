// SPDX-License-Identifier: MIT
// number_sweep: every binary32 bit pattern, or every STEP-th one and the
// edges, through the program's numbers against the C library's: the text
// write_fixed gives against printf("%f") of the float widened to double
// ("-nan" for every NaN), and that text and "%.8e"'s, which tells every
// float from its neighbours, read back by parse_grade against strtof, bit
// for bit (the texts of an infinity or a NaN are no grades).
//
//   number_sweep [--threads N] [--step STEP]
//
// Prints how many patterns of each kind were checked and every difference
// (the first ten in full); exits with 1 if there was any. All 2^32 take
// some 160 minutes of CPU time on x86-64: 21 minutes on 8 threads.

#include "grade_grammar.hpp"
#include "number_text.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Counts {
    std::atomic<std::uint64_t> finite{0};
    std::atomic<std::uint64_t> infinite{0};
    std::atomic<std::uint64_t> not_a_number{0};
    std::atomic<std::uint64_t> texts_read{0};
    std::atomic<std::uint64_t> differences{0};
};

std::mutex report_lock;

void report(Counts& counts, std::uint32_t pattern, std::string const& what)
{
    std::uint64_t const seen = counts.differences++;
    if (seen < 10) {
        std::lock_guard<std::mutex> const hold(report_lock);
        std::fprintf(stderr, "number_sweep: 0x%08x: %s\n", static_cast<unsigned>(pattern), what.c_str());
    }
}

bool same_bits(float left, float right)
{
    return std::bit_cast<std::uint32_t>(left) == std::bit_cast<std::uint32_t>(right);
}

// parse_grade against strtof on one text: a grade read as strtof reads it,
// or no grade for the texts of an infinity or a NaN.
void check_reading(Counts& counts, std::uint32_t pattern, std::string_view text)
{
    std::string const terminated(text);
    std::optional<float> const grade = parse_grade(text);
    bool const is_number = text.find_first_of("in") == std::string_view::npos;
    if (grade.has_value() != is_number) {
        report(counts, pattern, "\"" + terminated + "\" is" + (grade ? "" : " not") + " taken for a grade");
        return;
    }
    if (!grade)
        return;
    ++counts.texts_read;
    float const expected = std::strtof(terminated.c_str(), nullptr);
    if (!same_bits(*grade, expected)) {
        std::array<char, 64> message{};
        std::snprintf(message.data(), message.size(), "%a, strtof %a", static_cast<double>(*grade),
                      static_cast<double>(expected));
        report(counts, pattern, "\"" + terminated + "\" read as " + message.data());
    }
}

void check(Counts& counts, std::uint32_t pattern)
{
    float const value = std::bit_cast<float>(pattern);
    std::array<char, NUMBER_TEXT_CAPACITY> written{};
    std::string_view const text(
        written.data(), static_cast<std::size_t>(write_fixed(value, written.data()) - written.data()));
    std::array<char, 64> printed{};
    std::snprintf(printed.data(), printed.size(), "%f", static_cast<double>(value));
    std::string_view const expected = std::isnan(value) ? std::string_view("-nan") : printed.data();
    if (text != expected)
        report(counts, pattern, "writes \"" + std::string(text) + "\", printf \"" + printed.data() + "\"");
    if (std::isnan(value)) {
        ++counts.not_a_number;
    } else if (std::isinf(value)) {
        ++counts.infinite;
    } else {
        ++counts.finite;
    }
    check_reading(counts, pattern, text);
    std::snprintf(printed.data(), printed.size(), "%.8e", static_cast<double>(value));
    check_reading(counts, pattern, printed.data());
}

bool is_edge(std::uint32_t pattern)
{
    // Each end of every exponent, in each sign: zeros, the subnormals'
    // ends, the largest float, the infinities and the NaNs' ends.
    std::uint32_t const mantissa = pattern & 0x7FFFFFU;
    return mantissa < 2 || mantissa > 0x7FFFFDU;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned threads = std::max(1U, std::thread::hardware_concurrency());
    std::uint64_t step = 1;
    for (int index = 1; index + 1 < argc; index += 2) {
        if (std::strcmp(argv[index], "--threads") == 0) {
            threads = static_cast<unsigned>(std::strtoul(argv[index + 1], nullptr, 10));
        } else if (std::strcmp(argv[index], "--step") == 0) {
            step = std::strtoull(argv[index + 1], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: number_sweep [--threads N] [--step STEP]\n");
            return 2;
        }
    }
    if (threads == 0 || step == 0 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: number_sweep [--threads N] [--step STEP]\n");
        return 2;
    }

    Counts counts;
    std::vector<std::thread> workers;
    for (unsigned worker = 0; worker < threads; ++worker) {
        workers.emplace_back([&counts, worker, threads, step] {
            // Interleaved blocks, so that the slow patterns (the large
            // floats, whose texts are long) are shared out.
            constexpr std::uint64_t BLOCK = 1U << 16U;
            constexpr std::uint64_t patterns = std::uint64_t{1} << 32U;
            for (std::uint64_t block = worker * BLOCK; block < patterns; block += threads * BLOCK) {
                for (std::uint64_t pattern = block; pattern < block + BLOCK; ++pattern) {
                    auto const bits = static_cast<std::uint32_t>(pattern);
                    if (pattern % step == 0 || is_edge(bits))
                        check(counts, bits);
                }
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    std::printf(
        "number_sweep: %llu finite, %llu infinite and %llu NaN patterns written, %llu texts read back: "
        "%llu differences\n",
        static_cast<unsigned long long>(counts.finite.load()),
        static_cast<unsigned long long>(counts.infinite.load()),
        static_cast<unsigned long long>(counts.not_a_number.load()),
        static_cast<unsigned long long>(counts.texts_read.load()),
        static_cast<unsigned long long>(counts.differences.load()));
    return counts.differences.load() == 0 ? 0 : 1;
}
