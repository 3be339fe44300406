// SPDX-License-Identifier: MIT
// The operating system's calls on POSIX systems: Linux, the BSDs and macOS.

#include "system.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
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

// After a read or write on file_descriptor has failed with `failure`:
// whether to make the call again. An interrupted call is made again; so is
// one on a descriptor that someone made non-blocking, once it is ready for
// `events`, just as a blocking call would have waited. Kept out of line,
// like wait_for_input: the poll's record would give every read and write a
// stack guard to set and check.
[[gnu::noinline]] bool worth_retrying(int file_descriptor, short events, int failure)
{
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
    return ::poll(&ready, 1, -1) >= 0; // GCOVR_EXCL_BR_LINE: poll fails only for want of memory
}

// Waits until standard input has something to read; false when it has hung
// up instead, or cannot be waited on.
[[gnu::noinline]] bool wait_for_input()
{
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    // As in worth_retrying, this poll fails only for want of memory.
    if (::poll(&ready, 1, -1) <= 0) // GCOVR_EXCL_BR_LINE: poll fails only for want of memory
        return false;               // GCOVR_EXCL_LINE
    return (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

bool only_moves_down(termios const& settings)
{
    return (settings.c_oflag & OPOST) == 0 || (settings.c_oflag & ONLCR) == 0;
}

// What the standard streams are: standard input's terminal and its modes,
// and for each stream whether it is a terminal whose output is not processed.
Streams ask_streams()
{
    Streams streams;
    termios input_modes{};
    if (::tcgetattr(STDIN_FILENO, &input_modes) == 0) {
        tcflag_t const modes = input_modes.c_lflag;
        streams.input = {true,
                         (modes & ICANON) != 0,
                         (modes & ECHO) != 0,
                         (modes & ECHONL) != 0,
                         (modes & ECHOCTL) != 0,
                         !only_moves_down(input_modes),
                         (input_modes.c_iflag & (ICRNL | IGNCR)) == ICRNL};
        // A raw terminal with MIN above 0 returns nothing only when a real
        // line hangs up; a pseudo-terminal's read fails with EIO then.
        streams.input.reads_return_early = (modes & ICANON) == 0 && input_modes.c_cc[VMIN] == 0;
    }
    termios settings{};
    streams.output_is_terminal = ::tcgetattr(STDOUT_FILENO, &settings) == 0;
    streams.output_only_moves_down = streams.output_is_terminal && only_moves_down(settings);
    streams.errors_is_terminal = ::tcgetattr(STDERR_FILENO, &settings) == 0;
    streams.errors_only_moves_down = streams.errors_is_terminal && only_moves_down(settings);
    struct stat output {};
    struct stat errors {};
    streams.output_shares_errors = ::fstat(STDOUT_FILENO, &output) == 0 &&
                                   ::fstat(STDERR_FILENO, &errors) == 0 && output.st_dev == errors.st_dev &&
                                   output.st_ino == errors.st_ino;
    return streams;
}

// The run has one thread: a flag says whether the streams are still to be
// asked, where a static's guard would bring in the C++ runtime's locking and
// exceptions. The flag starts true, so that it is kept with the data, whose
// page start-up has written already. In zeroed storage its first read would
// map an empty page, and its first write would then fault a second time.
Streams asked_streams;
bool streams_unasked = true;

} // namespace

Streams const& standard_streams()
{
    // GCOVR_EXCL_BR_START: a run asks once, at its start
    if (streams_unasked) {
        asked_streams = ask_streams();
        streams_unasked = false;
    }
    // GCOVR_EXCL_BR_STOP
    return asked_streams;
}

ReadResult read_input(InputTerminal const& terminal, char* buffer, std::size_t size)
{
    bool hung_up = false;
    for (;;) {
        ssize_t const count = ::read(STDIN_FILENO, buffer, size);
        if (count > 0)
            return {static_cast<std::size_t>(count), 0};
        if (count == 0) {
            if (hung_up || !terminal.reads_return_early)
                return {0, 0};
            // One more read after a hang-up takes what was typed before it.
            hung_up = !wait_for_input();
            continue;
        }
        int const failure = errno;
        // Until the kernel has finished hanging the terminal up, that read
        // fails with EIO instead of returning 0: either way the input ends.
        if (hung_up)       // GCOVR_EXCL_BR_LINE: a race with the kernel's hang-up decides which
            return {0, 0}; // GCOVR_EXCL_LINE: as above
        if (!worth_retrying(STDIN_FILENO, POLLIN, failure))
            return {0, failure};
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
        int const failure = errno;
        if (!worth_retrying(file_descriptor, POLLOUT, failure))
            return failure;
    }
    return 0;
}

// Where the terminal only moves the cursor down, each line break goes out as
// CR LF, so that what follows it starts a row.
Error write_with_carriage_returns(int file_descriptor, std::string_view text)
{
    std::array<char, 1024> converted; // only the bytes put in it are looked at
    while (!text.empty()) {
        std::size_t used = 0;
        for (; !text.empty() && used + 2 <= converted.size(); text.remove_prefix(1)) {
            if (text.front() == '\n')
                converted[used++] = '\r';
            converted[used++] = text.front();
        }
        if (Error const error = write_bytes(file_descriptor, {converted.data(), used}); error != 0)
            return error;
    }
    return 0;
}

Error write_text(int file_descriptor, bool only_moves_down, std::string_view text)
{
    return only_moves_down ? write_with_carriage_returns(file_descriptor, text)
                           : write_bytes(file_descriptor, text);
}

} // namespace

