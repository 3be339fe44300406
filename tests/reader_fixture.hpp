// SPDX-License-Identifier: MIT
// A reader and its screen on simulated streams, and what the reader brings,
// flattened, for the tables of the reader's, the screen's and the wait's
// tests.
#pragma once

#include "message_texts.hpp"
#include "reader.hpp"
#include "screen.hpp"
#include "simulated_system.hpp"
#include "typo_wait.hpp"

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
    if (std::holds_alternative<Grade>(answer))
        return Got::grade;
    if (std::holds_alternative<InvalidEntry>(answer))
        return Got::invalid;
    if (std::holds_alternative<BlankLine>(answer))
        return Got::blank_line;
    if (std::holds_alternative<EndOfInput>(answer))
        return Got::end_of_input;
    if (auto const* other = std::get_if<OtherEncoding>(&answer))
        return other->encoding == Encoding::utf16 ? Got::utf16_input : Got::utf32_input;
    return std::get<StreamFailure>(answer).stream == os::Stream::input ? Got::read_failed : Got::write_failed;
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

// A reader and a screen on simulated streams, set up by each test before
// its first read; what the screen writes goes nowhere a test looks unless
// it says so.
class Reading : public testing::Test {
  protected:
    void SetUp() override { simulated_streams = {}; }

    Screen& screen()
    {
        start();
        return *screen_;
    }

    Reader& reader()
    {
        start();
        return *reader_;
    }

    void reset()
    {
        reader_.reset();
        screen_.reset();
        simulated_streams = {};
    }

    Answer answer() { return reader().next(); }

    // A message that print_message prints, shown by the screen alone or after
    // what standard output holds.
    template <typename PrintMessage>
    void show_message(PrintMessage const& print_message)
    {
        print_message(screen().message());
        screen().show_message();
    }

    template <typename PrintMessage>
    bool show_output_and_message(PrintMessage const& print_message)
    {
        print_message(screen().message());
        return screen().show_output_and_message();
    }

    Flat next()
    {
        Answer const read = answer();
        if (auto const* typo = std::get_if<InvalidEntry>(&read))
            return {Got::invalid, typo->text, typo->line};
        if (auto const* failure = std::get_if<StreamFailure>(&read))
            return {got(read), {}, 0, failure->error};
        return {got(read), {}, 0};
    }

    // The next count entries, each as the grade's text ("7" for 7.0F) or
    // the invalid entry's.
    std::vector<Read> entries(int count)
    {
        std::vector<Read> read;
        for (int index = 0; index < count; ++index) {
            Answer const next = answer();
            std::string text;
            if (auto const* grade = std::get_if<Grade>(&next)) {
                std::array<char, 32> buffer{};
                std::snprintf(buffer.data(), buffer.size(), "%g", static_cast<double>(grade->value));
                text = buffer.data();
            } else if (auto const* typo = std::get_if<InvalidEntry>(&next)) {
                text = std::string(typo->text);
            }
            read.push_back({got(next), text});
        }
        return read;
    }

    // The wait after the typo just read, with no message printed: whether it
    // told of a key dropped.
    bool wait_after_typo()
    {
        std::size_t const before = simulated_streams.errors.size();
        EXPECT_TRUE(::wait_after_typo(os::standard_streams(), reader(), screen()));
        return simulated_streams.errors.find(dropped_input(), before) != std::string::npos;
    }

    // A terminal in canonical mode that echoes, or in raw mode.
    static void at_terminal(bool canonical)
    {
        simulated_streams.input_is_terminal = true;
        simulated_streams.canonical = canonical;
        // Raw mode translates nothing: Enter is a carriage return.
        simulated_streams.enter_is_line_feed = canonical;
        simulated_streams.echoes = true;
        simulated_streams.in_pieces = true;
    }

    void start()
    {
        if (screen_)
            return;
        screen_.emplace(os::standard_streams(), screen_buffers_);
        reader_.emplace(os::standard_streams().input, reader_buffers_, *screen_);
    }

    static ScreenBuffers screen_buffers_;
    static ReaderBuffers reader_buffers_;
    std::optional<Screen> screen_;
    std::optional<Reader> reader_;
};

inline ScreenBuffers Reading::screen_buffers_{};
inline ReaderBuffers Reading::reader_buffers_{};
