// SPDX-License-Identifier: MIT
#include "console.hpp"

Answer Console::next_entry()
{
    if (!started_) {
        started_ = true;
        while (input_.may_become_a_mark() && read()) {
        }
        if (Encoding const encoding = input_.skip_byte_order_mark(); encoding != Encoding::utf8)
            return {.entry = std::nullopt,
                    .stop = {encoding == Encoding::utf16 ? Stop::Reason::utf16_input
                                                         : Stop::Reason::utf32_input}};
    }
    if (std::optional<Answer> const none = skip_to_entry())
        return *none;

    std::int64_t const line = input_.lines().line_ends + 1;
    bool whole = input_.take_entry(terminal_.read_ended_entry());
    // A canonical terminal hands lines over whole: an entry runs on past a
    // read only in a file, a pipe or raw mode; from a file or a pipe, no
    // further than a grade may be long.
    while (!whole && read())
        whole = input_.take_rest_of_entry();
    // A failed read ends the entry; a write fails only before a prompt,
    // and none is written inside an entry.
    if (stop_ && stop_->reason == Stop::Reason::read_failed)
        return stopped();
    terminal_.entry_taken();
    // Nothing past an entry too long to be a grade is read from a file or a
    // pipe, what is buffered included: the input ends with it.
    if (input_.ends_reading()) {
        static_cast<void>(input_.take_all());
        stop_ = Stop{Stop::Reason::end_of_input};
    }

    std::string_view const text = input_.entry();
    if (auto const grade = parse_grade(text))
        return {Entry{.kind = EntryKind::grade, .grade = *grade, .text = text}};
    return {Entry{.kind = EntryKind::invalid,
                  .text = text,
                  .line = terminal_.is_input() ? 0 : line + input_.lines_before_start()}};
}

// Skips white space up to the next entry; at a terminal, a blank line or a
// Ctrl-D that ends the input may come first.
std::optional<Answer> Console::skip_to_entry()
{
    for (;;) {
        if (terminal_.is_input()) {
            Terminal::Space const space = terminal_.take_space(input_.buffered(), input_.lines());
            input_.take(space.length);
            switch (space.end) {
            case Terminal::SpaceEnd::entry_or_more:
                break;
            case Terminal::SpaceEnd::blank_line:
                return Answer{Entry{.kind = EntryKind::blank_line}};
            case Terminal::SpaceEnd::end_of_input:
                stop_ = Stop{Stop::Reason::end_of_input};
                return stopped();
            }
        } else {
            input_.skip_space();
        }
        if (!input_.buffered().empty())
            return std::nullopt;
        if (!read())
            return stopped();
    }
}

// Writes the prompt that the coming read answers, and reads; whether more
// input came. Where the run has to stop is kept.
bool Console::read()
{
    if (stop_)
        return false;
    // Lines typed ahead were echoed before the prompt that is about to be
    // written; lines still to come will be echoed after it.
    bool const typed_ahead = terminal_.typed_ahead(output_.has_pending());
    if (os::Error const error = write_output(); error != 0) {
        stop_ = Stop{Stop::Reason::write_failed, error};
        return false;
    }
    os::ReadResult const read = input_.read();
    if (read.error != 0) {
        stop_ = Stop{Stop::Reason::read_failed, read.error};
        return false;
    }
    if (read.count == 0) {
        stop_ = Stop{Stop::Reason::end_of_input};
        return false;
    }
    // What was read ends what is buffered.
    std::string_view const buffered = input_.buffered();
    terminal_.took({buffered.end() - read.count, buffered.end()}, typed_ahead);
    return true;
}

// Writes what standard output holds, starting it on a line of its own where
// the terminal's echo left the cursor behind what was typed; 0 or the
// failure.
os::Error Console::write_output()
{
    std::string_view const pending = output_.pending();
    if (pending.empty())
        return output_.flush();
    bool const line_open = pending.back() != '\n';
    os::Error const error = output_.flush(terminal_.line_break_first(os::Stream::output));
    if (error == 0)
        terminal_.output_shown(line_open);
    return error;
}

void Console::start_dropping()
{
    terminal_.start_dropping(input_.take_all(), input_.lines());
}

bool Console::discard_pending()
{
    if (!terminal_.dropping())
        start_dropping();
    return terminal_.discard_pending(input_.lines());
}

bool Console::finish()
{
    if (os::Error const error = write_output(); error != 0) {
        tell_write_failure(error);
        return false;
    }
    // Another program may read on from the same file.
    input_.give_back_unread();
    return true;
}

void Console::wait_for_enter()
{
    Terminal::drop_typed_ahead();
    tell(print_press_enter);
    Terminal::wait_for_enter();
}
