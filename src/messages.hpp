// SPDX-License-Identifier: MIT
#pragma once

#include "console.hpp"
#include "entry_reader.hpp"
#include "system.hpp"

#include <cstdint>
#include <string_view>

// The messages that grades writes on standard error. Each one comes after
// whatever standard output still holds, and on a line of its own where both
// reach the same screen, file or pipe.

// An entry that is not a grade, for grade p<grade_number> of student: its
// text, and its line in a file. Returns false when standard output could not
// be written first: that failure is reported instead, and the run has to end.
[[nodiscard]] bool report_invalid_entry(Console& console, int student, int grade_number,
                                        std::string_view text, std::int64_t line);

// After a typo at a terminal, when what was typed after it was dropped too.
void report_dropped_input(Console& console);

void report_end_of_input(Console& console, int student, int grade_number);
void report_utf16_input(Console& console);
void report_read_failure(Console& console, os::Error error);
void report_write_failure(Console& console, os::Error error);

// Asks for Enter, and waits for it or for the console to close, so that a
// window that closes with the run can be read first.
void wait_for_enter(Console& console);
