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

Cursor after_echo(os::InputTerminal const& terminal, char byte)
{
    Cursor const next_row = terminal.returns_carriage ? Cursor::fresh_line : Cursor::below_text;
    // A canonical terminal echoes Enter as a line break whenever it echoes
    // at all, and ECHONL makes it do so even without ECHO.
    if (byte == '\n' && terminal.canonical)
        return terminal.echoes || terminal.echoes_line_ends ? next_row : Cursor::unmoved;
    if (!terminal.echoes)
        return Cursor::unmoved;
    // In raw mode Enter is a byte like any other, shown as ^J under ECHOCTL.
    if (byte == '\n' && !terminal.shows_controls)
        return next_row;
    // A carriage return leaves the cursor at the start of a line that holds
    // text: what comes next would write over it.
    if (!is_control(byte) || byte == '\t' || byte == '\r' || terminal.shows_controls)
        return Cursor::behind_text;
    return Cursor::unmoved; // other control characters, echoed as they are, move nothing
}

// Whether a key typed in the wait after a typo ends the line it is typed
// on: Enter, as a line feed or a carriage return, or Ctrl-D, which out of
// canonical mode arrives as a byte.
constexpr bool ends_typed_line(char byte)
{
    return is_line_end(byte) || byte == END_OF_TRANSMISSION;
}

bool asked_once(std::optional<bool>& answer, auto const& ask)
{
    if (!answer)
        answer = ask();
    return *answer;
}

} // namespace

void Screen::input_echoed(os::InputTerminal const& terminal, std::string_view bytes, bool before_output)
{
    // The last byte that moves the cursor decides where it stands.
    for (std::size_t index = bytes.size(); index-- > 0;) {
        Cursor const cursor = after_echo(terminal, bytes[index]);
        if (cursor != Cursor::unmoved) {
            echo_cursor_ = cursor;
            echo_is_last_ = !before_output;
            return;
        }
    }
}

