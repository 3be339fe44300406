// SPDX-License-Identifier: MIT
#pragma once

#include "grade_number.hpp"
#include "input.hpp"
#include "messages.hpp"
#include "output.hpp"
#include "system.hpp"
#include "terminal.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The console of a run: prompts and results on standard output, grades from
// standard input, messages on standard error. It is the one step that knows
// input, output and the terminal together: it writes the prompt, reads the
// answer, tells the terminal what was echoed, and hands back an entry or the
// reason the run stops.

// The buffers that a run reads and writes through.
struct ConsoleBuffers {
    InputBuffers input;
    DropBuffer dropped;
    std::array<char, OUTPUT_BUFFER_SIZE> output;
    std::array<char, MESSAGE_BUFFER_SIZE> message;
};

enum class EntryKind {
    grade,      // a valid entry, read into `grade`
    invalid,    // not a plain decimal number; `text` is what was typed
    blank_line, // at a terminal, a line with nothing on it but white space
};

// Each kind fills in only its own fields; the others keep these values.
struct Entry {
    EntryKind kind = EntryKind::blank_line;
    float grade = 0.0F; // of a grade
    // Of a grade or an invalid entry: the entry as read, all of it or
    // MAX_ENTRY_LENGTH + 1 bytes of a longer one, after which a file or a
    // pipe is read no further; it stays valid until the next entry is read.
    std::string_view text{};
    // Of an invalid entry that does not come from a terminal: the line on
    // which it begins, counted from 1 at the start of the file.
    std::int64_t line = 0;
};

// Why a run stops before its twentieth grade.
struct Stop {
    enum class Reason {
        end_of_input, // the input ended before an entry began
        utf16_input,  // the input begins with a UTF-16 byte-order mark
        utf32_input,  // the input begins with a UTF-32 byte-order mark
        read_failed,  // reading failed with `error`
        write_failed, // standard output could not be written, with `error`
    };
    Reason reason = Reason::end_of_input;
    os::Error error = 0;
};

// What asking for an entry brings: an entry, or why the run stops.
struct Answer {
    std::optional<Entry> entry;
    Stop stop{}; // without an entry
};

class Console {
  public:
    explicit Console(ConsoleBuffers& buffers)
        : terminal_(buffers.dropped), input_(buffers.input, terminal_.is_input()),
          output_(os::Stream::output, buffers.output), message_(buffers.message)
    {
    }

    // Prints on standard output, which is written before the next read.
    template <typename... Parts>
    void print(Parts const&... parts)
    {
        if (!output_.fits(parts...))
            static_cast<void>(write_output()); // a failure stays, and is told by the next write
        output_.print(parts...);
    }

    // Writes what standard output holds, the prompt, and reads the entry
    // that answers it.
    [[nodiscard]] Answer next_entry();

    [[nodiscard]] bool at_terminal() const { return terminal_.is_input(); }

    // After a typo at a terminal, before its message, and after the message:
    // see Terminal::start_dropping and Terminal::discard_pending.
    void start_dropping();
    [[nodiscard]] bool discard_pending();

    // Writes what standard output holds, then the message that print_message
    // prints; when standard output cannot be written, tells that failure
    // instead, and returns false: the run has to end.
    template <typename PrintMessage>
    [[nodiscard]] bool report(PrintMessage const& print_message)
    {
        if (os::Error const error = write_output(); error != 0) {
            tell_write_failure(error);
            return false;
        }
        tell(print_message);
        return true;
    }

    // Tells that standard output could not be written.
    void tell_write_failure(os::Error error)
    {
        tell([&](Output& errors) { print_write_failure(errors, error); });
    }

    // Writes the message that print_message prints, now, on a line of its
    // own.
    template <typename PrintMessage>
    void tell(PrintMessage const& print_message)
    {
        Output errors{os::Stream::errors, message_};
        print_message(errors);
        // Standard error is where a failure would be told, so one of its own
        // cannot be; the exit status still says that the run failed.
        static_cast<void>(errors.flush(terminal_.line_break_first(os::Stream::errors)));
        terminal_.message_shown();
    }

    // Writes what is left of standard output, and leaves a file that the
    // input comes from just past the last entry read; whether standard
    // output could be written: its failure is told otherwise.
    [[nodiscard]] bool finish();

    // Asks for Enter, and waits for it or for the console to close, so that a
    // window that closes with the run can be read first.
    void wait_for_enter();

    [[nodiscard]] Screen const& screen() const { return terminal_.screen(); }

  private:
    [[nodiscard]] os::Error write_output();
    [[nodiscard]] bool read();
    [[nodiscard]] std::optional<Answer> skip_to_entry();
    [[nodiscard]] Answer stopped() const { return {.entry = std::nullopt, .stop = *stop_}; }

    Terminal terminal_;
    Input input_;
    Output output_;
    std::array<char, MESSAGE_BUFFER_SIZE>& message_;
    bool started_ = false;
    std::optional<Stop> stop_;
};