Error write_all(Streams const& streams, Stream stream, std::string_view text)
{
    bool const only_moves_down =
        stream == Stream::output ? streams.output_only_moves_down : streams.errors_only_moves_down;
    return write_text(descriptor(stream), only_moves_down, text);
}

Error write_echo(Streams const& streams, std::string_view text)
{
    return write_text(STDIN_FILENO, !streams.input.returns_carriage, text);
}

// A hang-up counts as waiting too: the read that follows tells it.
bool input_waiting()
{
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
}

namespace {

// While the wait after a typo has the terminal: the modes it had before,
// which are put back, and the wait's own, for the signal handlers that put
// back either; and whether the terminal has the wait's now.
termios own_modes{};
termios wait_modes{};
volatile std::sig_atomic_t wait_modes_taken = 0;

// Signals that end a run by default, and the two of stopping and going on.
constexpr std::array<int, 6> WAIT_SIGNALS = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};
std::array<struct sigaction, WAIT_SIGNALS.size()> actions_before_wait{};

// Only the terminal's foreground may set its modes: a run in the background
// that tried would be stopped by SIGTTOU, and the shell's modes are not its
// to change. A terminal that is not the run's controlling terminal has no
// foreground. Safe in a signal handler.
bool in_foreground()
{
    pid_t const foreground = ::tcgetpgrp(STDIN_FILENO);
    return foreground < 0 || foreground == ::getpgrp();
}

void take_modes(termios const& modes, bool wait)
{
    if (!in_foreground())
        return;
    // A terminal that has hung up takes no modes, and needs none.
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0)
        wait_modes_taken = wait ? 1 : 0;
}

void take_own_modes()
{
    if (wait_modes_taken != 0)
        take_modes(own_modes, false);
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
    // A run that goes on after Ctrl-Z takes the wait's modes again only
    // once the stop's handler is done, and the next Ctrl-Z is handled too.
    if (signal == SIGTSTP)
        sigaddset(&action.sa_mask, SIGCONT);
    action.sa_flags = SA_RESTART;
    static_cast<void>(::sigaction(signal, &action, nullptr));
}

// The signal's own action, with the terminal as it was: the run ends as it
// would have, with the status that the signal gives. (Ended so, a run writes
// no coverage counters: the tests of this handler check the modes it leaves.)
extern "C" void end_with_own_modes(int signal) // GCOVR_EXCL_START
{
    take_own_modes();
    handle(signal, SIG_DFL);
    // Delivered as soon as the handler returns.
    static_cast<void>(::raise(signal));
} // GCOVR_EXCL_STOP

// Ctrl-Z: the shell gets the terminal back as it was; on fg the wait goes on
// in its own modes. Killed while stopped, the run ends from the background,
// its modes already put back.
extern "C" void stop_with_own_modes(int /*signal*/)
{
    int const failure = errno;
    take_own_modes();
    handle(SIGTSTP, SIG_DFL);
    static_cast<void>(::raise(SIGTSTP));
    sigset_t stop{};
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    // The run stops here, and goes on from here.
    static_cast<void>(::sigprocmask(SIG_UNBLOCK, &stop, nullptr));
    static_cast<void>(::sigprocmask(SIG_BLOCK, &stop, nullptr));
    handle(SIGTSTP, stop_with_own_modes);
    take_modes(wait_modes, true);
    errno = failure;
}

// Going on after bg then fg, or after a stop that no handler saw (SIGSTOP),
// after which the shell may have put its own modes back.
extern "C" void take_wait_modes_again(int /*signal*/)
{
    int const failure = errno;
    take_modes(wait_modes, true);
    errno = failure;
}

// Whether the program can write on the terminal on standard input, to show
// there what the wait drops: a terminal is opened for reading and writing,
// unless someone gave it as standard input alone.
bool input_is_writable()
{
    int const flags = ::fcntl(STDIN_FILENO, F_GETFL);
    // F_GETFL fails only on a descriptor that is not open, and this one was
    // just read.
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY; // GCOVR_EXCL_BR_LINE: as above
}

} // namespace

