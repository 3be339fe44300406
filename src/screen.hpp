// SPDX-License-Identifier: MIT
#pragma once

#include "system.hpp"

#include <string_view>

// Where the cursor stands on a terminal that shows standard output, standard
// error and the echo of what is typed: behind whichever of them reached it
// last. Prompts and messages use it to start on a line of their own without
// leaving an empty line above them.
class Screen {
  public:
    // Standard output wrote text on it; line_open: not ending with a line break.
    void output_shown(bool line_open)
    {
        output_line_open_ = line_open;
        echo_is_last_ = false;
    }

    // The terminal echoed bytes that were typed, as its modes have it:
    // after what standard output showed last, or, typed ahead, before it.
    void input_echoed(os::InputTerminal const& terminal, std::string_view bytes, bool before_output = false)
    {
        // Most often a line typed at a canonical terminal, whose Enter
        // leaves the cursor on a fresh line.
        if (!bytes.empty() && bytes.back() == '\n' && terminal.canonical &&
            (terminal.echoes || terminal.echoes_line_ends)) {
            echo_line_open_ = false;
            echo_is_last_ = !before_output;
            return;
        }
        echo_other_input(terminal, bytes, before_output);
    }

    void message_shown()
    {
        output_line_open_ = false;
        echo_line_open_ = false;
        echo_is_last_ = false;
    }

    // Whether the cursor stands behind text on its line, or at the start of
    // one that text stands on. When standard output goes elsewhere, only the
    // echo and the messages reach the screen, whatever order they came in.
    [[nodiscard]] bool line_open(bool output_on_screen) const
    {
        return echo_is_last_ || !output_on_screen ? echo_line_open_ : output_line_open_;
    }

    // Whether the last thing on the screen is an echo that did not end its line.
    [[nodiscard]] bool echo_left_line_open() const { return echo_is_last_ && echo_line_open_; }

    // Whether what standard output wrote last did not end its line.
    [[nodiscard]] bool output_line_open() const { return output_line_open_; }

  private:
    void echo_other_input(os::InputTerminal const& terminal, std::string_view bytes, bool before_output);

    bool output_line_open_ = false;
    bool echo_line_open_ = false;
    bool echo_is_last_ = false;
};
