// SPDX-License-Identifier: MIT
#pragma once

#include "output.hpp"
#include "system.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The messages that grades writes on standard error, each printed whole into
// the Output on standard error that it is handed, to be written in one go.

// Room for any one message: the longest, of an invalid entry, holds the entry
// as shown and up to four numbers, with some 120 bytes of text around them.
// An entry shown with all the combining marks it may carry takes some 5 KB.
inline constexpr std::size_t MESSAGE_BUFFER_SIZE = 6144;

// An entry that is not a grade, for grade p<grade_number> of student: its
// text, and, when it does not come from a terminal, its line in the file.
void print_invalid_entry(Output& errors, bool at_terminal, int student, int grade_number,
                         std::string_view text, std::int64_t line);

// After a typo at a terminal, when what was typed after it was dropped too.
void print_dropped_input(Output& errors);

void print_end_of_input(Output& errors, int student, int grade_number);
void print_utf16_input(Output& errors);
void print_utf32_input(Output& errors);
void print_read_failure(Output& errors, os::Error error);
void print_write_failure(Output& errors, os::Error error);

// Before a console window that closes with the run goes.
void print_press_enter(Output& errors);
