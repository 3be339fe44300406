// SPDX-License-Identifier: MIT
// A console on simulated streams, and what it brings, flattened, for the
// tables of the input's and the terminal's tests.
#pragma once

#include "console.hpp"
#include "simulated_system.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// An entry's kind or the reason reading stopped.
enum class Got {
    grade,
    invalid,
    blank_line,
    end_of_input,
    utf16_input,
    utf32_input,
    read_failed,
    write_failed
};

inline Got got(Answer const& answer)
{
    if (answer.entry) {
        switch (answer.entry->kind) {
        case EntryKind::grade:
            return Got::grade;
        case EntryKind::invalid:
            return Got::invalid;
        case EntryKind::blank_line:
            return Got::blank_line;
        }
    }
    switch (answer.stop.reason) {
    case Stop::Reason::end_of_input:
        return Got::end_of_input;
    case Stop::Reason::utf16_input:
        return Got::utf16_input;
    case Stop::Reason::utf32_input:
        return Got::utf32_input;
    case Stop::Reason::read_failed:
        return Got::read_failed;
    case Stop::Reason::write_failed:
        break;
    }
    return Got::write_failed;
}

// One answer, flattened.
struct Flat {
    Got kind;
    std::string_view text;
    std::int64_t line = 0;
    os::Error error = 0;
};

// What a console makes of its input: each entry as it comes.
struct Read {
    Got kind;
    std::string text; // the grade, the entry shown, or empty
};

inline bool operator==(Read const& one, Read const& other)
{
    return one.kind == other.kind && one.text == other.text;
}

inline void PrintTo(Read const& read, std::ostream* out)
{
    static constexpr std::array names = {"grade",       "invalid",     "blank_line",  "end_of_input",
                                         "utf16_input", "utf32_input", "read_failed", "write_failed"};
    *out << names[static_cast<std::size_t>(read.kind)] << " \"" << read.text << '"';
}

inline Read grade(std::string text)
{
    return {Got::grade, std::move(text)};
}

inline Read invalid(std::string text)
{
    return {Got::invalid, std::move(text)};
}

inline Read const BLANK_LINE{Got::blank_line, ""};
inline Read const END_OF_INPUT{Got::end_of_input, ""};

inline std::string const PAUSED = std::string(1, PAUSE);
inline std::string const GAP = std::string(1, PIECE_GAP);

// A console on simulated streams, set up by each test before its first
// read; its output goes nowhere a test looks.
class Reader : public testing::Test {
  protected:
    void SetUp() override { simulated_streams = {}; }

    Console& console()
    {
        if (!console_)
            console_.emplace(buffers_);
        return *console_;
    }

    void reset()
    {
        console_.reset();
        simulated_streams = {};
    }

    Flat next()
    {
        Answer const answer = console().next_entry();
        if (answer.entry)
            return {got(answer), answer.entry->text, answer.entry->line};
        return {got(answer), {}, 0, answer.stop.error};
    }

    // The next count entries, each as the grade's text ("7" for 7.0F) or
    // the invalid entry's.
    std::vector<Read> entries(int count)
    {
        std::vector<Read> read;
        for (int index = 0; index < count; ++index) {
            Answer const answer = console().next_entry();
            std::string text;
            if (answer.entry && answer.entry->kind == EntryKind::grade) {
                std::array<char, 32> buffer{};
                std::snprintf(buffer.data(), buffer.size(), "%g", static_cast<double>(answer.entry->grade));
                text = buffer.data();
            } else if (answer.entry && answer.entry->kind == EntryKind::invalid) {
                text = std::string(answer.entry->text);
            }
            read.push_back({got(answer), text});
        }
        return read;
    }

    // A terminal in canonical mode that echoes, or in raw mode.
    static void at_terminal(bool canonical)
    {
        simulated_streams.input_is_terminal = true;
        simulated_streams.canonical = canonical;
        simulated_streams.echoes = true;
        simulated_streams.in_pieces = true;
    }

    static ConsoleBuffers buffers_;
    std::optional<Console> console_;
};

inline ConsoleBuffers Reader::buffers_{};
