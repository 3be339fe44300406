// SPDX-License-Identifier: MIT
// The operating system's calls for the run fuzzer, on simulated streams.

#include "fuzz_system.hpp"

#include "system.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

SimulatedStreams simulated_streams;

namespace os {

ReadResult read_input(char* buffer, std::size_t size)
{
    SimulatedStreams& streams = simulated_streams;
    std::size_t count = std::min(size, streams.input.size());
    if (streams.largest_read != 0)
        count = std::min(count, streams.largest_read);
    std::memcpy(buffer, streams.input.data(), count);
    streams.input.remove_prefix(count);
    return {count, 0};
}

Error write_all(Stream stream, std::string_view text)
{
    SimulatedStreams& streams = simulated_streams;
    if (stream == Stream::errors) {
        streams.errors.append(text);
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

bool is_terminal(Stream stream)
{
    switch (stream) {
    case Stream::input:
        return simulated_streams.input_is_terminal;
    case Stream::output:
        return simulated_streams.output_is_terminal;
    case Stream::errors:
        break;
    }
    return simulated_streams.errors_is_terminal;
}

InputTerminal input_terminal()
{
    return {simulated_streams.input_is_terminal, simulated_streams.input_is_terminal};
}

bool input_waiting()
{
    return !simulated_streams.input.empty();
}

// What was typed ahead stays: the run then goes on through the whole input,
// which is what the fuzzer wants to see.
void discard_typed_input() {}

void unread_input(std::size_t /*count*/) {}

char const* error_text(Error error)
{
    return std::strerror(error);
}

} // namespace os
