// SPDX-License-Identifier: MIT
#include "echo.hpp"

namespace {

Cursor after_echo(os::InputTerminal const& terminal, char byte)
{
    Cursor const next_row = terminal.returns_carriage ? Cursor::fresh_line : Cursor::below_text;
    // A canonical terminal echoes Enter as a line break whenever it echoes
    // at all, and ECHONL makes it do so even without ECHO.
    if (byte == '\n' && terminal.canonical)
        return terminal.shows_typing() ? next_row : Cursor::unmoved;
    if (!terminal.echoes)
        return Cursor::unmoved;
    // Outside canonical mode a line feed that Enter sent is echoed as a line
    // break. A line feed typed as Ctrl-J is shown as ^J under ECHOCTL; where
    // Enter sends a carriage return, that is what a line feed is.
    if (byte == '\n' && (terminal.enter_is_line_feed || !terminal.shows_controls))
        return next_row;
    // A carriage return leaves the cursor at the start of a line that holds
    // text: what comes next would write over it.
    if (!shows_as_caret(byte) || byte == '\r' || terminal.shows_controls)
        return Cursor::behind_text;
    return Cursor::unmoved; // other control characters, echoed as they are, move nothing
}

} // namespace

Cursor cursor_after_echo(os::InputTerminal const& terminal, std::string_view bytes)
{
    for (std::size_t index = bytes.size(); index-- > 0;) {
        if (Cursor const cursor = after_echo(terminal, bytes[index]); cursor != Cursor::unmoved)
            return cursor;
    }
    return Cursor::unmoved;
}

bool hides_line_end(os::InputTerminal const& terminal, std::string_view bytes)
{
    bool const ends_line = terminal.reads_lines() || holds_line_end(bytes);
    bool const enter_shown = terminal.reads_lines() && terminal.echoes_line_ends && bytes.back() == '\n';
    return !terminal.echoes && ends_line && !enter_shown;
}

std::string_view own_echo(std::string_view bytes, os::Echo echo, LineCounter& lines, char* shown)
{
    std::size_t length = 0;
    for (char const byte : bytes) {
        bool const ends_line = lines.take(byte);
        if (ends_line && (echo == os::Echo::all || echo == os::Echo::line_ends_only)) {
            shown[length++] = '\n';
        } else if (echo == os::Echo::all && !is_line_end(byte) && byte != END_OF_TRANSMISSION) {
            if (shows_as_caret(byte)) {
                shown[length++] = '^';
                shown[length++] = static_cast<char>(byte ^ 0x40);
            } else {
                shown[length++] = byte;
            }
        }
    }
    return {shown, length};
}
