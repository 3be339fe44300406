// SPDX-License-Identifier: MIT
#include "typo_wait.hpp"

#include "echo.hpp"
#include "white_space.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace {

// What one read of the wait may take, and the program's echo of it, at most
// two bytes for each. Apart from the reader's buffers: the typo's own text
// may lie there while its message is written.
constexpr std::size_t DROP_BUFFER_SIZE = 4096;
std::array<char, DROP_BUFFER_SIZE> typed;
std::array<char, 2 * DROP_BUFFER_SIZE> shown;

// Whether a key typed in the wait ends the line it is typed on: Enter, as a
// line feed or a carriage return, or Ctrl-D.
constexpr bool ends_typed_line(char byte)
{
    return is_line_end(byte) || byte == END_OF_TRANSMISSION;
}

class TypoWait {
  public:
    // Before the typo's message: drops the rest of the typo's read, and what
    // the terminal holds by now, all of it echoed by the terminal already,
    // so that where the echo left the cursor is known when the message is
    // written.
    TypoWait(os::Streams const& streams, Reader& reader, Screen& screen);

    // After the message: drops what comes until the terminal is quiet, and
    // puts the terminal's own modes back. Whether a key other than white
    // space was dropped.
    [[nodiscard]] bool finish();
    // Whether the last byte dropped was a carriage return.
    [[nodiscard]] bool after_carriage_return() const { return lines_.after_carriage_return; }

  private:
    // Who showed what is dropped: the terminal, in its own modes, before or
    // after what standard output wrote last; or, as the wait's modes have
    // it, the terminal or the program, while the wait has the terminal or
    // as its own modes came back.
    enum class Shown { before_output, after_output, in_the_wait, as_modes_came_back };

    void take_modes();
    [[nodiscard]] bool drop_arriving(int milliseconds, Shown shown_by);
    [[nodiscard]] std::string_view drop(std::string_view bytes, os::Echo echo);

    os::Streams const& streams_;
    os::InputTerminal const& terminal_;
    Screen& screen_;
    std::optional<os::KeysAsTyped> key_by_key_;
    // How the terminal showed what was typed while the wait had it last.
    os::InputTerminal wait_modes_;
    os::Echo echo_ = os::Echo::by_terminal;
    LineCounter lines_;
    // Whether a line is open, begun and not ended yet (the typo's own, or
    // one typed since), and whether a key other than white space has been
    // dropped.
    bool line_open_ = true;
    bool dropped_a_key_ = false;
};

TypoWait::TypoWait(os::Streams const& streams, Reader& reader, Screen& screen)
    : streams_(streams), terminal_(streams.input), screen_(screen)
{
    // Echoed already, and the screen told so when it was read. A canonical
    // terminal handed the typo's line over whole, or cut short by Ctrl-D.
    static_cast<void>(drop(reader.take_buffered(), os::Echo::by_terminal));
    if (terminal_.reads_lines())
        line_open_ = false;
    // What was typed ahead with the typo was echoed with it, before the
    // prompt that it answered. A canonical terminal hands the lines typed
    // ahead over first, each whole or cut short by Ctrl-D, which leaves no
    // byte behind to tell that it ended its line; then, once it hands over
    // each key, the line being typed, if any.
    Shown const typed_ahead = screen_.last_read_typed_ahead() ? Shown::before_output : Shown::after_output;
    while (terminal_.reads_lines() && drop_arriving(0, typed_ahead)) {
    }
    take_modes();
    while (drop_arriving(0, typed_ahead)) {
    }
}

void TypoWait::take_modes()
{
    key_by_key_.emplace(streams_);
    wait_modes_ = key_by_key_->modes();
    echo_ = key_by_key_->echo();
}

bool TypoWait::finish()
{
    for (;;) {
        // However long a person pauses inside a line, the line is theirs to
        // end.
        while (drop_arriving(line_open_ ? -1 : QUIET_MILLISECONDS, Shown::in_the_wait)) {
        }
        bool const modes_were_taken = key_by_key_->took_modes();
        key_by_key_.reset();
        // A key can come as the quiet ends, before the terminal has its own
        // modes again. Neither the terminal nor the program has shown it; a
        // canonical terminal hands it over at once. It is dropped with the
        // rest of its line.
        if (!modes_were_taken || !drop_arriving(0, Shown::as_modes_came_back))
            return dropped_a_key_;
        take_modes();
    }
}

// Waits up to `milliseconds` (-1: for as long as it takes) for input, and
// drops what comes; whether any came.
bool TypoWait::drop_arriving(int milliseconds, Shown shown_by)
{
    os::DroppedInput const arrived = os::drop_arriving_input(milliseconds, typed.data(), typed.size());
    if (!arrived.arrived)
        return false;
    // An end of input typed on a line of its own, at a terminal that stayed
    // canonical, is a key too.
    if (arrived.count == 0) {
        dropped_a_key_ = true;
        return true;
    }
    bool const typed_ahead = shown_by == Shown::before_output || shown_by == Shown::after_output;
    // A terminal that echoes keys only as they are read has shown nothing
    // of what was typed ahead: the wait shows it, as it shows the rest.
    os::Echo const echo = typed_ahead && terminal_.echoes_ahead ? os::Echo::by_terminal : echo_;
    std::string_view const bytes{typed.data(), arrived.count};
    if (echo == os::Echo::by_terminal && typed_ahead)
        screen_.echoed(bytes, shown_by == Shown::before_output);
    else if (echo == os::Echo::by_terminal)
        screen_.echoed(wait_modes_, bytes, false);
    // The marks of a paste are no part of a line.
    std::string_view const kept{typed.data(), remove_paste_marks(typed.data(), arrived.count)};
    screen_.show_own_echo(drop(kept, echo));
    // A read of a canonical terminal ends a line: before the wait took the
    // terminal, or where it stayed canonical.
    bool const whole_line = key_by_key_ ? key_by_key_->modes().reads_lines() : typed_ahead;
    if (whole_line)
        line_open_ = false;
    return true;
}

// Keeps count of what is dropped: whether its last byte left a line open,
// and whether a key other than white space was among it. Returns what the
// program shows of it, as echo has it.
std::string_view TypoWait::drop(std::string_view bytes, os::Echo echo)
{
    for (char const byte : bytes) {
        line_open_ = !ends_typed_line(byte);
        dropped_a_key_ = dropped_a_key_ || !is_entry_space(byte);
    }
    return own_echo(bytes, echo, lines_, shown.data());
}

} // namespace

bool wait_after_typo(os::Streams const& streams, Reader& reader, Screen& screen)
{
    TypoWait wait{streams, reader, screen};
    if (!screen.show_output_and_message())
        return false;
    bool const dropped_a_key = wait.finish();
    reader.start_afresh(wait.after_carriage_return());
    if (dropped_a_key) {
        print_dropped_input(screen.message());
        screen.show_message();
    }
    return true;
}

void wait_until_quiet(os::Streams const& streams, Reader& reader, Screen& screen)
{
    TypoWait wait{streams, reader, screen};
    static_cast<void>(wait.finish());
}
