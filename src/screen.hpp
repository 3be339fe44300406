// SPDX-License-Identifier: MIT
#pragma once

#include "echo.hpp"
#include "messages.hpp"
#include "output.hpp"
#include "read_hook.hpp"
#include "system.hpp"

#include <array>
#include <string_view>

// The screen of a run: the one writer of standard output and standard
// error, and of what the wait after a typo shows on the terminal. It keeps
// track of where the cursor stands, so that each prompt, average and message
// that has to start a row starts one, at the left, with no empty row above.
// Where an echo leaves the cursor, it asks the echo rules.

// What standard output collects between two waits for input (far more than
// a whole class writes), and what one message is printed into.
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

    // Prints on standard output, which is written before the next read.
    template <typename... Parts>
    void print(Parts const&... parts)
    {
        if (!output_.fits(parts...))
            static_cast<void>(show_output()); // a failure stays, and is told by the next show
        output_.print(parts...);
    }

    // Writes what standard output holds, starting it on a row of its own
    // where the cursor stands behind an echo; 0 or the failure, which stays.
    [[nodiscard]] os::Error show_output();

    // Where a message is printed (src/messages.hpp prints each one), to be
    // written by show_message or show_output_and_message.
    [[nodiscard]] Output& message() { return errors_; }

    // Writes the message printed, now, on a row of its own.
    void show_message();

    // Writes what standard output holds, then the message printed; when
    // standard output cannot be written, tells that failure instead, and
    // returns false: the run has to end.
    [[nodiscard]] bool show_output_and_message();

    void show_write_failure(os::Error error);

    // Before a read of standard input: writes what standard output holds.
    [[nodiscard]] os::Error before_read() override { return show_output(); }
    // A read took bytes, which a terminal echoed as its modes have it:
    // before the output written last, when they were typed ahead of it, or
    // after it.
    void after_read(std::string_view bytes) override;

    // Whether what the last read took was typed ahead of the output written
    // before it, and so echoed before that.
    [[nodiscard]] bool last_read_typed_ahead() const { return last_read_typed_ahead_; }

    // The terminal echoed bytes, as its own modes have it or as `terminal`
    // says, before or after what standard output wrote last.
    void echoed(std::string_view bytes, bool before_output) { echoed(streams_.input, bytes, before_output); }
    void echoed(os::InputTerminal const& terminal, std::string_view bytes, bool before_output);

    // Writes the program's own echo of what was typed on the terminal, a
    // text that moves the cursor only on along its row or to the start of
    // the next.
    void show_own_echo(std::string_view shown);

  private:
    // What stream must write first for what it writes next to stand on a
    // row of its own, at its start: a line feed, a carriage return or
    // nothing ('\0').
    [[nodiscard]] char line_start(os::Stream stream) const;
    [[nodiscard]] bool echo_decides(os::Stream stream) const;
    [[nodiscard]] char echo_line_start() const;

    // A message ends its row: nothing that came before it stands open. (An
    // Enter unseen before it counts only behind output written after it,
    // which forgets it.)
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
    // Whether what standard output wrote last left its row open; where the
    // echo left the cursor, and whether the echo is what reached the screen
    // last; whether Enter was pressed at a terminal that showed nothing of
    // it since standard output wrote; whether the next read takes what was
    // typed ahead of the output written last, and whether the last read did.
    bool output_line_open_ = false;
    Cursor echo_cursor_ = Cursor::fresh_line;
    bool echo_is_last_ = false;
    bool enter_unseen_ = false;
    bool typed_ahead_ = false;
    bool last_read_typed_ahead_ = false;
};
