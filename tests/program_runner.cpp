// SPDX-License-Identifier: MIT
#include "program_runner.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

[[noreturn]] void fail(std::string const& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void make_pipe(int ends[2])
{
    if (::pipe2(ends, O_CLOEXEC) != 0)
        fail("pipe");
}

// In the child: puts `from` on `to`, or closes `to` when `from` is -1.
void place(int from, int to)
{
    if (from < 0) {
        ::close(to);
    } else if (::dup2(from, to) < 0) {
        ::_exit(127);
    }
}

int open_or_fail(char const* path, int flags)
{
    int const descriptor = ::open(path, flags | O_CLOEXEC);
    if (descriptor < 0)
        fail(std::string("open ") + path);
    return descriptor;
}

// The parent's end of each pipe, drained or fed until the child closes them.
struct Pump {
    int input = -1;
    int output = -1;
    int errors = -1;
};

// Until the child has closed its ends of the pipes, or has ended: wine hands
// a program's standard streams on to helper processes of its own, which keep
// the pipes open after the program has gone. Returns whether the child was
// reaped, with its status.
bool pump(Pump pump, RunRequest const& request, ProgramRun& run, pid_t child, int& status)
{
    std::string pending = request.input;
    std::size_t written = 0;
    bool more = static_cast<bool>(request.more_input);
    std::string chunk;
    char buffer[65536];
    bool ended = false;
    int idle_ticks = 0;

    while ((pump.input >= 0 || pump.output >= 0 || pump.errors >= 0) && !(ended && idle_ticks > 0)) {
        if (pump.input >= 0 && written == pending.size()) {
            pending.clear();
            written = 0;
            if (more)
                more = request.more_input(pending);
            if (pending.empty()) {
                ::close(pump.input);
                pump.input = -1;
            }
        }
        pollfd ready[3] = {{pump.input, POLLOUT, 0}, {pump.output, POLLIN, 0}, {pump.errors, POLLIN, 0}};
        int const count = ::poll(ready, 3, 100);
        if (count == 0) {
            // A generous limit only so that a hung program fails the test
            // rather than the whole suite.
            if (++idle_ticks > 1200)
                throw std::runtime_error("grades produced nothing for two minutes");
            if (!ended && ::waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                idle_ticks = 0; // one more look at the pipes, for what it wrote last
            }
            continue;
        }
        idle_ticks = 0;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail("poll");
        }
        if (ready[0].revents != 0) {
            ssize_t const sent = ::write(pump.input, pending.data() + written, pending.size() - written);
            if (sent < 0 && errno != EAGAIN && errno != EINTR) {
                // The program stopped reading, as it may; what is left is not its to read.
                ::close(pump.input);
                pump.input = -1;
            } else if (sent > 0) {
                written += static_cast<std::size_t>(sent);
            }
        }
        for (int index : {1, 2}) {
            if (ready[index].revents == 0)
                continue;
            int& descriptor = index == 1 ? pump.output : pump.errors;
            ssize_t const received = ::read(descriptor, buffer, sizeof buffer);
            if (received > 0) {
                (index == 1 ? run.output : run.errors).append(buffer, static_cast<std::size_t>(received));
            } else if (received == 0 || errno != EINTR) {
                ::close(descriptor);
                descriptor = -1;
            }
        }
    }
    for (int descriptor : {pump.input, pump.output, pump.errors})
        if (descriptor >= 0)
            ::close(descriptor);
    return ended;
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

} // namespace

