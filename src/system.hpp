// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// What grades asks of the operating system, all of it about its three
// standard streams: what they are, reads, writes, the wait's modes and its
// keys, positions in a file, and what a failure means. Each platform has
// one file that implements it: system_posix.cpp and system_windows.cpp.
namespace os {

enum class Stream { input, output, errors };

// A failure as the system reports it, held as it comes: errno, or the DWORD
// that GetLastError() gives on Windows. 0 is no failure.
#ifdef _WIN32
using Error = unsigned long;
#else
using Error = int;
#endif

struct ReadResult {
    std::size_t count = 0; // 0 with no error: the input has ended
    Error error = 0;
};

// The terminal on standard input, and how it echoes what is typed.
struct InputTerminal {
    bool is_terminal = false;
    bool canonical = true;         // lines are handed over whole, once Enter ends them
    bool echoes = false;           // what is typed appears on the screen
    bool echoes_line_ends = false; // in canonical mode, Enter is echoed even without echoes
    bool shows_controls = false;   // control characters are echoed as ^X
    // An echoed line feed starts the next row at its start; without output
    // processing (stty -opost, -onlcr) it only moves the cursor down.
    bool returns_carriage = true;
    // Enter reaches the program as a line feed (stty icrnl), which is then
    // echoed as a line break even outside canonical mode.
    bool enter_is_line_feed = true;
    // In canonical mode each read holds all of a line, or of one cut short
    // by Ctrl-D. A Windows console hands a line longer than a read over in
    // pieces.
    bool reads_whole_lines = true;
    // What is typed is echoed as it is typed, read or not. A Windows console
    // echoes a key only once it is read.
    bool echoes_ahead = true;
    // Out of canonical mode with MIN at 0, a read returns nothing at once
    // when nothing has been typed, which is no end of input.
    bool reads_return_early = false;

    // Whether the terminal shows anything of what is typed. ECHONL alone
    // shows Enter only in canonical mode.
    [[nodiscard]] bool shows_typing() const { return echoes || (canonical && echoes_line_ends); }
    // Whether each read hands over a whole line, or one cut short by Ctrl-D.
    [[nodiscard]] bool reads_lines() const { return is_terminal && canonical && reads_whole_lines; }
};

// What the standard streams are: asked of the system once, at the start of
// a run, and handed to every part that needs to know.
struct Streams {
    InputTerminal input;
    bool output_is_terminal = false;
    bool errors_is_terminal = false;
    // Standard output and standard error are one and the same open file or
    // pipe, as after 2>&1.
    bool output_shares_errors = false;
    // Standard output or standard error is a terminal whose output is not
    // processed (stty raw, -opost, -onlcr), where a line feed only moves the
    // cursor down.
    bool output_only_moves_down = false;
    bool errors_only_moves_down = false;
    // The console on the standard streams was opened for this run alone,
    // as when grades.exe is started from Explorer: its window then closes
    // the moment the run ends. Never so on POSIX systems, where a terminal
    // outlives the programs run in it.
    bool console_closes_with_run = false;