void Screen::echo_written(Cursor cursor)
{
    if (cursor == Cursor::unmoved)
        return;
    echo_cursor_ = cursor;
    echo_is_last_ = true;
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

char Terminal::line_start(os::Stream stream)
{
    // Standard output leaves its line open for itself to go on; a message
    // ends its line.
    bool const behind_output = stream == os::Stream::errors && screen_.output_line_open();
    bool const after_unseen_enter =
        stream == os::Stream::output && screen_.enter_was_unseen() && screen_.output_line_open();
    if (!behind_output && !after_unseen_enter && screen_.echo_line_start() == '\0')
        return '\0'; // no line is open that it could stand behind
    if (!shows(stream))
        return behind_output && asked_once(output_shares_errors_, os::output_shares_errors) ? '\n' : '\0';
    if (screen_.echo_decides(shows(os::Stream::output)))
        return screen_.echo_line_start();
    return behind_output || after_unseen_enter ? '\n' : '\0';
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
    else if (modes_.is_terminal &&
             (reads_whole_lines_ || bytes.find_first_of("\r\n") != std::string_view::npos))
        screen_.enter_unseen();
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

void Terminal::start_wait(std::string_view rest, LineCounter& lines)
{
    dropped_a_key_ = false;
    // Echoed already, and the screen told so when it was read. A canonical
    // terminal handed the typo's line over whole, or cut short by Ctrl-D.
    line_open_ = true;
    static_cast<void>(drop(rest, lines, os::Echo::by_terminal));
    if (reads_whole_lines_)
        line_open_ = false;
    // What was typed ahead with the typo was echoed with it, before the
    // prompt that it answered. A canonical terminal hands the lines typed
    // ahead over first, each whole or cut short by Ctrl-D, which leaves no
    // byte behind to tell that it ended its line; then, once it hands over
    // each key, the line being typed, if any.
    Shown const typed_ahead = typed_ahead_ ? Shown::before_output : Shown::after_output;
    while (reads_whole_lines_ && drop_arriving(0, lines, typed_ahead)) {
    }
    key_by_key_.emplace();
    while (drop_arriving(0, lines, typed_ahead)) {
    }
}

bool Terminal::finish_wait(LineCounter& lines)
{
    // However long a person pauses inside a line, the line is theirs to end.
    while (drop_arriving(line_open_ ? -1 : QUIET_MILLISECONDS, lines, Shown::in_the_wait)) {
    }
    key_by_key_.reset();
    // What came after the quiet, as the modes were put back.
    os::discard_typed_input();
    line_has_entry_ = false;
    at_line_start_ = true;
    line_cut_short_ = false;
    return dropped_a_key_;
}

// Waits up to `milliseconds` (-1: for as long as it takes) for input, and
// drops what comes, which the terminal echoed before or after what was
// written last, or which the wait shows itself; whether any came.
bool Terminal::drop_arriving(int milliseconds, LineCounter& lines, Shown shown)
{
    os::DroppedInput const arrived =
        os::drop_arriving_input(milliseconds, dropped_.typed.data(), dropped_.typed.size());
    if (!arrived.arrived)
        return false;
    std::string_view const bytes{dropped_.typed.data(), arrived.count};
    // An end of input typed on a line of its own, at a terminal that stayed
    // canonical, is a key too, and ends its line.
    if (bytes.empty()) {
        dropped_a_key_ = true;
        line_open_ = false;
        return true;
    }
    if (shown != Shown::in_the_wait) {
        static_cast<void>(drop(bytes, lines, os::Echo::by_terminal));
        if (echoes_)
            screen_.input_echoed(modes_, bytes, shown == Shown::before_output);
        // Read before the terminal handed over each key: a whole line.
        if (!key_by_key_ && reads_whole_lines_)
            line_open_ = false;
        return true;
    }
    std::string_view const shown_text = drop(bytes, lines, key_by_key_->echo());
    if (key_by_key_->echo() == os::Echo::by_terminal)
        screen_.input_echoed(key_by_key_->modes(), bytes);
    else
        show(shown_text, shown_text.empty()          ? Cursor::unmoved
                         : shown_text.back() == '\n' ? Cursor::fresh_line
                                                     : Cursor::behind_text);
    // At a terminal that stayed canonical every read ends a line.
    if (key_by_key_->modes().canonical)
        line_open_ = false;
    return true;
}

// Counts what bytes hold, which are dropped: line ends, the line left open,
// and keys. Returns what the wait shows of them, as echo has it: text as it
// is, a line end as a line break, any other control character in the
// caret form that a canonical terminal gives it (^[ for Escape, so that an
// arrow key shows as ^[[A and moves nothing), Ctrl-D as nothing.
std::string_view Terminal::drop(std::string_view bytes, LineCounter& lines, os::Echo echo)
{
    std::size_t length = 0;
    auto const put = [&](char character) { dropped_.shown[length++] = character; };
    for (char const byte : bytes) {
        bool const ends_line = lines.take(byte);
        line_open_ = !ends_typed_line(byte);
        dropped_a_key_ = dropped_a_key_ || !is_entry_space(byte);
        if (echo == os::Echo::by_terminal || echo == os::Echo::nothing)
            continue;
        if (ends_line)
            put('\n');
        else if (echo == os::Echo::line_ends_only || is_line_end(byte) || byte == END_OF_TRANSMISSION)
            continue;
        else if (is_control(byte) && byte != '\t') {
            put('^');
            put(static_cast<char>(byte ^ 0x40));
        } else {
            put(byte);
        }
    }
    return {dropped_.shown.data(), length};
}

// Writes what the wait shows of the keys it dropped on the terminal that
// they were typed at.
void Terminal::show(std::string_view shown, Cursor cursor)
{
    if (shown.empty())
        return;
    // Only the screen is the worse for an echo that could not be written;
    // the next read tells of a terminal that has gone.
    static_cast<void>(os::write_all(os::Stream::input, shown));
    screen_.echo_written(cursor);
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
