// SPDX-License-Identifier: MIT
// The operating system's calls on POSIX systems: Linux, the BSDs and macOS.

#include "system.hpp"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

namespace os {

namespace {

int descriptor(Stream stream)
{
    switch (stream) {
    case Stream::input:
        return STDIN_FILENO;
    case Stream::output:
        return STDOUT_FILENO;
    case Stream::errors:
        break;
    }
    return STDERR_FILENO;
}

// After a read or write on file_descriptor has failed with errno: whether to
// make the call again. An interrupted call is made again; so is one on a
// descriptor that someone made non-blocking, once it is ready for `events`,
// just as a blocking call would have waited. When the answer is no, errno
// still holds the failure of the call itself.
bool worth_retrying(int file_descriptor, short events)
{
    int const failure = errno;
    if (failure == EINTR)
        return true;
    if (failure != EAGAIN && failure != EWOULDBLOCK)
        return false;
    pollfd ready{file_descriptor, events, 0};
    if (::poll(&ready, 1, -1) >= 0 || errno == EINTR)
        return true;
    errno = failure;
    return false;
}

} // namespace

ReadResult read_input(char* buffer, std::size_t size)
{
    for (;;) {
        ssize_t const count = ::read(STDIN_FILENO, buffer, size);
        if (count >= 0)
            return {static_cast<std::size_t>(count), 0};
        if (!worth_retrying(STDIN_FILENO, POLLIN))
            return {0, errno};
    }
}

Error write_all(Stream stream, std::string_view text)
{
    int const file_descriptor = descriptor(stream);
    while (!text.empty()) {
        ssize_t const written = ::write(file_descriptor, text.data(), text.size());
        if (written >= 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (!worth_retrying(file_descriptor, POLLOUT))
            return errno;
    }
    return 0;
}

bool is_terminal(Stream stream)
{
    return ::isatty(descriptor(stream)) == 1;
}

InputTerminal input_terminal()
{
    termios settings{};
    if (::tcgetattr(STDIN_FILENO, &settings) != 0)
        return {};
    return {true, (settings.c_lflag & ECHO) != 0};
}

bool input_waiting()
{
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;
}

void discard_typed_input()
{
    // Nothing is lost if this fails: the typed-ahead lines are then read as
    // answers, as they would have been anyway.
    static_cast<void>(::tcflush(STDIN_FILENO, TCIFLUSH));
}

void unread_input(std::size_t count)
{
    // Pipes and terminals cannot be rewound; they refuse with ESPIPE, and
    // that is all there is to it.
    static_cast<void>(::lseek(STDIN_FILENO, -static_cast<off_t>(count), SEEK_CUR));
}

char const* error_text(Error error)
{
    return std::strerror(error);
}

} // namespace os
