// SPDX-License-Identifier: MIT
#pragma once

#include "console_output.hpp"
#include "entry_reader.hpp"
#include "system.hpp"

// The console of a run: prompts and results on standard output, grades from
// standard input, and where the cursor stands when they share a terminal.
struct Console {
    Screen screen;
    Output output{os::Stream::output, &screen};
    EntryReader input{&output, &screen};
};
