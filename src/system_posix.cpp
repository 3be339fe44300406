// SPDX-License-Identifier: MIT
// The operating system's calls on POSIX systems: Linux, the BSDs and macOS.

#include "system.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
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
    // Only the wait after a typo has handlers, which restart calls, and it
    // reads only what poll(2) saw arrive; a call that something else
    // interrupts is made again.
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
        // Until the kernel has finished hanging the terminal up, that read
        // fails with EIO instead of returning 0: either way the input ends.
        if (hung_up)
            return {0, 0};
        if (!worth_retrying(STDIN_FILENO, POLLIN))
            return {0, errno};
    }
}

namespace {

Error write_bytes(int file_descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t const written = ::write(file_descriptor, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (!worth_retrying(file_descriptor, POLLOUT))
            return errno;
    }
    return 0;
}

// Whether the stream is a terminal whose output is not processed (stty raw,
// -opost, -onlcr), where a line feed only moves the cursor down: asked once.
bool needs_carriage_returns(Stream stream)
{
    static std::array<std::optional<bool>, 3> answers;
    std::optional<bool>& answer = answers[static_cast<std::size_t>(stream)];
    if (!answer) {
        termios settings{};
        answer = ::tcgetattr(descriptor(stream), &settings) == 0 &&
                 ((settings.c_oflag & OPOST) == 0 || (settings.c_oflag & ONLCR) == 0);
    }
    return *answer;
}

} // namespace

Error write_all(Stream stream, std::string_view text)
{
    int const file_descriptor = descriptor(stream);
    if (!needs_carriage_returns(stream))
        return write_bytes(file_descriptor, text);
    // There each line break goes out as CR LF, so that what follows it
    // starts a row.
    for (std::size_t line_feed = text.find('\n'); line_feed != std::string_view::npos;
         line_feed = text.find('\n')) {
        if (Error const error = write_bytes(file_descriptor, text.substr(0, line_feed)); error != 0)
            return error;
        if (Error const error = write_bytes(file_descriptor, "\r\n"); error != 0)
            return error;
        text.remove_prefix(line_feed + 1);
    }
    return write_bytes(file_descriptor, text);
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

namespace {

// While the wait after a typo has the terminal, its own modes and the
// wait's, for the signal handlers that put them back and take them again.
termios own_modes{};
termios wait_modes{};

// Signals that end a run by default, and the two of stopping and going on.
constexpr std::array<int, 6> WAIT_SIGNALS = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};
std::array<struct sigaction, WAIT_SIGNALS.size()> actions_before_wait{};

void take_modes(termios const& modes)
{
    // A terminal that has hung up takes no modes, and needs none.
    static_cast<void>(::tcsetattr(STDIN_FILENO, TCSANOW, &modes));
}

sigset_t wait_signals()
{
    sigset_t signals{};
    sigemptyset(&signals);
    for (int const signal : WAIT_SIGNALS)
        sigaddset(&signals, signal);
    return signals;
}

void handle(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    static_cast<void>(::sigaction(signal, &action, nullptr));
}

// The signal's own action, with the terminal as it was: the run ends as it
// would have, with the status that the signal gives.
extern "C" void end_with_own_modes(int signal)
{
    take_modes(own_modes);
    handle(signal, SIG_DFL);
    // Delivered as soon as the handler returns.
    static_cast<void>(::raise(signal));
}

// Set while a Ctrl-Z is being handled: the wait's modes come back only once
// the next Ctrl-Z would be handled too.
volatile std::sig_atomic_t stopping = 0;

// Ctrl-Z: the shell gets the terminal back as it was; on fg the wait goes on
// in its own modes.
extern "C" void stop_with_own_modes(int /*signal*/)
{
    int const failure = errno;
    stopping = 1;
    take_modes(own_modes);
    handle(SIGTSTP, SIG_DFL);
    static_cast<void>(::raise(SIGTSTP));
    sigset_t stop{};
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    // The run stops here, and goes on from here.
    static_cast<void>(::sigprocmask(SIG_UNBLOCK, &stop, nullptr));
    static_cast<void>(::sigprocmask(SIG_BLOCK, &stop, nullptr));
    handle(SIGTSTP, stop_with_own_modes);
    take_modes(wait_modes);
    stopping = 0;
    errno = failure;
}

// A stop that no handler saw (SIGSTOP), after which the shell may have put
// its own modes back.
extern "C" void take_wait_modes_again(int /*signal*/)
{
    if (stopping != 0)
        return;
    int const failure = errno;
    take_modes(wait_modes);
    errno = failure;
}

} // namespace