KeysAsTyped::KeysAsTyped(Streams const& streams) : modes_(streams.input)
{
    bool const program_echoes = modes_.shows_typing() && input_is_writable();
    if (!modes_.canonical && !program_echoes)
        return;
    // A terminal that has hung up since the typo has no modes to take.
    if (::tcgetattr(STDIN_FILENO, &own_modes) != 0) // GCOVR_EXCL_BR_LINE: as below
        return;                                     // GCOVR_EXCL_LINE
    wait_modes = own_modes;
    // Where the terminal goes on echoing, it shows control keys as it did.
    tcflag_t const echo_modes = program_echoes ? ECHO | ECHONL | ECHOCTL : 0;
    wait_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | echo_modes);
    wait_modes.c_cc[VMIN] = 1;
    wait_modes.c_cc[VTIME] = 0;
    // No signal may come between the modes and the handlers that put them
    // back.
    sigset_t const signals = wait_signals();
    sigset_t before;
    static_cast<void>(::sigprocmask(SIG_BLOCK, &signals, &before));
    take_modes(wait_modes, true);
    taken_ = wait_modes_taken != 0;
    // Not taken when the terminal hangs up between the typo and the wait.
    if (taken_) { // GCOVR_EXCL_BR_LINE: as above
        if (program_echoes) {
            echo_ = modes_.echoes ? Echo::all : Echo::line_ends_only;
            modes_.canonical = modes_.echoes = modes_.echoes_line_ends = modes_.shows_controls = false;
        } else {
            modes_.canonical = false;
        }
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

KeysAsTyped::~KeysAsTyped()
{
    if (!taken_)
        return;
    // A signal that comes meanwhile finds the actions it had before the
    // wait, and the terminal's own modes.
    sigset_t const signals = wait_signals();
    sigset_t before;
    static_cast<void>(::sigprocmask(SIG_BLOCK, &signals, &before));
    take_own_modes();
    // Left in the background after a stop that no handler saw, the wait's
    // modes are the shell's to put right.
    wait_modes_taken = 0;
    for (std::size_t index = 0; index < WAIT_SIGNALS.size(); ++index)
        static_cast<void>(::sigaction(WAIT_SIGNALS[index], &actions_before_wait[index], nullptr));
    static_cast<void>(::sigprocmask(SIG_SETMASK, &before, nullptr));
}

DroppedInput drop_arriving_input(int milliseconds, char* buffer, std::size_t size)
{
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    int count = 0;
    // A stop and a continuation interrupt the wait; it starts again. Any
    // other failure is for want of memory.
    while ((count = ::poll(&ready, 1, milliseconds)) < 0 && errno == EINTR) { // GCOVR_EXCL_BR_LINE: as above
    }
    // Quiet, hung up, or a poll that failed: nothing more comes to drop.
    if (count <= 0 || (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return {};
    // A read that fails ends the dropping as well; the next read tells why.
    ssize_t const taken = ::read(STDIN_FILENO, buffer, size);
    return {taken >= 0, static_cast<std::size_t>(std::max<ssize_t>(taken, 0))};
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

namespace {

// A read of a descriptor open for writing only, or a write of one open for
// reading only, fails as one that is not open does, with EBADF; its access
// mode tells them apart.
bool open_the_other_way(Stream stream)
{
    int const flags = ::fcntl(descriptor(stream), F_GETFL);
    return flags != -1 && (flags & O_ACCMODE) == (stream == Stream::input ? O_WRONLY : O_RDONLY);
}

} // namespace

Failure failure_of(Stream stream, Error error)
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
        return open_the_other_way(stream) ? Failure::open_the_other_way : Failure::not_open;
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

#ifdef __GLIBC__
namespace {

// The user's language for the C library's words, as UTF-8, which the
// messages are written in, whatever the user's character set: nothing where
// the user's locale, or C.UTF-8, is not installed. A locale of its own, so
// that the run's stays as it was: setlocale(LC_MESSAGES, "") would also
// load nothing in a static program, where no part of the program reads
// that category.
locale_t users_language()
{
    locale_t const messages = ::newlocale(LC_MESSAGES_MASK, "", locale_t{});
    if (messages == locale_t{})
        return messages;
    locale_t const in_utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", messages);
    // GCOVR_EXCL_START: C.UTF-8 comes with every C library since 2.35, and
    // no test can take it away
    if (in_utf8 == locale_t{})
        ::freelocale(messages);
    // GCOVR_EXCL_STOP
    return in_utf8;
}

// Made at the first failure told, as the streams are asked: with a flag.
locale_t users_language_locale{};
bool users_language_asked = false;

} // namespace
#endif

// In the user's language where the C library has it, asked only when a
// failure is told, so that a run without one costs nothing more.
char const* error_text(Error error)
{
#ifdef __GLIBC__
    // GCOVR_EXCL_BR_START: a run ends at the first failure it tells
    if (!users_language_asked) {
        users_language_locale = users_language();
        users_language_asked = true;
    }
    // GCOVR_EXCL_BR_STOP
    if (users_language_locale != locale_t{})
        return ::strerror_l(error, users_language_locale);
#endif
    return std::strerror(error);
}

} // namespace os
