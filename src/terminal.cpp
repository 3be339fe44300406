// SPDX-License-Identifier: MIT
#include "terminal.hpp"

namespace {

constexpr bool is_control(char character)
{
    auto const byte = static_cast<unsigned char>(character);
    return byte < 0x20 || byte == 0x7F;
}

// What Ctrl-D sends in raw mode.
constexpr char END_OF_TRANSMISSION = '\x04';

// Where the echo of one typed byte leaves the cursor: on a fresh line, behind
// text, or where it was.
enum class Cursor { fresh_line, behind_text, unmoved };

Cursor after_echo(os::InputTerminal const& terminal, char byte)
{
    // A canonical terminal echoes Enter as a line break whenever it echoes
    // at all, and ECHONL makes it do so even without ECHO.
    if (byte == '\n' && terminal.canonical)
        return terminal.echoes || terminal.echoes_line_ends ? Cursor::fresh_line : Cursor::unmoved;
    if (!terminal.echoes)
        return Cursor::unmoved;
    // In raw mode Enter is a byte like any other, shown as ^J under ECHOCTL.
    if (byte == '\n' && !terminal.shows_controls)
        return Cursor::fresh_line;
    // A carriage return leaves the cursor at the start of a line that holds
    // text: what comes next would write over it.
    if (!is_control(byte) || byte == '\t' || byte == '\r' || terminal.shows_controls)
        return Cursor::behind_text;
    return Cursor::unmoved; // other control characters, echoed as they are, move nothing
}

bool asked_once(std::optional<bool>& answer, auto const& ask)
{
    if (!answer)
        answer = ask();
    return *answer;
}

} // namespace

void Screen::echo_other_input(os::InputTerminal const& terminal, std::string_view bytes, bool before_output)
{
    // The last byte that moves the cursor decides where it stands.
    for (std::size_t index = bytes.size(); index-- > 0;) {
        Cursor const cursor = after_echo(terminal, bytes[index]);
        if (cursor != Cursor::unmoved) {
            echo_line_open_ = cursor == Cursor::behind_text;
            echo_is_last_ = !before_output;
            return;
        }
    }
}

bool Terminal::shows(os::Stream stream)
{
    switch (stream) {
    case os::Stream::input:
        return modes_.is_terminal;
    case os::Stream::output:
        return asked_once(output_is_terminal_, [] { return os::is_terminal(os::Stream::output); });
    case os::Stream::errors:
        return asked_once(errors_is_terminal_, [] { return os::is_terminal(os::Stream::errors); });
    }
    return false;
}

bool Terminal::line_break_first(os::Stream stream)
{
    // Standard output leaves its line open for itself to go on; a message
    // ends its line.
    bool const behind_output = stream == os::Stream::errors && screen_.output_line_open();
    if (!behind_output && !screen_.echo_line_open())
        return false; // no line is open that it could stand behind
    if (!shows(stream))
        return behind_output && asked_once(output_shares_errors_, os::output_shares_errors);
    return screen_.echo_decides(shows(os::Stream::output)) ? screen_.echo_line_open() : behind_output;
}

// What a read tells: where a line cut short by Ctrl-D ended, and what the
// echo did to the screen. The one place the screen learns what was echoed
// as it was read.
void Terminal::took(std::string_view bytes, bool typed_ahead)
{
    // After a Ctrl-D in the middle of a line, what is typed next begins a
    // line of its own.
    if (line_cut_short_)
        line_has_entry_ = false;
    line_cut_short_ = reads_whole_lines_ && !is_line_end(bytes.back());
    typed_ahead_ = typed_ahead;
    if (echoes_)
        screen_.input_echoed(modes_, bytes, typed_ahead);
}

Terminal::Space Terminal::take_space(std::string_view bytes, LineCounter& lines)
{
    std::size_t length = 0;
    while (length < bytes.size() && is_entry_space(bytes[length])) {
        char const byte = bytes[length++];
        at_line_start_ = is_line_end(byte);
        if (!lines.take(byte))
            continue;
        if (!line_has_entry_)
            return {length, SpaceEnd::blank_line};
        line_has_entry_ = false;
    }
    if (!modes_.canonical && at_line_start_ && length < bytes.size() && bytes[length] == END_OF_TRANSMISSION)
        return {length, SpaceEnd::end_of_input};
    return {length, SpaceEnd::entry_or_more};
}

void Terminal::start_dropping(std::string_view rest, LineCounter& lines)
{
    key_by_key_.emplace();
    dropped_a_key_ = false;
    // A canonical terminal handed the typo's line over whole, or cut short
    // by Ctrl-D.
    typo_line_ended_ = reads_whole_lines_;
    // Echoed already, and the screen told so when it was read.
    drop(rest, lines);
    // What was typed ahead with the typo was echoed with it, before the
    // prompt that it answered.
    while (drop_arriving(0, lines, typed_ahead_)) {
    }
}

bool Terminal::discard_pending(LineCounter& lines)
{
    // In raw mode the end of the typo's line may still be on its way.
    while (!typo_line_ended_ && drop_arriving(-1, lines)) {
    }
    while (drop_arriving(QUIET_MILLISECONDS, lines)) {
    }
    key_by_key_.reset();
    // What came after the quiet, as the modes were put back.
    os::discard_typed_input();
    line_has_entry_ = false;
    at_line_start_ = true;
    line_cut_short_ = false;
    return dropped_a_key_;
}

// Waits up to `milliseconds` for input, and drops what comes, which the
// terminal echoed before or after what was written last; whether any came.
bool Terminal::drop_arriving(int milliseconds, LineCounter& lines, bool echoed_before_output)
{
    os::DroppedInput const arrived = os::drop_arriving_input(milliseconds, dropped_.data(), dropped_.size());
    if (!arrived.arrived)
        return false;
    std::string_view const bytes{dropped_.data(), arrived.count};
    // An end of input typed on a line of its own is a key too.
    dropped_a_key_ = dropped_a_key_ || bytes.empty();
    drop(bytes, lines);
    screen_.input_echoed(key_by_key_->modes(), bytes, echoed_before_output);
    return true;
}

// Counts what bytes hold, which are dropped: line ends and keys.
void Terminal::drop(std::string_view bytes, LineCounter& lines)
{
    for (char const byte : bytes) {
        typo_line_ended_ = typo_line_ended_ || is_line_end(byte);
        dropped_a_key_ = dropped_a_key_ || !is_entry_space(byte);
        lines.take(byte);
    }
}

void Terminal::wait_for_enter()
{
    std::array<char, 256> typed; // only what was read is looked at
    for (;;) {
        os::ReadResult const read = os::read_input(typed.data(), typed.size());
        if (read.error != 0 || read.count == 0 ||
            std::string_view{typed.data(), read.count}.find_first_of("\r\n") != std::string_view::npos)
            return;
    }
}