KeyByKey::KeyByKey() : modes_(input_terminal())
{
    if (!modes_.is_terminal || !modes_.canonical || ::tcgetattr(STDIN_FILENO, &own_modes) != 0)
        return;
    wait_modes = own_modes;
    // Without ECHOCTL an Enter is still echoed as a line break, not as ^J.
    wait_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHOCTL);
    wait_modes.c_cc[VMIN] = 1;
    wait_modes.c_cc[VTIME] = 0;
    // No signal may come between the modes and the handlers that put them
    // back.
    sigset_t const signals = wait_signals();
    sigset_t before;
    static_cast<void>(::sigprocmask(SIG_BLOCK, &signals, &before));
    taken_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &wait_modes) == 0;
    if (taken_) {
        modes_ = {true, false, (own_modes.c_lflag & ECHO) != 0, (own_modes.c_lflag & ECHONL) != 0, false};
        for (std::size_t index = 0; index < WAIT_SIGNALS.size(); ++index) {
            int const signal = WAIT_SIGNALS[index];
            static_cast<void>(::sigaction(signal, nullptr, &actions_before_wait[index]));
            // A signal that the run was started to ignore stays ignored.
            if (actions_before_wait[index].sa_handler == SIG_IGN)
                continue;
            handle(signal, signal == SIGTSTP   ? stop_with_own_modes
                           : signal == SIGCONT ? take_wait_modes_again
                                               : end_with_own_modes);
        }
    }
    static_cast<void>(::sigprocmask(SIG_SETMASK, &before, nullptr));
}

KeyByKey::~KeyByKey()
{
    if (!taken_)
        return;
    // A signal that comes meanwhile finds the actions it had before the
    // wait, and the terminal's own modes.
    sigset_t const signals = wait_signals();
    sigset_t before;
    static_cast<void>(::sigprocmask(SIG_BLOCK, &signals, &before));
    take_modes(own_modes);
    for (std::size_t index = 0; index < WAIT_SIGNALS.size(); ++index)
        static_cast<void>(::sigaction(WAIT_SIGNALS[index], &actions_before_wait[index], nullptr));
    static_cast<void>(::sigprocmask(SIG_SETMASK, &before, nullptr));
}

DroppedInput drop_arriving_input(int milliseconds, char* buffer, std::size_t size)
{
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    int count = 0;
    // A stop and a continuation interrupt the wait; it starts again.
    while ((count = ::poll(&ready, 1, milliseconds)) < 0 && errno == EINTR) {
    }
    // Quiet, hung up, or a poll that failed: nothing more comes to drop.
    if (count <= 0 || (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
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
    // Of a read or a write, "an object which is unsuitable for reading" (or
    // writing), as read(2) and write(2) put it.
    case EINVAL:
        return Failure::unsuitable;
    default:
        return Failure::other;
    }
}

char const* error_text(Error error)
{
    return std::strerror(error);
}

// A read of a descriptor open for writing only, or a write of one open for
// reading only, fails as one that is not open does, with EBADF; its access
// mode tells them apart.
bool open_the_other_way(Stream stream)
{
    int const flags = ::fcntl(descriptor(stream), F_GETFL);
    return flags != -1 && (flags & O_ACCMODE) == (stream == Stream::input ? O_WRONLY : O_RDONLY);
}

} // namespace os
