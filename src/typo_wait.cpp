// SPDX-License-Identifier: MIT
#include "typo_wait.hpp"

#include "white_space.hpp"

#include <array>
#include <cstddef>

namespace {

// How much of what is dropped one read may take, and what is shown of it,
// two bytes at most for each; apart from the input, where the typo's own
// text may still lie while its message is written, and in static storage,
// where the pages that a run never touches cost nothing.
constexpr std::size_t DROP_BUFFER_SIZE = 4096;
std::array<char, DROP_BUFFER_SIZE> typed;
std::array<char, 2 * DROP_BUFFER_SIZE> shown;

// Whether a key typed in the wait ends the line it is typed on: Enter, as a
// line feed or a carriage return, or Ctrl-D.
constexpr bool ends_typed_line(char byte)
{
    return is_line_end(byte) || byte == END_OF_TRANSMISSION;
}

} // namespace

bool wait_after_typo(Reader& reader, Screen& screen)
{
    bool dropped_a_key = false;
    {
        TypoWait wait{reader, screen};
        if (!screen.report())
            return false;
        dropped_a_key = wait.finish();
    }
    // The terminal has its own modes again. What came after the quiet, as
    // they were put back, is no answer either.
    os::discard_typed_input();
    reader.start_afresh();
    if (dropped_a_key) {
        print_dropped_input(screen.message());
        screen.tell();
    }
    return true;
}

TypoWait::TypoWait(Reader& reader, Screen& screen) : reader_(reader), screen_(screen)
{
    // Echoed already, and the screen told so when it was read. A canonical
    // terminal handed the typo's line over whole, or cut short by Ctrl-D.
    static_cast<void>(drop(reader_.take_buffered(), os::Echo::by_terminal));
    if (reader_.reads_whole_lines())
        line_open_ = false;
    // What was typed ahead with the typo was echoed with it, before the
    // prompt that it answered. A canonical terminal hands the lines typed
    // ahead over first, each whole or cut short by Ctrl-D, which leaves no
    // byte behind to tell that it ended its line; then, once it hands over
    // each key, the line being typed, if any.
    Shown const typed_ahead = screen_.last_read_typed_ahead() ? Shown::before_output : Shown::after_output;
    while (reader_.reads_whole_lines() && drop_arriving(0, typed_ahead)) {
    }
    key_by_key_.emplace();
    while (drop_arriving(0, typed_ahead)) {
    }
}

bool TypoWait::finish()
{
    // However long a person pauses inside a line, the line is theirs to end.
    while (drop_arriving(line_open_ ? -1 : QUIET_MILLISECONDS, Shown::in_the_wait)) {
    }
    return dropped_a_key_;
}

// Waits up to `milliseconds` (-1: for as long as it takes) for input, and
// drops what comes; whether any came.
bool TypoWait::drop_arriving(int milliseconds, Shown shown_by)
{
    os::DroppedInput const arrived = os::drop_arriving_input(milliseconds, typed.data(), typed.size());
    if (!arrived.arrived)
        return false;
    std::string_view const bytes{typed.data(), arrived.count};
    // An end of input typed on a line of its own, at a terminal that stayed
    // canonical, is a key too, and ends its line.
    if (bytes.empty()) {
        dropped_a_key_ = true;
        return true;
    }
    os::Echo const echo = shown_by == Shown::in_the_wait ? key_by_key_->echo() : os::Echo::by_terminal;
    std::string_view const text = drop(bytes, echo);
    if (shown_by != Shown::in_the_wait) {
        screen_.echoed(bytes, shown_by == Shown::before_output);
        // Read before the terminal handed over each key: a whole line.
        if (!key_by_key_)
            line_open_ = false;
    } else if (echo == os::Echo::by_terminal) {
        screen_.echoed(key_by_key_->modes(), bytes, false);
    } else {
        screen_.show_typed(text);
    }
    // At a terminal that stayed canonical every read ends a line.
    if (key_by_key_ && key_by_key_->modes().canonical)
        line_open_ = false;
    return true;
}

// Counts what bytes hold, which are dropped: line ends, the line left open,
// and keys. Returns what the wait shows of them, as echo has it: text as it
// is, a line end as a line break, any other control character in the caret
// form that a canonical terminal gives it (^[ for Escape, so that an arrow
// key shows as ^[[A and moves nothing), Ctrl-D as nothing.
std::string_view TypoWait::drop(std::string_view bytes, os::Echo echo)
{
    std::size_t length = 0;
    auto const put = [&](char character) { shown[length++] = character; };
    for (char const byte : bytes) {
        bool const ends_line = reader_.lines().take(byte);
        line_open_ = !ends_typed_line(byte);
        dropped_a_key_ = dropped_a_key_ || !is_entry_space(byte);
        if (ends_line && (echo == os::Echo::all || echo == os::Echo::line_ends_only)) {
            put('\n');
        } else if (echo == os::Echo::all && !ends_typed_line(byte)) {
            if (is_control(byte) && byte != '\t') {
                put('^');
                put(static_cast<char>(byte ^ 0x40));
            } else {
                put(byte);
            }
        }
    }
    return {shown.data(), length};
}
