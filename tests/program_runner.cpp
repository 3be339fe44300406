// SPDX-License-Identifier: MIT
#include "program_runner.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long a pump waits for the next event before it gives up: long, for
// emulators on a loaded machine, but short of hanging the suite.
constexpr int PATIENCE_MILLISECONDS = 60'000;

[[noreturn]] void fail(std::string const& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

Descriptor checked(int descriptor, std::string const& what)
{
    if (descriptor < 0)
        fail(what);
    return Descriptor(descriptor);
}

Descriptor open_file(char const* path, int flags)
{
    return checked(::open(path, flags | O_CLOEXEC), std::string("open ") + path);
}

std::vector<std::string> split(std::string const& text, char separator)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        if (end > start)
            words.push_back(text.substr(start, end - start));
    if (start < text.size())
        words.push_back(text.substr(start));
    return words;
}

// The emulator and its arguments: GRADES_EMULATOR, words separated by
// spaces, names one for a program built elsewhere (wine for grades.exe);
// otherwise a cross build's own, separated by bars.
std::vector<std::string> const& emulator_words()
{
    static std::vector<std::string> const words = [] {
        char const* chosen = std::getenv("GRADES_EMULATOR");
        if (chosen != nullptr && *chosen != '\0')
            return split(chosen, ' ');
#ifdef TEST_EMULATOR
        return split(TEST_EMULATOR, '|');
#else
        return std::vector<std::string>{};
#endif
    }();
    return words;
}

// A helper built beside the tests, or the same helper built for the machine
// of another build of grades, named by the environment variable `variable`.
char const* helper(char const* variable, char const* built)
{
    char const* chosen = std::getenv(variable);
    return chosen != nullptr && *chosen != '\0' ? chosen : built;
}

// A user's environment, as a desktop's terminal gives one: some 2.5 KiB,
// most of it the colours of ls.
std::string const LS_COLORS = [] {
    std::string colours = "LS_COLORS=rs=0:di=01;34:ln=01;36";
    while (colours.size() < 2250)
        colours += ":*.ext=01;31";
    return colours;
}();
std::array<char const*, 12> const TYPICAL_ENVIRONMENT = {"HOME=/home/professora",
                                                         "LANG=pt_BR.UTF-8",
                                                         "LOGNAME=professora",
                                                         "PATH=/usr/local/bin:/usr/bin:/bin",
                                                         "PWD=/home/professora/turmas",
                                                         "SHELL=/bin/bash",
                                                         "TERM=xterm-256color",
                                                         "USER=professora",
                                                         "XDG_RUNTIME_DIR=/run/user/1000",
                                                         "COLORTERM=truecolor",
                                                         LS_COLORS.c_str(),
                                                         nullptr};

// The test's environment with `variables` added, each in place of one of
// the same name, and the last of a name in place of those before it; ended
// by a null pointer. The strings stay valid as long as `variables` and the
// test's environment do.
std::vector<char const*> run_environment(std::vector<std::string> const& variables)
{
    auto const name_of = [](std::string_view variable) { return variable.substr(0, variable.find('=')); };
    std::vector<char const*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        bool const replaced = std::any_of(variables.begin(), variables.end(), [&](std::string const& added) {
            return name_of(added) == name_of(*variable);
        });
        if (!replaced)
            environment.push_back(*variable);
    }
    for (auto added = variables.begin(); added != variables.end(); ++added) {
        bool const replaced = std::any_of(std::next(added), variables.end(), [&](std::string const& later) {
            return name_of(later) == name_of(*added);
        });
        if (!replaced)
            environment.push_back(added->c_str());
    }
    environment.push_back(nullptr);
    return environment;
}