    // Whether standard output or standard error is a terminal.
    [[nodiscard]] bool shows(Stream stream) const
    {
        return stream == Stream::output ? output_is_terminal : errors_is_terminal;
    }
};

// Asks at the first call, and gives the same answer after. The calls below
// that depend on what the streams are take the answer.
[[nodiscard]] Streams const& standard_streams();

// Reads what standard input has, up to size bytes, waiting for at least one.
// Interrupted calls are made again, a descriptor that someone made
// non-blocking is waited on as a blocking one would be, and so is a terminal
// whose reads return early: the input ends there only when the terminal
// hangs up.
[[nodiscard]] ReadResult read_input(InputTerminal const& terminal, char* buffer, std::size_t size);

// Writes all of text on standard output or standard error, retrying after
// interruptions and short writes; 0 or the failure. Each \n goes out as the
// platform's line ending, and as CR LF at a terminal where a line feed only
// moves the cursor down.
[[nodiscard]] Error write_all(Streams const& streams, Stream stream, std::string_view text);

// Writes text, as write_all does, on the terminal that standard input reads
// from. The wait after a typo shows there what it drops.
[[nodiscard]] Error write_echo(Streams const& streams, std::string_view text);

// Whether a read of the terminal on standard input would return at once:
// something was typed ahead and has already been echoed.
[[nodiscard]] bool input_waiting();

// What shows the keys typed while the wait after a typo drops them: the
// terminal itself, or the program, which writes them on the terminal in a
// form that cannot move the cursor anywhere but on along its row or to the
// next; and how much of them, as the terminal's own modes would show them.
enum class Echo {
    by_terminal,    // as modes() says
    all,            // the program shows every key
    line_ends_only, // the program shows Enter only (stty -echo echonl)
    nothing,        // the terminal shows nothing typed (stty -echo)
};

// Made only where standard input is a terminal. While it lives, the
// terminal hands over each key as it is typed, for the wait after a typo:
// it leaves canonical mode (a line not ended yet is handed over too) and,
// where the program can write on it, echoes nothing, for the program to show
// what it drops; where it cannot, it echoes as it did, and Enter as a line
// break. Its own modes are put back when this goes, and also when a signal
// ends or stops the run meanwhile; a run that is continued takes the wait's
// modes again once it is in the foreground. A run in the background never
// sets the terminal's modes.
class KeysAsTyped {
  public:
    explicit KeysAsTyped(Streams const& streams);
    KeysAsTyped(KeysAsTyped const&) = delete;
    KeysAsTyped& operator=(KeysAsTyped const&) = delete;
    KeysAsTyped(KeysAsTyped&&) = delete;
    KeysAsTyped& operator=(KeysAsTyped&&) = delete;
    ~KeysAsTyped();

    // How the terminal shows what is typed meanwhile.
    [[nodiscard]] InputTerminal const& modes() const { return modes_; }
    [[nodiscard]] Echo echo() const { return echo_; }
    // Whether the terminal's modes were changed, to be put back.
    [[nodiscard]] bool took_modes() const { return taken_; }

  private:
    InputTerminal modes_;
    Echo echo_ = Echo::by_terminal;
    bool taken_ = false;
};

struct DroppedInput {
    bool arrived = false;  // keys came within the time, and were dropped
    std::size_t count = 0; // the bytes that they typed, in buffer
};

// Waits up to `milliseconds` (-1: for as long as it takes) for keys at the
// terminal on standard input and drops what comes, putting the bytes it
// typed in buffer, on every platform alike. Keys that type nothing still
// arrive, with a count of 0: an end of input typed on a line of its own at a
// terminal that stayed canonical. Quiet, a hang-up or a failure is nothing
// arriving: a hang-up or a failure is left for the next read to tell.
[[nodiscard]] DroppedInput drop_arriving_input(int milliseconds, char* buffer, std::size_t size);

// Puts the last count bytes read back on standard input, where it can be
// rewound: a file is then left just past what the program used.
void unread_input(std::size_t count);

// Where a file on standard input stands now, and a read of it at an offset
// that leaves that position alone; nothing for a pipe or a terminal.
[[nodiscard]] std::optional<std::uint64_t> input_position();
[[nodiscard]] ReadResult read_input_at(std::uint64_t offset, char* buffer, std::size_t size);

// The failures that grades explains in words of its own.
enum class Failure {
    other,
    no_space,
    quota_exceeded,
    file_too_large,
    reader_gone, // the other end of a pipe: its reader, or for standard input its writer
    not_open,
    // Open, but the other way round: standard input for writing only
    // (grades 0>file), standard output or standard error for reading only
    // (grades 1<file).
    open_the_other_way,
    directory,
    permission,
    device,
    unsuitable, // a stream of a kind that cannot be read, or written
};

// What a read of standard input, or a write of another stream, that failed
// with error means.
[[nodiscard]] Failure failure_of(Stream stream, Error error);

// The system's own words for error.
[[nodiscard]] char const* error_text(Error error);

} // namespace os
