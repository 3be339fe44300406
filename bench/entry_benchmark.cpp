// SPDX-License-Identifier: MIT
// The two pieces of work a run does per grade, against what the C library
// offers for them: reading an entry (parse_grade against strtof) and writing
// an average (fixed_text against snprintf "%f"). Each iteration handles one
// entry, so the time per iteration is the time per entry.

#include "entry_reader.hpp"
#include "number_text.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The grades of the example class, as typed.
std::array<std::string, 20> const ENTRIES = {"7",   "8", "5", "6",   "6",        "6",  "9.5",
                                             "8.5", "4", "7", "6",   "5.999999", "10", "9",
                                             "3.5", "5", "8", "7.5", "6.5",      "6"};

std::array<float, 10> const AVERAGES = {7.5F, 5.5F, 6.0F, 9.0F, 5.5F, 5.9999995F, 9.5F, 4.25F, 7.75F, 6.25F};

void parse_grade_entry(benchmark::State& state)
{
    std::size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_grade(ENTRIES[index]));
        index = (index + 1) % ENTRIES.size();
    }
}
BENCHMARK(parse_grade_entry);

void strtof_entry(benchmark::State& state)
{
    std::size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::strtof(ENTRIES[index].c_str(), nullptr));
        index = (index + 1) % ENTRIES.size();
    }
}
BENCHMARK(strtof_entry);

void fixed_text_average(benchmark::State& state)
{
    std::size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixed_text(AVERAGES[index]));
        index = (index + 1) % AVERAGES.size();
    }
}
BENCHMARK(fixed_text_average);

void snprintf_average(benchmark::State& state)
{
    std::size_t index = 0;
    char buffer[64];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(AVERAGES[index])));
        benchmark::ClobberMemory();
        index = (index + 1) % AVERAGES.size();
    }
}
BENCHMARK(snprintf_average);

} // namespace

BENCHMARK_MAIN();