// The command line: the program under its emulator, if it needs one; under
// peak_runner, reporting on descriptor 3, which is built for the same
// machine and so needs the emulator too. With GRADES_EXECUTABLE naming a
// build for another machine, GRADES_PEAK_RUNNER and GRADES_FLOOR_PROGRAM
// name that machine's peak_runner and floor.
std::vector<std::string> command_line(Launch const& launch)
{
    std::vector<std::string> command;
    if (!launch.shell_script.empty())
        command = {launch.shell, "-c", launch.shell_script, launch.shell};
    if (launch.measure_peak) {
        command.insert(command.end(), emulator_words().begin(), emulator_words().end());
        command.insert(command.end(), {helper("GRADES_PEAK_RUNNER", PEAK_RUNNER), "3"});
    }
    command.insert(command.end(), emulator_words().begin(), emulator_words().end());
    if (launch.program.empty())
        command.push_back(grades_executable());
    else if (launch.program == FLOOR_PROGRAM)
        command.push_back(helper("GRADES_FLOOR_PROGRAM", FLOOR_PROGRAM));
    else
        command.push_back(launch.program);
    command.insert(command.end(), launch.arguments.begin(), launch.arguments.end());
    return command;
}

// A build with coverage counters writes them as the program exits; where a
// test keeps it from writing files (a size limit), the counters' writer says
// so on standard error. That is the instrumentation's, not the program's.
std::string without_counter_errors(std::string text)
{
#ifdef GRADES_COVERAGE
    for (std::size_t line = text.find("libgcov profiling error:"); line != std::string::npos;
         line = text.find("libgcov profiling error:", line)) {
        std::size_t const end = text.find('\n', line);
        text.erase(line, end == std::string::npos ? std::string::npos : end + 1 - line);
    }
#endif
    return text;
}

