// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string_view>

// The few calls that grades makes to the operating system, all on its three
// standard streams. Each platform has one file that implements them:
// system_posix.cpp and system_windows.cpp.
namespace os {

enum class Stream { input, output, errors };

// A failure as the system reports it: errno, or GetLastError() on Windows.
using Error = int;

struct ReadResult {
    std::size_t count = 0; // 0 with no error: the input has ended
    Error error = 0;
};

// Reads what standard input has, up to size bytes, waiting for at least one.
// Interrupted calls are made again, and a descriptor that someone made
// non-blocking is waited on as a blocking one would be.
[[nodiscard]] ReadResult read_input(char* buffer, std::size_t size);

// Writes all of text, retrying after interruptions and short writes; 0 or
// the failure. Each \n goes out as the platform's line ending.
[[nodiscard]] Error write_all(Stream stream, std::string_view text);

[[nodiscard]] bool is_terminal(Stream stream);

struct InputTerminal {
    bool is_terminal = false;
    bool echoes = false; // what is typed appears on the screen
};

[[nodiscard]] InputTerminal input_terminal();

// Whether a read of the terminal on standard input would return at once:
// something was typed ahead and has already been echoed.
[[nodiscard]] bool input_waiting();

// Drops whatever the terminal on standard input holds that was not read yet.
void discard_typed_input();

// Puts the last count bytes read back on standard input, where it can be
// rewound: a file is then left just past what the program used.
void unread_input(std::size_t count);

// The system's own words for error.
[[nodiscard]] char const* error_text(Error error);

} // namespace os
