// SPDX-License-Identifier: MIT
// The operating system's calls on simulated streams.

#include "simulated_system.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

SimulatedStreams simulated_streams;

namespace {

bool is_marker(char byte)
{
    SimulatedStreams const& streams = simulated_streams;
    return streams.input_is_terminal && streams.in_pieces &&
           (byte == PIECE_GAP || byte == PAUSE || byte == AS_QUIET_ENDS);
}

// What has reached the terminal and not been read: up to the next gap or
// pause, and nothing while the person waits for the prompt.
std::size_t arrived()
{
    if (simulated_streams.paused)
        return 0;
    std::string_view const input = simulated_streams.input;
    return static_cast<std::size_t>(std::find_if(input.begin(), input.end(), is_marker) - input.begin());
}

// Takes what a read of up to size bytes gets, leaving markers in front of
// later input for the next call. A canonical terminal hands over whole
// lines only, and a line that Ctrl-D cuts short.
std::size_t take(char* buffer, std::size_t size, bool& ended)
{
    SimulatedStreams& streams = simulated_streams;
    ended = false;
    std::size_t largest = streams.largest_read != 0 ? streams.largest_read : size;
    if (streams.reads_taken < streams.read_sizes.size())
        largest = streams.read_sizes[streams.reads_taken++];
    std::size_t count = std::min({size, arrived(), largest});
    if (streams.pushed > 0 && streams.canonical && !streams.key_by_key) {
        count = std::min(count, streams.pushed);
        streams.pushed = 0;
        std::memcpy(buffer, streams.input.data(), count);
        streams.input.remove_prefix(count);
        return count;
    }
    if (streams.input_is_terminal && streams.canonical && !streams.key_by_key) {
        // Ctrl-V (LNEXT) makes the key after it a byte like any other.
        std::string_view const ready = streams.input.substr(0, count);
        std::size_t taken = 0;
        count = 0;
        while (taken < ready.size()) {
            char const byte = ready[taken++];
            if (byte == '\x16' && taken < ready.size()) {
                buffer[count++] = ready[taken++];
                continue;
            }
            if (byte == '\x04') {
                ended = true;
                break;
            }
            buffer[count++] = byte;
            if (byte == '\n')
                break;
        }
        streams.input.remove_prefix(taken);
        return count;
    }
    std::memcpy(buffer, streams.input.data(), count);
    streams.input.remove_prefix(count);
    return count;
}

} // namespace

