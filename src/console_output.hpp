// SPDX-License-Identifier: MIT
#pragma once

#include "screen.hpp"
#include "system.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Buffered output on a standard stream, written only when it has to be:
// before the program waits for input, and at the end.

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

    // Writes what is buffered: 0, or the failure. After a failure nothing
    // more is written: whatever is printed is dropped, and every later flush
    // returns the same failure.
    [[nodiscard]] os::Error flush();

    [[nodiscard]] bool has_pending() const { return used_ != 0; }

  private:
    void put(std::string_view text);
    void put(char const* text) { put(std::string_view{text}); }
    void put(int number) { put(std::int64_t{number}); }
    void put(std::int64_t number);
    void put(float number);
    void put(char character);

    os::Stream stream_;
    Screen* screen_;
    os::Error error_ = 0;
    std::size_t used_ = 0;
    std::array<char, 4096> buffer_; // only the used_ bytes are ever looked at
};
