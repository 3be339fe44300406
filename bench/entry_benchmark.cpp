// SPDX-License-Identifier: MIT
// The two pieces of work a run does per grade, against what the C library
// offers for them: reading an entry (parse_grade against strtof) and writing
// an average (write_fixed against snprintf "%f"). Each iteration handles one
// entry, so the time per iteration is the time per entry.

#include "grade_grammar.hpp"
#include "number_text.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The grades of the example class, as typed, read from the file that the
// tests share (EXAMPLE_CLASS_INPUT, where the build says it is).
std::vector<std::string> read_entries()
{
    std::ifstream file(EXAMPLE_CLASS_INPUT);
    std::vector<std::string> entries;
    for (std::string entry; file >> entry;)
        entries.push_back(entry);
    if (entries.size() != 20)
        throw std::runtime_error("the example class in " EXAMPLE_CLASS_INPUT " is not twenty grades");
    return entries;
}

std::vector<std::string> const ENTRIES = read_entries();

// Its students' averages, worked out as the program does: each step rounded
// to binary32.
std::vector<float> averages()
{
    std::vector<float> averages;
    for (std::size_t index = 0; index < ENTRIES.size(); index += 2) {
        volatile float const sum = *parse_grade(ENTRIES[index]) + *parse_grade(ENTRIES[index + 1]);
        averages.push_back(sum / 2.0F);
    }
    return averages;
}

std::vector<float> const AVERAGES = averages();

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

void write_fixed_average(benchmark::State& state)
{
    std::size_t index = 0;
    std::array<char, NUMBER_TEXT_CAPACITY> buffer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(write_fixed(AVERAGES[index], buffer.data()));
        benchmark::ClobberMemory();
        index = (index + 1) % AVERAGES.size();
    }
}
BENCHMARK(write_fixed_average);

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
