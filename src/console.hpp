// SPDX-License-Identifier: MIT
#pragma once

#include "console_output.hpp"
#include "entry_reader.hpp"
#include "screen.hpp"
#include "system.hpp"

#include <array>

// The buffers that a run reads and writes through.
struct ConsoleBuffers {
    ReaderBuffers input;
    std::array<char, OUTPUT_BUFFER_SIZE> output;
};

// The console of a run: prompts and results on standard output, grades from
// standard input, and where the cursor stands when they share a terminal.
struct Console {
    explicit Console(ConsoleBuffers& buffers)
        : output{os::Stream::output, buffers.output, &screen}, input{output, screen, buffers.input}
    {
    }

    Screen screen;
    Output output;
    EntryReader input;
};