ProgramRun run_grades(RunRequest const& request)
{
    // A closed pipe must show up as EPIPE here, not end the test.
    std::signal(SIGPIPE, SIG_IGN);

    int input_pipe[2] = {-1, -1};
    int output_pipe[2] = {-1, -1};
    int error_pipe[2] = {-1, -1};
    make_pipe(error_pipe);

    int child_input = -1;
    switch (request.standard_input) {
    case StandardInput::pipe:
    case StandardInput::nonblocking_pipe:
        make_pipe(input_pipe);
        child_input = input_pipe[0];
        if (request.standard_input == StandardInput::nonblocking_pipe &&
            ::fcntl(child_input, F_SETFL, O_NONBLOCK) != 0)
            fail("fcntl");
        break;
    case StandardInput::directory:
        child_input = open_or_fail("/", O_RDONLY | O_DIRECTORY);
        break;
    case StandardInput::file:
        child_input = request.input_file;
        break;
    case StandardInput::closed:
        break;
    }
    int child_output = -1;
    switch (request.standard_output) {
    case StandardOutput::pipe:
    case StandardOutput::broken_pipe:
        make_pipe(output_pipe);
        child_output = output_pipe[1];
        if (request.standard_output == StandardOutput::broken_pipe) {
            ::close(output_pipe[0]);
            output_pipe[0] = -1;
        }
        break;
    case StandardOutput::full_device:
        child_output = open_or_fail("/dev/full", O_WRONLY);
        break;
    case StandardOutput::file:
    case StandardOutput::size_limited_file:
        child_output = memory_file("");
        break;
    case StandardOutput::closed:
        break;
    }
    if (request.standard_errors == StandardErrors::with_output) {
        ::close(error_pipe[1]);
        error_pipe[1] = -1;
    }

    int report_pipe[2] = {-1, -1};
    std::vector<char const*> command = {grades_executable()};
    if (request.measure_peak) {
        make_pipe(report_pipe);
        command = measured_command(grades_executable());
    }
    for (std::string const& argument : request.arguments)
        command.push_back(argument.c_str());

    pid_t const child = ::fork();
    if (child < 0)
        fail("fork");
    if (child == 0) {
        std::signal(SIGPIPE, request.ignore_broken_pipe ? SIG_IGN : SIG_DFL);
        if (request.standard_output == StandardOutput::size_limited_file) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit const limit{OUTPUT_SIZE_LIMIT, OUTPUT_SIZE_LIMIT};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(127);
        }
        place(child_input, STDIN_FILENO);
        place(child_output, STDOUT_FILENO);
        place(request.standard_errors == StandardErrors::with_output ? child_output : error_pipe[1],
              STDERR_FILENO);
        if (request.measure_peak)
            place(report_pipe[1], 3);
        exec_under_test(command);
    }

    for (int descriptor : {input_pipe[0], output_pipe[1], error_pipe[1], report_pipe[1]})
        if (descriptor >= 0)
            ::close(descriptor);
    if (request.standard_input == StandardInput::directory)
        ::close(child_input);
    if (request.standard_output == StandardOutput::full_device)
        ::close(child_output);

    ProgramRun run;
    int status = 0;
    if (!pump({input_pipe[1], output_pipe[0], error_pipe[0]}, request, run, child, status)) {
        while (::waitpid(child, &status, 0) < 0) {
            if (errno != EINTR)
                fail("waitpid");
        }
    }
    if (WIFEXITED(status))
        run.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    if (request.measure_peak)
        run.peak_resident_kib = read_peak_report(report_pipe[0]);
    if (request.standard_output == StandardOutput::file ||
        request.standard_output == StandardOutput::size_limited_file) {
        char buffer[4096];
        for (ssize_t count; (count = ::pread(child_output, buffer, sizeof buffer,
                                             static_cast<off_t>(run.output.size()))) > 0;)
            run.output.append(buffer, static_cast<std::size_t>(count));
        ::close(child_output);
    }
    run.output = with_unix_line_ends(run.output);
    run.errors = with_unix_line_ends(run.errors);
    return run;
}

long read_peak_report(int report)
{
    std::string text;
    char buffer[64];
    for (ssize_t count; (count = ::read(report, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    ::close(report);
    if (text.empty())
        throw std::runtime_error("peak_runner reported nothing");
    return std::stol(text);
}

std::vector<char const*> under_emulator(std::vector<char const*> command)
{
    std::vector<char const*> argv;
    for (std::string const& word : emulator_words())
        argv.push_back(word.c_str());
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

bool emulated()
{
    return !emulator_words().empty();
}

void exec_under_test(std::vector<char const*> command)
{
    std::vector<char const*> argv = under_emulator(std::move(command));
    argv.push_back(nullptr);
    ::execvp(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
}

// peak_runner starts the program itself, so the program needs the emulator
// of its own.
std::vector<char const*> measured_command(char const* program)
{
    std::vector<char const*> command = {PEAK_RUNNER, "3"};
    for (char const* word : under_emulator({program}))
        command.push_back(word);
    return command;
}

int memory_file(std::string const& text)
{
    int const file = ::memfd_create("grades-input", MFD_CLOEXEC);
    if (file < 0)
        fail("memfd_create");
    if (::write(file, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::lseek(file, 0, SEEK_SET) != 0)
        fail("writing an in-memory file");
    return file;
}

char const* grades_executable()
{
    char const* chosen = std::getenv("GRADES_EXECUTABLE");
    return chosen != nullptr && *chosen != '\0' ? chosen : GRADES_EXECUTABLE;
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