std::string read_whole(int descriptor)
{
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = ::read(descriptor, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

// What one descriptor of the child is to be a copy of: one made for it,
// closed here once the child has its copy, or one that this process keeps.
// With neither, a standard stream is left closed.
struct Source {
    Descriptor made;
    int kept = -1;
    [[nodiscard]] int get() const { return made ? made.get() : kept; }
};

// The child's end of a new pipe; this process keeps the other in `ours`.
Source pipe_end(bool reading, Descriptor& ours)
{
    Pipe pipe = make_pipe();
    ours = std::move(reading ? pipe.writing : pipe.reading);
    return {std::move(reading ? pipe.reading : pipe.writing)};
}

// The same, for the child to write, its pipe made NARROW_PIPE_SIZE bytes
// wide and filled with dots.
Source full_pipe_end(Descriptor& ours)
{
    Source source = pipe_end(false, ours);
    if (::fcntl(source.get(), F_SETPIPE_SZ, NARROW_PIPE_SIZE) < 0 ||
        ::fcntl(source.get(), F_SETFL, O_NONBLOCK) != 0)
        fail("a narrow pipe");
    std::string const dots(NARROW_PIPE_SIZE, '.');
    while (::write(source.get(), dots.data(), dots.size()) > 0) {
    }
    if (errno != EAGAIN || ::fcntl(source.get(), F_SETFL, 0) != 0)
        fail("filling a pipe");
    return source;
}

Source input_source(Launch const& launch, int terminal, Descriptor& input)
{
    switch (launch.standard_input) {
    case StandardInput::pipe:
        return pipe_end(true, input);
    case StandardInput::nonblocking_pipe: {
        Source source = pipe_end(true, input);
        if (::fcntl(source.get(), F_SETFL, O_NONBLOCK) != 0)
            fail("fcntl");
        return source;
    }
    case StandardInput::directory:
        return {open_file("/", O_RDONLY | O_DIRECTORY)};
    case StandardInput::file:
        return {{}, launch.input_file};
    case StandardInput::terminal:
        return {{}, terminal};
    case StandardInput::open_for_writing:
        return {open_file("/dev/null", O_WRONLY)};
    case StandardInput::closed:
        break;
    }
    return {};
}

Source output_source(Launch const& launch, int terminal, Descriptor& output, Descriptor& file)
{
    switch (launch.standard_output) {
    case StandardOutput::pipe:
        return pipe_end(false, output);
    case StandardOutput::narrow_nonblocking_pipe: {
        Source source = pipe_end(false, output);
        if (::fcntl(source.get(), F_SETPIPE_SZ, NARROW_PIPE_SIZE) < 0 ||
            ::fcntl(source.get(), F_SETFL, O_NONBLOCK) != 0)
            fail("a narrow non-blocking pipe");
        return source;
    }
    case StandardOutput::broken_pipe: {
        Descriptor reader;
        return pipe_end(false, reader); // and the reading end closes at once
    }
    case StandardOutput::full_device:
        return {open_file("/dev/full", O_WRONLY)};
    case StandardOutput::file:
    case StandardOutput::size_limited_file:
        file = memory_file("");
        return {{}, file.get()};
    case StandardOutput::terminal:
        return {{}, terminal};
    case StandardOutput::open_for_reading:
        return {open_file("/dev/null", O_RDONLY)};
    case StandardOutput::sealed_file: {
        Descriptor sealed =
            checked(::memfd_create("grades-sealed", MFD_CLOEXEC | MFD_ALLOW_SEALING), "memfd_create");
        if (::fcntl(sealed.get(), F_ADD_SEALS, F_SEAL_WRITE) != 0)
            fail("sealing an in-memory file");
        return {std::move(sealed)};
    }
    case StandardOutput::closed:
        break;
    }
    return {};
}

// In the child: puts each source on its descriptor, open across exec, and
// closes each standard stream that has none. Each is first copied above
// them all, where no placing overwrites it: this process may have been
// started with some of its own standard streams closed.
void place(Source const (&sources)[4])
{
    int above[4] = {-1, -1, -1, -1};
    for (int target = 0; target < 4; ++target)
        if (sources[target].get() >= 0 &&
            (above[target] = ::fcntl(sources[target].get(), F_DUPFD_CLOEXEC, 4)) < 0)
            ::_exit(127);
    for (int target = 0; target < 4; ++target) {
        if (above[target] >= 0) {
            if (::dup2(above[target], target) < 0)
                ::_exit(127);
        } else if (target < 3) {
            ::close(target);
        }
    }
}

// A file of /proc/PID: what it says now, or nothing once it is gone.
std::string process_file(pid_t id, char const* name)
{
    Descriptor const file(::open(("/proc/" + std::to_string(id) + name).c_str(), O_RDONLY | O_CLOEXEC));
    return file ? read_whole(file.get()) : std::string();
}

// What a process is doing, as /proc/PID/stat and /proc/PID/syscall tell it.
struct ProcessState {
    char state = '?';   // R running, S asleep, Z ended, ...; '?' once gone
    std::string call{}; // "NR arg1 ... sp pc", "running", or "" where not told
    [[nodiscard]] std::string described() const
    {
        return std::string("state ") + state + ", /proc/PID/syscall \"" +
               call.substr(0, call.find_last_not_of('\n') + 1) + "\"";
    }
};

ProcessState process_state(pid_t id)
{
    ProcessState seen;
    std::string const stat = process_file(id, "/stat");
    // The state follows the command's name, in parentheses that the name
    // itself may contain.
    if (std::size_t const name_end = stat.rfind(") ");
        name_end != std::string::npos && name_end + 2 < stat.size())
        seen.state = stat[name_end + 2];
    seen.call = process_file(id, "/syscall");
    return seen;
}

// In the child: every signal at its default and none blocked, as a person's
// shell starts a command, whatever this process was started with. A script's
// `command &` starts it with SIGINT and SIGQUIT ignored, nohup with SIGHUP
// ignored, and a signal ignored stays so across exec: the program rightly
// leaves such a signal ignored, and a test that ends it by one would wait in
// vain. Only what the launch asks for is ignored.
void start_signals(Launch const& launch)
{
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    ::sigemptyset(&usual.sa_mask);
    for (int number = 1; number < NSIG; ++number)
        // EINVAL: SIGKILL, SIGSTOP and those that the C library keeps.
        if (::sigaction(number, &usual, nullptr) != 0 && errno != EINVAL)
            ::_exit(127);
    struct sigaction ignored = usual;
    ignored.sa_handler = SIG_IGN;
    if ((launch.ignore_broken_pipe && ::sigaction(SIGPIPE, &ignored, nullptr) != 0) ||
        (launch.standard_output == StandardOutput::size_limited_file &&
         ::sigaction(SIGXFSZ, &ignored, nullptr) != 0))
        ::_exit(127);
    sigset_t none;
    ::sigemptyset(&none);
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0)
        ::_exit(127);
}

} // namespace

