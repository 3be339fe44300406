// SPDX-License-Identifier: MIT
#pragma once

#include "system.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Buffered output on a standard stream, written only when it has to be:
// before the program waits for input, and at the end.

// Bytes shown in a message so that the reader can tell what was typed:
// printable ASCII as it is, but a backslash as \\ and a double quote as \",
// and any other byte as \xHH.
struct EscapedBytes {
    std::string_view bytes;
};

// Where the cursor stands on a terminal that shows standard output, standard
// error and the echo of what is typed: behind whichever of them reached it
// last. Messages use it to start on a line of their own without leaving an
// empty line above them.
class Screen {
  public:
    void output_shown(bool line_open)
    {
        output_line_open_ = line_open;
        echo_is_last_ = false;
    }

    void input_echoed(bool line_open)
    {
        echo_line_open_ = line_open;
        echo_is_last_ = true;
    }

    void message_shown()
    {
        output_line_open_ = false;
        echo_line_open_ = false;
        echo_is_last_ = false;
    }

    // Whether the cursor stands behind text on its line. When standard
    // output goes elsewhere, only the echo and the messages reach the screen.
    [[nodiscard]] bool line_open(bool output_on_screen) const
    {
        return echo_is_last_ || !output_on_screen ? echo_line_open_ : output_line_open_;
    }

  private:
    bool output_line_open_ = false;
    bool echo_line_open_ = false;
    bool echo_is_last_ = false;
};

class Output {
  public:
    // What is written is also told to screen, when there is one.
    explicit Output(os::Stream stream, Screen* screen = nullptr) : stream_(stream), screen_(screen) {}
    Output(Output const&) = delete;
    Output& operator=(Output const&) = delete;
    Output(Output&&) = delete;
    Output& operator=(Output&&) = delete;
    ~Output() = default;

    // Integers as "%d", floats as "%f" of their value widened to double.
    template <typename... Parts>
    void print(Parts const&... parts)
    {
        (put(parts), ...);
    }

    // Writes what is buffered. After a failure nothing more is written:
    // whatever is printed is dropped, and error() keeps the failure.
    bool flush();

    [[nodiscard]] bool has_pending() const { return used_ != 0; }
    [[nodiscard]] os::Error error() const { return error_; }
    [[nodiscard]] os::Stream stream() const { return stream_; }

  private:
    void put(std::string_view text);
    void put(char const* text) { put(std::string_view{text}); }
    void put(int number) { put(std::int64_t{number}); }
    void put(std::int64_t number);
    void put(float number);
    void put(EscapedBytes escaped);
    void put(char character);

    os::Stream stream_;
    Screen* screen_;
    os::Error error_ = 0;
    std::size_t used_ = 0;
    std::array<char, 4096> buffer_; // only the used_ bytes are ever looked at
};
