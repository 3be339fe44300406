// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The standard streams of a whole run in the run fuzzer: what the program
// reads, in reads as short as the fuzzer likes, and what it writes, with
// standard output failing after as many bytes as the fuzzer likes.
struct SimulatedStreams {
    std::string_view input;
    std::size_t largest_read = 0; // 0: as much as is asked for
    bool input_is_terminal = false;
    bool output_is_terminal = false;
    bool errors_is_terminal = false;
    std::size_t output_limit = 0; // bytes standard output takes before it fails
    bool output_fails = false;

    std::string output;
    std::string errors;
    int failed_writes = 0;
};

// The streams that the os functions of the next run work on.
extern SimulatedStreams simulated_streams;