// Where the program writes CR LF line ends (GRADES_LINE_ENDING=crlf, for
// Windows), each is read back as \n; a line feed without its carriage
// return is left marked, so that the comparison shows it.
std::string with_unix_line_ends(std::string const& text)
{
    char const* ending = std::getenv("GRADES_LINE_ENDING");
    if (ending == nullptr || std::string(ending) != "crlf")
        return text;
    std::string converted;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\r' && index + 1 < text.size() && text[index + 1] == '\n')
            continue;
        if (text[index] == '\n' && (index == 0 || text[index - 1] != '\r'))
            converted += "<LF without CR>";
        converted += text[index];
    }
    return converted;
}

void Descriptor::reset(int descriptor) noexcept
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = descriptor;
}

Pipe make_pipe()
{
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        fail("pipe");
    return {Descriptor(ends[0]), Descriptor(ends[1])};
}

Descriptor memory_file(std::string const& text)
{
    Descriptor file = checked(::memfd_create("grades-stream", MFD_CLOEXEC), "memfd_create");
    if (::write(file.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::lseek(file.get(), 0, SEEK_SET) != 0)
        fail("writing an in-memory file");
    return file;
}

Launch at_terminal(std::optional<termios> settings)
{
    Launch launch;
    launch.standard_input = StandardInput::terminal;
    launch.standard_output = StandardOutput::terminal;
    launch.standard_errors = StandardErrors::terminal;
    launch.terminal_settings = settings;
    return launch;
}

termios usual_terminal_settings()
{
    int controller = -1;
    int terminal = -1;
    if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0)
        fail("openpty");
    Descriptor const owned[] = {Descriptor(controller), Descriptor(terminal)};
    termios settings{};
    if (::tcgetattr(terminal, &settings) != 0)
        fail("tcgetattr");
    return settings;
}

