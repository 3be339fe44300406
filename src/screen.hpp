// SPDX-License-Identifier: MIT
#pragma once

#include "echo.hpp"
#include "messages.hpp"
#include "output.hpp"
#include "read_hook.hpp"
#include "system.hpp"

#include <array>
#include <string_view>

// The screen of a run. It is the one writer of standard output, of standard
// error, and of what the wait after a typo shows on the terminal. It keeps
// track of where the cursor stands, so that each prompt, average and
// message starts at the left of a row of its own. The echo rules say where
// an echo leaves the cursor.

// What standard output collects between two reads, and what one message is
// printed into.
struct ScreenBuffers {
    std::array<char, OUTPUT_BUFFER_SIZE> output;
    std::array<char, MESSAGE_BUFFER_SIZE> message;
};

class Screen final : public ReadHook {
  public:
    Screen(os::Streams const& streams, ScreenBuffers& buffers)
        : streams_(streams), output_(streams_, os::Stream::output, buffers.output),
          errors_(streams_, os::Stream::errors, buffers.message)
    {
    }

    // Prints on standard output. It is written before the next read.
    template <typename... Parts>
    void print(Parts const&... parts)
    {
        if (!output_.fits(parts...))
            static_cast<void>(show_output()); // a failure stays; the next show tells it
        output_.print(parts...);
    }

    // Writes what standard output holds. Behind an echo, it starts a row of
    // its own. Returns 0, or the failure, which stays.
    [[nodiscard]] os::Error show_output();

    // Where src/messages.hpp prints a message, before it is shown.
    [[nodiscard]] Output& message() { return errors_; }

    // Writes the message printed, on a row of its own.
    void show_message();

    // Writes what standard output holds, then the message printed. Where
    // standard output cannot be written, tells that failure instead and
    // returns false: the run has to end.
    [[nodiscard]] bool show_output_and_message();

    // Tells that standard output could not be written.
    void show_write_failure(os::Error error);

    // Before a read of standard input: writes what standard output holds.
    [[nodiscard]] os::Error before_read() override { return show_output(); }
    // After a read: the terminal echoed what it took, as its modes have it.
    // Typed ahead, the echo came before the output written last.
    void after_read(std::string_view bytes) override;

    // Whether the last read took keys typed ahead of the output before it.
    [[nodiscard]] bool last_read_typed_ahead() const { return last_read_typed_ahead_; }

    // The terminal echoed bytes, in its own modes or in those of `terminal`,
    // before or after what standard output wrote last.
    void echoed(std::string_view bytes, bool before_output) { echoed(streams_.input, bytes, before_output); }
    void echoed(os::InputTerminal const& terminal, std::string_view bytes, bool before_output);

    // Writes the program's own echo of keys on the terminal. That text moves
    // the cursor only along its row, or to the start of the next.
    void show_own_echo(std::string_view shown);

  private:
    // What stream must write first so that its text starts a row: a line
    // feed, a carriage return, or nothing ('\0').
    [[nodiscard]] char line_start(os::Stream stream) const;
    [[nodiscard]] bool echo_decides(os::Stream stream) const;
    [[nodiscard]] char echo_line_start() const;

    // A message ends its row, so nothing before it stands open.
    void message_shown()
    {
        output_line_open_ = false;
        echo_cursor_ = Cursor::fresh_line;
    }

    os::Streams streams_;
    // Whether the terminal shows anything of what is typed.
    bool echoes_ = streams_.input.shows_typing();
    Output output_;
    Output errors_;
    // Standard output's last text left its row open.
    bool output_line_open_ = false;
    // Where the echo left the cursor, and whether the echo came last.
    Cursor echo_cursor_ = Cursor::fresh_line;
    bool echo_is_last_ = false;
    // Enter was pressed, unseen, since standard output last wrote.
    bool enter_unseen_ = false;
    // Keys were typed ahead of the output written last; and of the last read.
    bool typed_ahead_ = false;
    bool last_read_typed_ahead_ = false;
};
