// SPDX-License-Identifier: MIT
#include "screen.hpp"

#include <cstddef>

namespace {

constexpr bool is_control(char character)
{
    auto const byte = static_cast<unsigned char>(character);
    return byte < 0x20 || byte == 0x7F;
}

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
