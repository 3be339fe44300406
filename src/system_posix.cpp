// SPDX-License-Identifier: MIT
// The operating system's calls on POSIX systems: Linux, the BSDs and macOS.

#include "system.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

namespace os {

namespace {

// The streams are declared in the order of their descriptors.
static_assert(static_cast<int>(Stream::input) == STDIN_FILENO &&
              static_cast<int>(Stream::output) == STDOUT_FILENO &&
              static_cast<int>(Stream::errors) == STDERR_FILENO);

int descriptor(Stream stream)
{
    return static_cast<int>(stream);
}

// Whether a call failed because the descriptor is non-blocking and it would
// have had to wait.
constexpr bool would_block(int failure)
{
#if EAGAIN == EWOULDBLOCK
    return failure == EAGAIN;
#else
    return failure == EAGAIN || failure == EWOULDBLOCK;
#endif
}

// After a read or write on file_descriptor has failed with errno: whether to
// make the call again. An interrupted call is made again; so is one on a
// descriptor that someone made non-blocking, once it is ready for `events`,
// just as a blocking call would have waited. When the answer is no, errno
// still holds the failure of the call itself. Apart from the calls it
// follows, which reach it only when they fail.
[[gnu::noinline]] bool worth_retrying(int file_descriptor, short events)
{
    int const failure = errno;
    // grades installs no signal handler, so that nothing of its own
    // interrupts a call; one that something else interrupts is made again.
    if (failure == EINTR) // GCOVR_EXCL_BR_LINE: no handler here interrupts a call
        return true;      // GCOVR_EXCL_LINE
    if (!would_block(failure))
        return false;
    pollfd ready{file_descriptor, events, 0};
    // A poll of the descriptor that the call has just used fails only for
    // want of memory; then the call's own failure is told.
    if (::poll(&ready, 1, -1) >= 0) // GCOVR_EXCL_BR_LINE: poll fails only for want of memory
        return true;
    errno = failure; // GCOVR_EXCL_LINE
    return false;    // GCOVR_EXCL_LINE
}

// Whether standard input is a terminal whose reads return nothing at once
// when nothing has been typed (MIN=0): such a read is no end of input.
// Apart from read_input, which reaches it only at the end of the input, so
// that the terminal's settings take no room in every read's frame.
[[gnu::noinline]] bool reads_before_input()
{
    termios settings{};
    // A raw terminal with MIN above 0 returns nothing only when a real line
    // hangs up; a pseudo-terminal's read fails with EIO then.
    return ::tcgetattr(STDIN_FILENO, &settings) == 0 && (settings.c_lflag & ICANON) == 0 &&
           settings.c_cc[VMIN] == 0; // GCOVR_EXCL_BR_LINE: only a real line returns 0 with MIN above 0
}

// Waits until standard input has something to read; false when it has hung
// up instead, or cannot be waited on. Apart from read_input, for the same
// reason as reads_before_input.
[[gnu::noinline]] bool wait_for_input()
{
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    // As in worth_retrying, this poll fails only for want of memory.
    if (::poll(&ready, 1, -1) <= 0) // GCOVR_EXCL_BR_LINE: poll fails only for want of memory
        return false;               // GCOVR_EXCL_LINE
    return (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

} // namespace

ReadResult read_input(char* buffer, std::size_t size)
{
    bool hung_up = false;
    for (;;) {
        ssize_t const count = ::read(STDIN_FILENO, buffer, size);
        if (count > 0)
            return {static_cast<std::size_t>(count), 0};
        if (count == 0) {
            if (hung_up || !reads_before_input())
                return {0, 0};
            // One more read after a hang-up takes what was typed before it.
            hung_up = !wait_for_input();
            continue;
        }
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

bool output_shares_errors()
{
    struct stat output {};
    struct stat errors {};
    // Asked only after standard output was written to, which it cannot have
    // been if it were not open.
    if (::fstat(STDOUT_FILENO, &output) != 0) // GCOVR_EXCL_BR_LINE: standard output was just written
        return false;                         // GCOVR_EXCL_LINE
    return ::fstat(STDERR_FILENO, &errors) == 0 && output.st_dev == errors.st_dev &&
           output.st_ino == errors.st_ino;
}

InputTerminal input_terminal()
{
    termios settings{};
    if (::tcgetattr(STDIN_FILENO, &settings) != 0)
        return {};
    tcflag_t const modes = settings.c_lflag;
    return {true, (modes & ICANON) != 0, (modes & ECHO) != 0, (modes & ECHONL) != 0, (modes & ECHOCTL) != 0};
}

bool console_closes_with_run()
{
    return false;
}

// A hang-up counts as waiting too: the read that follows tells it.
bool input_waiting()
{
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
}

DroppedInput drop_arriving_input(int milliseconds, char* buffer, std::size_t size)
{
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    // Quiet, hung up, or a poll that failed: nothing more comes to drop.
    if (::poll(&ready, 1, milliseconds) <= 0 || (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return {};
    // A read that fails ends the dropping as well; the next read tells why.
    ssize_t const taken = ::read(STDIN_FILENO, buffer, size);
    return {taken >= 0, static_cast<std::size_t>(std::max<ssize_t>(taken, 0))};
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

std::optional<std::uint64_t> input_position()
{
    off_t const position = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (position < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(position);
}

ReadResult read_input_at(std::uint64_t offset, char* buffer, std::size_t size)
{
    ssize_t const count = ::pread(STDIN_FILENO, buffer, size, static_cast<off_t>(offset));
    if (count < 0)
        return {0, errno};
    return {static_cast<std::size_t>(count), 0};
}

Failure failure_of(Error error)
{
    switch (error) {
    case ENOSPC:
        return Failure::no_space;
#ifdef EDQUOT
    case EDQUOT:
        return Failure::quota_exceeded;
#endif
    case EFBIG:
        return Failure::file_too_large;
    case EPIPE:
        return Failure::reader_gone;
    case EBADF:
        return Failure::not_open;
    case EISDIR:
        return Failure::directory;
    case EACCES:
    case EPERM:
        return Failure::permission;
    case EIO:
        return Failure::device;
    default:
        return Failure::other;
    }
}

char const* error_text(Error error)
{
    return std::strerror(error);
}

} // namespace os
