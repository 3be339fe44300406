// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The standard streams of a whole run in the run fuzzer: what the program
// reads, in reads as short as the fuzzer likes, and what it writes, with
// standard output failing after as many bytes as the fuzzer likes.
//
// At a simulated terminal the input is what a person types, in pieces: a
// PIECE_GAP byte marks a short gap, the kind a paste or a connection makes,
// shorter than the program's quiet time; a PAUSE byte marks the person
// waiting for the next prompt. Neither is read as input.
inline constexpr char PIECE_GAP = '\x1c';
inline constexpr char PAUSE = '\x1d';

struct SimulatedStreams {
    std::string_view input;
    std::size_t largest_read = 0; // 0: as much as is asked for
    bool input_is_terminal = false;
    bool output_is_terminal = false;
    bool errors_is_terminal = false;
    // At a terminal: its modes, and whether gaps and pauses are marked.
    bool canonical = false;
    bool echoes = false;
    bool echoes_line_ends = false;
    bool shows_controls = false;
    bool in_pieces = false;
    std::size_t output_limit = 0; // bytes standard output takes before it fails
    bool output_fails = false;

    std::string output;
    std::string errors;
    int failed_writes = 0;

    // After a typo at the terminal, until the terminal has been quiet: input
    // typed then may only be dropped, never read as an answer. A read that
    // breaks this is counted.
    bool awaiting_quiet = false;
    bool line_end_read_since_typo = false;
    int reads_before_quiet = 0;
};

// The streams that the os functions of the next run work on.
extern SimulatedStreams simulated_streams;