termios raw_terminal_settings(tcflag_t local_modes, tcflag_t output_modes)
{
    termios settings{};
    settings.c_oflag = output_modes;
    settings.c_cflag = CS8 | CREAD;
    settings.c_lflag = local_modes;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

Program::Program(Launch const& launch)
{
    // A closed pipe must show up as EPIPE here, not end the test; and an
    // ended program must stay for wait() to reap, even where this process
    // was started with SIGCHLD ignored.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGCHLD, SIG_DFL);

    Descriptor terminal_side;
    if (launch.standard_input == StandardInput::terminal ||
        launch.standard_output == StandardOutput::terminal ||
        launch.standard_errors == StandardErrors::terminal) {
        int ends[2] = {-1, -1};
        termios const* settings = launch.terminal_settings ? &*launch.terminal_settings : nullptr;
        if (::openpty(&ends[0], &ends[1], nullptr, settings, nullptr) != 0)
            fail("openpty");
        terminal = Descriptor(ends[0]);
        terminal_side = Descriptor(ends[1]);
        for (int end : ends)
            ::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    Source sources[4];
    sources[STDIN_FILENO] = input_source(launch, terminal_side.get(), input);
    sources[STDOUT_FILENO] = output_source(launch, terminal_side.get(), output, output_file_);
    if (launch.standard_errors == StandardErrors::pipe)
        sources[STDERR_FILENO] = pipe_end(false, errors);
    else if (launch.standard_errors == StandardErrors::full_pipe)
        sources[STDERR_FILENO] = full_pipe_end(errors);
    else if (launch.standard_errors == StandardErrors::closed)
        sources[STDERR_FILENO] = {};
    else
        sources[STDERR_FILENO].kept = launch.standard_errors == StandardErrors::terminal
                                          ? terminal_side.get()
                                          : sources[STDOUT_FILENO].get();
    if (launch.measure_peak)
        sources[3] = pipe_end(false, report_);

    std::vector<std::string> const command = command_line(launch);
    std::vector<char const*> argv;
    for (std::string const& word : command)
        argv.push_back(word.c_str());
    argv.push_back(nullptr);
    // Made before the fork: the child only execs.
    std::vector<char const*> environment = run_environment(launch.environment);

    id_ = ::fork();
    if (id_ < 0)
        fail("fork");
    if (id_ == 0) {
        start_signals(launch);
        if (launch.standard_output == StandardOutput::size_limited_file) {
            rlimit const limit{OUTPUT_SIZE_LIMIT, OUTPUT_SIZE_LIMIT};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(127);
        }
        // A session of the program's own, apart from the test's terminal.
        // Unless asked, the pseudo-terminal is not made its controlling
        // terminal: a hang-up then ends the input, which the program tells,
        // and it exits as it does at any end, writing what a coverage build
        // counts, instead of dying by SIGHUP.
        if (terminal_side && ::setsid() < 0)
            ::_exit(127);
        place(sources);
        if (launch.controlling_terminal && ::ioctl(STDIN_FILENO, TIOCSCTTY, 0) != 0)
            ::_exit(127);
        if (launch.stack_limit_kib > 0) {
            rlimit const limit{static_cast<rlim_t>(launch.stack_limit_kib) * 1024,
                               static_cast<rlim_t>(launch.stack_limit_kib) * 1024};
            if (!launch.stack_randomized && ::personality(ADDR_NO_RANDOMIZE) == -1)
                ::_exit(STACK_NOT_FIXED);
            char* const no_environment[] = {nullptr};
            char* const* const run_environment = launch.stack_randomized
                                                     ? const_cast<char* const*>(TYPICAL_ENVIRONMENT.data())
                                                     : no_environment;
            if (::setrlimit(RLIMIT_STACK, &limit) == 0)
                ::execve(argv[0], const_cast<char* const*>(argv.data()), run_environment);
            ::_exit(127);
        }
        ::execvpe(argv[0], const_cast<char* const*>(argv.data()),
                  const_cast<char* const*>(environment.data()));
        ::_exit(127);
    }
    ended = Descriptor(static_cast<int>(::syscall(SYS_pidfd_open, id_, 0)));
}

Program::~Program()
{
    if (!reaped_ && id_ > 0) {
        end();
        try {
            static_cast<void>(wait());
        } catch (std::exception const& error) {
            std::fprintf(stderr, "program_runner: %s\n", error.what());
        }
    }
}

// Whether the program ends within `milliseconds`, as its pidfd tells, or
// where there is none, as waitid(2) does, looking every 10 ms.
bool Program::ends_within(int milliseconds) const
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point const deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        auto const left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        if (ended) {
            pollfd gone{ended.get(), POLLIN, 0};
            int const count = ::poll(&gone, 1, static_cast<int>(left));
            if (count >= 0)
                return count > 0;
            if (errno != EINTR)
                fail("poll");
            continue;
        }
        siginfo_t seen{};
        if (::waitid(P_PID, static_cast<id_t>(id_), &seen, WEXITED | WNOHANG | WNOWAIT) != 0 &&
            errno != EINTR)
            fail("waitid");
        if (seen.si_pid == id_)
            return true;
        pollfd none{-1, 0, 0};
        ::poll(&none, 1, 10);
    }
}

// As a person would: the input closed and the terminal hung up, after which
// the program ends of itself; killed only if it has not within a minute.
void Program::end()
{
    if (reaped_)
        return;
    input.reset();
    terminal.reset();
    if (!ends_within(PATIENCE_MILLISECONDS))
        ::kill(id_, SIGKILL);
}

// A program that does not end within a minute is killed, so that the suite
// goes on, and the test fails with what the program was doing.
Ending Program::wait()
{
    std::string seen;
    if (!reaped_ && !ends_within(PATIENCE_MILLISECONDS)) {
        seen = process_state(id_).described();
        ::kill(id_, SIGKILL);
    }
    int status = 0;
    while (::waitpid(id_, &status, 0) < 0) {
        if (errno != EINTR)
            fail("waitpid");
    }
    reaped_ = true;
    if (!seen.empty())
        throw std::runtime_error("the program did not end within " +
                                 std::to_string(PATIENCE_MILLISECONDS / 1000) +
                                 " s, and was killed; last seen: " + seen);
    Ending ending;
    if (WIFEXITED(status))
        ending.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        ending.signal = WTERMSIG(status);
    return ending;
}