namespace os {

ReadResult read_input(InputTerminal const& /*terminal*/, char* buffer, std::size_t size)
{
    SimulatedStreams& streams = simulated_streams;
    streams.asked.push_back(size);
    // The person waits for the prompt, and then types on.
    streams.paused = false;
    while (!streams.input.empty() && is_marker(streams.input.front())) {
        if (streams.input.front() == PAUSE)
            streams.events.push_back({Event::Kind::pause_over, {}});
        streams.input.remove_prefix(1);
    }
    if (streams.input.empty() && streams.read_error != 0)
        return {0, streams.read_error};
    bool ended = false;
    std::size_t const count = take(buffer, size, ended);
    streams.bytes_read += count;
    if (streams.input_is_terminal)
        streams.events.push_back({Event::Kind::read, std::string(buffer, count)});
    return {count, 0};
}

Error write_echo(Streams const& /*streams*/, std::string_view text)
{
    SimulatedStreams& streams = simulated_streams;
    streams.shown.append(text);
    streams.events.push_back({Event::Kind::shown, std::string(text)});
    return 0;
}

Error write_all(Streams const& /*streams*/, Stream stream, std::string_view text)
{
    SimulatedStreams& streams = simulated_streams;
    if (stream == Stream::errors) {
        streams.errors.append(text);
        if (streams.input_is_terminal)
            streams.events.push_back({Event::Kind::errors_written, std::string(text)});
        return 0;
    }
    if (streams.output_fails && streams.output.size() + text.size() > streams.output_limit) {
        streams.output.append(text.substr(0, streams.output_limit - streams.output.size()));
        ++streams.failed_writes;
        return EPIPE;
    }
    streams.output.append(text);
    return 0;
}

Streams const& standard_streams()
{
    // Asked anew at each call: each test sets up streams of its own.
    static Streams streams;
    SimulatedStreams const& simulated = simulated_streams;
    streams = {};
    if (simulated.input_is_terminal)
        streams.input = {true,
                         simulated.canonical,
                         simulated.echoes,
                         simulated.echoes_line_ends,
                         simulated.shows_controls,
                         !simulated.line_feeds_only,
                         simulated.enter_is_line_feed,
                         simulated.reads_whole_lines,
                         simulated.echoes_ahead};
    streams.output_is_terminal = simulated.output_is_terminal;
    streams.errors_is_terminal = simulated.errors_is_terminal;
    streams.output_shares_errors = simulated.output_shares_errors;
    streams.console_closes_with_run = simulated.console_closes_with_run;
    return streams;
}

bool input_waiting()
{
    return arrived() != 0;
}

KeysAsTyped::KeysAsTyped(Streams const& asked) : modes_(asked.input)
{
    SimulatedStreams& streams = simulated_streams;
    // As on POSIX systems: the program shows what is typed where the
    // terminal would have echoed any of it.
    bool const program_echoes = modes_.shows_typing() && !streams.terminal_read_only;
    if ((!modes_.canonical && !program_echoes) || streams.refuses_key_by_key)
        return;
    streams.key_by_key = true;
    ++streams.key_by_key_taken;
    taken_ = true;
    if (program_echoes) {
        echo_ = modes_.echoes ? Echo::all : Echo::line_ends_only;
        modes_.echoes = modes_.echoes_line_ends = modes_.shows_controls = false;
    }
    modes_.canonical = false;
}

// What arrived while the terminal handed over each key, and was not read,
// a canonical terminal hands over at once when its modes come back, as a
// line of its own.
KeysAsTyped::~KeysAsTyped()
{
    if (!taken_)
        return;
    SimulatedStreams& streams = simulated_streams;
    streams.key_by_key = false;
    if (!streams.paused && !streams.input.empty() && streams.input.front() == AS_QUIET_ENDS)
        streams.input.remove_prefix(1);
    streams.pushed = arrived();
}

DroppedInput drop_arriving_input(int milliseconds, char* buffer, std::size_t size)
{
    SimulatedStreams& streams = simulated_streams;
    if (milliseconds < 0) {
        // Waited for as long as it takes, the person types on.
        streams.paused = false;
        while (!streams.input.empty() && is_marker(streams.input.front()))
            streams.input.remove_prefix(1);
    }
    // A gap is shorter than the quiet time, and what follows it arrives
    // within it; a pause, or the end of the input, is quiet. No time at
    // all sees only what has arrived.
    while (milliseconds > 0 && !streams.paused && !streams.input.empty() &&
           streams.input.front() == PIECE_GAP && is_marker(PIECE_GAP))
        streams.input.remove_prefix(1);
    // Quiet; what follows arrives as the modes come back.
    if (milliseconds > 0 && !streams.paused && !streams.input.empty() &&
        streams.input.front() == AS_QUIET_ENDS && is_marker(AS_QUIET_ENDS)) {
        streams.events.push_back({Event::Kind::quiet, {}});
        return {};
    }
    if (streams.paused || streams.input.empty() || is_marker(streams.input.front())) {
        if (milliseconds > 0) {
            if (!streams.paused && !streams.input.empty())
                streams.input.remove_prefix(1);
            streams.paused = true;
            if (streams.input_is_terminal)
                streams.events.push_back({Event::Kind::quiet, {}});
        }
        return {};
    }
    // A canonical terminal has nothing to hand over until a line ends.
    std::string_view const ready = streams.input.substr(0, arrived());
    if (streams.canonical && !streams.key_by_key && streams.pushed == 0 &&
        ready.find_first_of("\n\x04") == std::string_view::npos)
        return {};
    bool ended = false;
    std::size_t const count = take(buffer, size, ended);
    return {true, count};
}

void unread_input(std::size_t /*count*/) {}

std::optional<std::uint64_t> input_position()
{
    SimulatedStreams const& streams = simulated_streams;
    if (!streams.input_is_file)
        return std::nullopt;
    return streams.file_before_input.size() + streams.bytes_read;
}

ReadResult read_input_at(std::uint64_t offset, char* buffer, std::size_t size)
{
    SimulatedStreams const& streams = simulated_streams;
    if (!streams.input_is_file)
        return {0, ESPIPE};
    if (streams.read_at_error != 0)
        return {0, streams.read_at_error};
    // The file: what came before the run, then the input, whose bytes read
    // so far lie just before what is left of it, since a file holds no
    // markers.
    std::string_view const from_the_run{streams.input.data() - streams.bytes_read,
                                        streams.bytes_read + streams.input.size()};
    std::size_t count = 0;
    for (std::string_view part : {streams.file_before_input, from_the_run}) {
        if (offset < part.size()) {
            part.remove_prefix(static_cast<std::size_t>(offset));
            std::size_t const taken = std::min(size - count, part.size());
            std::memcpy(buffer + count, part.data(), taken);
            count += taken;
            offset = 0;
        } else {
            offset -= part.size();
        }
    }
    return {count, 0};
}

Failure failure_of(Stream /*stream*/, Error error)
{
    if (simulated_streams.failure)
        return *simulated_streams.failure;
    switch (error) {
    case EPIPE:
        return Failure::reader_gone;
    case EIO:
        return Failure::device;
    default:
        return Failure::other;
    }
}

char const* error_text(Error error)
{
    return std::strerror(static_cast<int>(error));
}

} // namespace os
