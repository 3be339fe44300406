// SPDX-License-Identifier: MIT
#pragma once

#include "system.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The operating system's calls on simulated standard streams, for the unit
// tests and the fuzzers: what the program reads, in reads as short as a test
// likes, and what it writes, with standard output failing after as many
// bytes as a test likes.
//
// At a simulated canonical terminal \x04 is Ctrl-D, which hands over the line
// typed so far, and \x16 (Ctrl-V) makes the key after it a byte like any
// other.
//
// At a simulated terminal the input is what a person types, in pieces: a
// PIECE_GAP byte marks a short gap, the kind a paste or a connection makes,
// shorter than the program's quiet time; a PAUSE byte marks the person
// waiting for the next prompt. An AS_QUIET_ENDS byte marks keys that arrive
// just as the wait after a typo has seen the terminal quiet, while it puts
// the terminal's own modes back: they have arrived once those modes are
// back. None of them is read as input.
inline constexpr char PIECE_GAP = '\x1c';
inline constexpr char PAUSE = '\x1d';
inline constexpr char AS_QUIET_ENDS = '\x1e';

// One thing that happened on the simulated streams.
struct Event {
    enum class Kind {
        read,           // a read took `bytes`
        pause_over,     // the person waited for the prompt, and typed on
        quiet,          // a wait for input saw the terminal quiet
        errors_written, // `bytes` were written on standard error
        shown           // the wait after a typo showed `bytes` of what it dropped
    };
    Kind kind;
    std::string bytes;
};

struct SimulatedStreams {
    std::string_view input;
    std::size_t largest_read = 0; // 0: as much as is asked for
    // The largest of each read in turn, before largest_read holds.
    std::vector<std::size_t> read_sizes;
    // What a read returns once the input is used up: 0, the end of the
    // input, or this failure.
    os::Error read_error = 0;
    // A file on standard input: what comes before the point where the run
    // begins to read it. Without one, the input is a pipe.
    bool input_is_file = false;
    std::string_view file_before_input;

    bool input_is_terminal = false;
    bool output_is_terminal = false;
    bool errors_is_terminal = false;
    bool output_shares_errors = false; // as after 2>&1
    bool console_closes_with_run = false;
    // At a terminal: its modes, and whether gaps and pauses are marked.
    bool canonical = false;
    bool echoes = false;
    bool echoes_line_ends = false;
    bool shows_controls = false;
    bool enter_is_line_feed = true;
    // A console as Windows has one: a canonical read may hold part of a
    // line (as large as largest_read allows), and nothing is echoed before
    // it is read.
    bool reads_whole_lines = true;
    bool echoes_ahead = true;
    bool in_pieces = false;
    // Whether the wait after a typo has the terminal hand over each key,
    // and how many times it took it so.
    bool key_by_key = false;
    int key_by_key_taken = 0;
    // What arrived while the terminal handed over each key and is handed
    // over at once, now that it is canonical again.
    std::size_t pushed = 0;
    // Whether the terminal refuses those modes, as tcsetattr may: it stays
    // canonical, and a Ctrl-D on a line of its own then reads as no bytes.
    bool refuses_key_by_key = false;
    // Whether the terminal was given for reading only (< /dev/tty): the wait
    // cannot show what it drops there, and leaves the echo to the terminal.
    bool terminal_read_only = false;
    std::size_t output_limit = 0; // bytes standard output takes before it fails
    bool output_fails = false;

    // What failure_of makes of any error, where a test says so; otherwise
    // EPIPE is the reader of the output gone and EIO a device's error.
    std::optional<os::Failure> failure;
    // What a read at an offset, of the file before the input, fails with.
    os::Error read_at_error = 0;

    // An echoed line feed only moves the cursor down (stty -onlcr).
    bool line_feeds_only = false;

    std::string output;
    std::string errors;
    // What the wait after a typo showed on the terminal of what it dropped.
    std::string shown;
    int failed_writes = 0;
    std::size_t bytes_read = 0;
    std::size_t reads_taken = 0;
    std::vector<std::size_t> asked; // how much each read asked for

    // The person has paused, and types what comes next only once the prompt
    // is back: until the next read, it has not arrived.
    bool paused = false;

    // What happened at a terminal, in order, for checks that
    // need to know when what was typed was read.
    std::vector<Event> events;
};

// The streams that the os functions work on.
extern SimulatedStreams simulated_streams;