std::string Program::written_file() const
{
    std::string text;
    char buffer[4096];
    for (ssize_t count;
         (count = ::pread(output_file_.get(), buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

long Program::peak_resident_kib()
{
    // peak_runner writes its report and ends with the program, closing the
    // pipe; a minute without either fails the test.
    std::string text;
    for (char buffer[64];;) {
        pollfd ready{report_.get(), POLLIN, 0};
        int const count = ::poll(&ready, 1, PATIENCE_MILLISECONDS);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw std::runtime_error("peak_runner neither reported nor ended within " +
                                     std::to_string(PATIENCE_MILLISECONDS / 1000) + " s; it wrote: \"" +
                                     text + "\"");
        ssize_t const got = ::read(report_.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    report_.reset();
    if (text.empty())
        throw std::runtime_error("peak_runner reported nothing");
    return std::stol(text);
}

namespace {

// The numbers of the system calls a test waits to see a program blocked in,
// in one system-call table, the table's name, and those of the calls.
struct CallTable {
    char const* name = "unknown";
    std::vector<long> waits; // poll, ppoll, select, pselect6 and their kin
    std::vector<long> reads; // read
    char const* wait_names = "";
};

// A process's calls are numbered in the table of the machine its executable
// is built for, as its ELF header says (the kernel's, when a 32-bit x86
// program runs on x86-64): under qemu-user the executable is the emulator,
// which makes the host's calls for the emulated program.
CallTable call_table(pid_t id)
{
    std::string header(20, '\0');
    Descriptor const executable(
        ::open(("/proc/" + std::to_string(id) + "/exe").c_str(), O_RDONLY | O_CLOEXEC));
    if (!executable || ::pread(executable.get(), header.data(), header.size(), 0) != 20 ||
        header.compare(0, 4,
                       "\x7f"
                       "ELF") != 0)
        return {};
    auto const byte = [&](std::size_t index) {
        return static_cast<unsigned>(static_cast<unsigned char>(header[index]));
    };
    bool const little_endian = byte(5) == 1;
    unsigned const machine = little_endian ? byte(18) | byte(19) << 8U : byte(18) << 8U | byte(19);
    constexpr unsigned x86 = 3;
    constexpr unsigned x86_64 = 62;
    constexpr unsigned aarch64 = 183;
    constexpr unsigned riscv = 243;
    switch (machine) {
    case x86_64:
        return {"x86-64", {7, 271, 23, 270}, {0}, "poll 7, ppoll 271, select 23, pselect6 270"};
    case x86:
        return {"i386",
                {168, 309, 414, 82, 142, 308, 413},
                {3},
                "poll 168, ppoll 309 and 414, select 82 and 142, pselect6 308 and 413"};
    case aarch64:
    case riscv:
        return {"the generic table", {73, 72}, {63}, "ppoll 73, pselect6 72"};
    default:
        return {};
    }
}

// Looks every 10 ms, for as long as a pump waits, until the program is
// asleep in one of `calls`, its first argument `first_argument` where one is
// given; says what it saw last when it never is, or the program ended.
testing::AssertionResult watch_for_call(pid_t id, char const* waited_for, bool wants_wait,
                                        char const* first_argument)
{
    // The table is read again each time: until the started program's exec,
    // the process runs the test's own executable.
    CallTable table;
    auto const expected = [&] {
        return std::string(waited_for) + " (" + table.name +
               " numbers: " + (wants_wait ? table.wait_names : "read") + ")";
    };
    ProcessState seen;
    for (int round = 0; round < PATIENCE_MILLISECONDS / 10; ++round) {
        table = call_table(id);
        seen = process_state(id);
        if (seen.state == 'Z' || seen.state == '?')
            return testing::AssertionFailure() << "the program ended before it was seen blocked in "
                                               << expected() << "; last seen: " << seen.described();
        std::vector<long> const& calls = wants_wait ? table.waits : table.reads;
        char* number_end = nullptr;
        long const number = std::strtol(seen.call.c_str(), &number_end, 10);
        bool const in_call = number_end != seen.call.c_str() && *number_end == ' ' &&
                             std::find(calls.begin(), calls.end(), number) != calls.end();
        bool const argument_matches =
            first_argument == nullptr || std::string_view(number_end).substr(1).starts_with(first_argument);
        if (seen.state == 'S' && in_call && argument_matches)
            return testing::AssertionSuccess();
        pollfd none{-1, 0, 0};
        ::poll(&none, 1, 10);
    }
    if ((wants_wait ? table.waits : table.reads).empty())
        return testing::AssertionFailure() << "cannot tell when the program is blocked in " << expected()
                                           << ": its executable is for a machine whose system calls the test "
                                              "does not know";
    return testing::AssertionFailure()
           << "the program was never seen blocked in " << expected() << " within "
           << PATIENCE_MILLISECONDS / 1000 << " s; last seen: " << seen.described();
}

} // namespace

testing::AssertionResult Program::waits_in_poll() const
{
    return watch_for_call(id_, "a wait for a descriptor", true, nullptr);
}

testing::AssertionResult Program::waits_in_read() const
{
    // At a prompt, grades blocks on standard input only in read(2).
    return watch_for_call(id_, "a read of standard input", false, "0x0 ");
}

Pump& Pump::feed(Descriptor& to, std::string text, MoreInput more, bool keep_open)
{
    // Written only as far as there is room, so that a program that stops
    // reading cannot hold up the pump in a write.
    if (to && ::fcntl(to.get(), F_SETFL, ::fcntl(to.get(), F_GETFL) | O_NONBLOCK) != 0)
        fail("fcntl");
    feeding_ = &to;
    pending_ = std::move(text);
    written_ = 0;
    more_ = std::move(more);
    keep_open_ = keep_open;
    return *this;
}

Pump& Pump::collect(Descriptor& from, std::string& into)
{
    collected_.push_back({&from, &into});
    return *this;
}

Pump& Pump::until_ended(Descriptor& ended)
{
    ended_ = &ended;
    return *this;
}

// Once what is pending has been written: whether there is more.
bool Pump::next_chunk()
{
    while (written_ == pending_.size()) {
        pending_.clear();
        written_ = 0;
        bool const last = !more_ || !more_(pending_);
        if (last)
            more_ = nullptr;
        if (pending_.empty() && last)
            return false;
    }
    return true;
}

void Pump::stop_feeding()
{
    if (!keep_open_)
        feeding_->reset();
    feeding_ = nullptr;
}

void Pump::read_from(Collected& stream)
{
    char buffer[65536];
    ssize_t const count = ::read(stream.from->get(), buffer, sizeof buffer);
    if (count > 0)
        stream.into->append(buffer, static_cast<std::size_t>(count));
    else if (count == 0 || (errno != EINTR && errno != EAGAIN))
        stream.from->reset(); // a terminal fails with EIO once the program has gone
}

bool Pump::all_closed() const
{
    for (Collected const& stream : collected_)
        if (*stream.from)
            return false;
    return true;
}

Pumped Pump::run(std::function<bool()> const& done)
{
    for (;;) {
        if (feeding_ != nullptr && (!*feeding_ || !next_chunk()))
            stop_feeding();
        if (done && done())
            return Pumped::done;
        if (!collected_.empty() && all_closed())
            return Pumped::closed;

        // The stream fed, then those collected, then the program's end.
        std::vector<pollfd> ready;
        ready.push_back({feeding_ != nullptr ? feeding_->get() : -1, POLLOUT, 0});
        for (Collected const& stream : collected_)
            ready.push_back({stream.from->get(), POLLIN, 0});
        ready.push_back({ended_ != nullptr ? ended_->get() : -1, POLLIN, 0});
        if (std::all_of(ready.begin(), ready.end(), [](pollfd const& entry) { return entry.fd < 0; }))
            return Pumped::closed; // nothing left to wait for
        int const count = ::poll(ready.data(), ready.size(), PATIENCE_MILLISECONDS);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            fail("poll");
        if (count == 0)
            return Pumped::silent;

        if (ready.front().revents != 0) {
            ssize_t const sent =
                ::write(feeding_->get(), pending_.data() + written_, pending_.size() - written_);
            if (sent > 0)
                written_ += static_cast<std::size_t>(sent);
            else if (errno != EAGAIN && errno != EINTR)
                // The program stopped reading, as it may; what is left is not its to read.
                stop_feeding();
        }
        for (std::size_t index = 0; index < collected_.size(); ++index)
            if (ready[index + 1].revents != 0)
                read_from(collected_[index]);
        if (ready.back().revents != 0) {
            // Everything it wrote is in the pipes by now: what is ready is read,
            // with no wait for helpers that may hold them open, and for a
            // minute at most, should a helper go on writing.
            auto const deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(PATIENCE_MILLISECONDS);
            for (bool more = true; more && std::chrono::steady_clock::now() < deadline;) {
                more = false;
                for (Collected& stream : collected_) {
                    pollfd waiting{stream.from->get(), POLLIN, 0};
                    if (::poll(&waiting, 1, 0) > 0) {
                        read_from(stream);
                        more = true;
                    }
                }
            }
            return done && done() ? Pumped::done : Pumped::closed;
        }
    }
}

ProgramRun finish_run(Program& program, std::string const& input, Pump::MoreInput const& more)
{
    ProgramRun run;
    Pump pump;
    if (program.input)
        pump.feed(program.input, input, more);
    if (program.output)
        pump.collect(program.output, run.output);
    if (program.errors)
        pump.collect(program.errors, run.errors);
    if (pump.until_ended(program.ended).run() == Pumped::silent)
        throw std::runtime_error("grades neither wrote nor ended for " +
                                 std::to_string(PATIENCE_MILLISECONDS / 1000) +
                                 " s; last seen: " + process_state(program.id()).described() +
                                 "; its output: \"" + run.output + "\"; its errors: \"" + run.errors + "\"");
    Ending const ending = program.wait();
    run.exit_status = ending.exit_status;
    run.signal = ending.signal;
    run.output = with_unix_line_ends(run.output + program.written_file());
    run.errors = with_unix_line_ends(without_counter_errors(run.errors));
    return run;
}

namespace {

// Whether grades runs under wine, which now and then, on a busy machine,
// starts a program whose standard streams do not work: it writes nothing
// and ends with status 1.
bool under_wine()
{
    return !emulator_words().empty() && emulator_words().front() == "wine";
}

} // namespace

ProgramRun run_grades(RunRequest const& request)
{
    auto const run_once = [&request] {
        Program program(request);
        ProgramRun run = finish_run(program, request.input, request.more_input);
        if (request.measure_peak)
            run.peak_resident_kib = program.peak_resident_kib();
        return run;
    };
    ProgramRun run = run_once();
    // grades writes at least its first prompt or a message, so a run that
    // wrote nothing at all never got its streams. Under wine such a run is
    // tried once more, and said so; a second such run is what the test sees.
    if (under_wine() && run.output.empty() && run.errors.empty() && !request.more_input) {
        std::fprintf(stderr, "run_grades: wine's run wrote nothing (status %d); trying once more\n",
                     run.exit_status);
        run = run_once();
    }
    return run;
}

bool emulated()
{
    return !emulator_words().empty();
}

char const* grades_executable()
{
    return helper("GRADES_EXECUTABLE", GRADES_EXECUTABLE);
}

ProgramRun run_grades_on(std::string const& input)
{
    RunRequest request;
    request.input = input;
    return run_grades(request);
}

std::string grades_input(std::vector<std::string> const& grades)
{
    std::string input;
    for (std::string const& grade : grades)
        input += grade + "\n";
    return input;
}

std::string prompt(int student, int grade_number)
{
    return "Aluno " + std::to_string(student) + " Informe a nota p" + std::to_string(grade_number) + ":";
}

std::string student_output(int student, std::string const& average)
{
    return prompt(student, 1) + prompt(student, 2) + "Media= " + average + " \n\n";
}
