// SPDX-License-Identifier: MIT
#include "screen.hpp"

os::Error Screen::show_output()
{
    std::string_view const pending = output_.pending();
    // What is typed ahead of a prompt was echoed before it.
    typed_ahead_ = echoes_ && !pending.empty() && os::input_waiting();
    if (pending.empty())
        return output_.flush();
    bool const line_open = pending.back() != '\n';
    os::Error const error = output_.flush(line_start(os::Stream::output));
    if (error == 0) {
        output_line_open_ = line_open;
        echo_is_last_ = false;
        enter_unseen_ = false;
    }
    return error;
}

void Screen::show_message()
{
    // Standard error is where a failure would be told, so one of its own
    // cannot be; the exit status still says that the run failed.
    static_cast<void>(errors_.flush(line_start(os::Stream::errors)));
    message_shown();
}

bool Screen::show_output_and_message()
{
    if (os::Error const error = show_output(); error != 0) {
        errors_.discard();
        show_write_failure(error);
        return false;
    }
    show_message();
    return true;
}

void Screen::show_write_failure(os::Error error)
{
    print_write_failure(errors_, error);
    show_message();
}

// A message ends its row, and standard output leaves its own open for
// itself to go on: on the screen, a message behind a prompt, an echo or an
// Enter that the terminal did not show starts a row; in a file or a pipe
// that standard error shares with standard output, a message behind a
// prompt starts with a line break.
char Screen::line_start(os::Stream stream) const
{
    bool const behind_output = stream == os::Stream::errors && output_line_open_;
    bool const after_unseen_enter = stream == os::Stream::output && enter_unseen_ && output_line_open_;
    if (!streams_.shows(stream))
        return behind_output && streams_.output_shares_errors ? '\n' : '\0';
    if (echo_decides(stream))
        return echo_line_start();
    return behind_output || after_unseen_enter ? '\n' : '\0';
}

// Whether the echo decides where the cursor stands for what stream writes:
// it came last, or standard output goes elsewhere, so that only the echo
// and the messages reach the screen.
bool Screen::echo_decides(os::Stream stream) const
{
    return echo_is_last_ || (stream == os::Stream::errors && !streams_.output_is_terminal);
}

char Screen::echo_line_start() const
{
    return echo_cursor_ == Cursor::behind_text ? '\n' : echo_cursor_ == Cursor::below_text ? '\r' : '\0';
}

void Screen::after_read(std::string_view bytes)
{
    // Before each read the output shown tells anew whether it was typed over.
    last_read_typed_ahead_ = typed_ahead_;
    if (echoes_)
        echoed(streams_.input, bytes, last_read_typed_ahead_);
    // The cursor stands where the last text left it.
    if (hides_line_end(streams_.input, bytes))
        enter_unseen_ = true;
}

void Screen::echoed(os::InputTerminal const& terminal, std::string_view bytes, bool before_output)
{
    if (Cursor const cursor = cursor_after_echo(terminal, bytes); cursor != Cursor::unmoved) {
        echo_cursor_ = cursor;
        echo_is_last_ = !before_output;
    }
}

void Screen::show_own_echo(std::string_view shown)
{
    if (shown.empty())
        return;
    // Only the screen is the worse for an echo that could not be written;
    // the next read tells of a terminal that has gone.
    static_cast<void>(os::write_echo(streams_, shown));
    echo_cursor_ = cursor_after_own_echo(shown);
    echo_is_last_ = true;
}
