// SPDX-License-Identifier: MIT
#pragma once

#include "system.hpp"
#include "white_space.hpp"

#include <cstddef>
#include <string_view>

// What a terminal shows of the keys typed at it, and where that leaves the
// cursor. Each rule is written here once, for the screen and for the wait
// after a typo. Nothing here reads or writes a stream.

// Where an echo leaves the cursor: at the start of a fresh row, behind text
// on its row, on a fresh row but not at its start, or where it was. A line
// feed echoed without output processing only moves the cursor down.
enum class Cursor { fresh_line, behind_text, below_text, unmoved };

// A control character is shown as ^ and a letter (^[ for Escape), so that
// it moves nothing. Tab moves the cursor on along its row.
[[nodiscard]] constexpr bool shows_as_caret(char byte)
{
    return is_control(byte) && byte != '\t';
}

// Where the terminal's own echo of bytes leaves the cursor. The last byte
// that moves the cursor decides; unmoved when none does.
[[nodiscard]] Cursor cursor_after_echo(os::InputTerminal const& terminal, std::string_view bytes);

// Whether a read of bytes ended a line, with Enter or with a Ctrl-D that
// cut it short, of which the terminal showed nothing.
[[nodiscard]] bool hides_line_end(os::InputTerminal const& terminal, std::string_view bytes);

// What the program shows of bytes typed while the terminal echoes nothing,
// as echo says: text as it is, a line end as a line break, any other
// control character in caret form, Ctrl-D as nothing. `lines` counts the
// line ends, so that CR LF shows one line break. `shown` has room for two
// bytes for each of bytes; the text written there is returned.
[[nodiscard]] std::string_view own_echo(std::string_view bytes, os::Echo echo, LineCounter& lines,
                                        char* shown);

// Where the program's own echo of `shown`, which is not empty, leaves the
// cursor.
[[nodiscard]] inline Cursor cursor_after_own_echo(std::string_view shown)
{
    return shown.back() == '\n' ? Cursor::fresh_line : Cursor::behind_text;
}
