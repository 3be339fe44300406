// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

// Starts the built grades executable as a user's shell would, with its
// standard streams on pipes, files or a pseudo-terminal, and moves what it
// reads and writes.

// An open file descriptor, closed when its owner goes or is given another.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : descriptor_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    Descriptor(Descriptor const&) = delete;
    Descriptor& operator=(Descriptor const&) = delete;
    ~Descriptor() { reset(); }

    [[nodiscard]] int get() const { return descriptor_; }
    explicit operator bool() const { return descriptor_ >= 0; }
    void reset(int descriptor = -1) noexcept;
    int release() noexcept
    {
        int const descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }

  private:
    int descriptor_ = -1;
};

struct Pipe {
    Descriptor reading;
    Descriptor writing;
};

// Both ends closed on exec; throws when the system refuses.
Pipe make_pipe();

// An in-memory file holding text, its offset at the start.
Descriptor memory_file(std::string const& text);

// Where each standard stream of the program goes. terminal: the
// pseudo-terminal that the run gets when any of its streams is on one.
// file: the open file `input_file`, shared with the test, so that the test
// sees where the run left its offset. open_for_writing: /dev/null, opened
// for writing only (grades 0>/dev/null).
enum class StandardInput { pipe, nonblocking_pipe, closed, directory, file, terminal, open_for_writing };
// broken_pipe: a pipe whose reading end is closed before the run starts;
// file: an in-memory file; size_limited_file: the same, with the run allowed
// to write files of OUTPUT_SIZE_LIMIT bytes at most and SIGXFSZ ignored.
// narrow_nonblocking_pipe: a pipe that holds NARROW_PIPE_SIZE bytes, made
// non-blocking, so that a write of more fails with EAGAIN until it is read.
// open_for_reading: /dev/null, opened for reading only (grades 1</dev/null).
// sealed_file: an in-memory file sealed against writing, which every write
// fails with EPERM.
enum class StandardOutput {
    pipe,
    narrow_nonblocking_pipe,
    closed,
    full_device,
    broken_pipe,
    file,
    size_limited_file,
    terminal,
    open_for_reading,
    sealed_file
};
inline constexpr long OUTPUT_SIZE_LIMIT = 100;
inline constexpr int STACK_NOT_FIXED = 125;
inline constexpr int NARROW_PIPE_SIZE = 4096;
// with_output: standard error is standard output, as after 2>&1.
// full_pipe: a pipe already full of dots when the run starts, so that the
// run's first write of it waits until the test has read some of them.
enum class StandardErrors { pipe, with_output, terminal, closed, full_pipe };

struct Launch {
    // The program to run: grades unless another is named. FLOOR_PROGRAM
    // stands for the floor built for grades' machine.
    std::string program;
    std::vector<std::string> arguments;
    StandardInput standard_input = StandardInput::pipe;
    int input_file = -1;
    StandardOutput standard_output = StandardOutput::pipe;
    StandardErrors standard_errors = StandardErrors::pipe;
    // The pseudo-terminal's settings, where they are not a new one's.
    std::optional<termios> terminal_settings;
    // Starts the program with SIGPIPE ignored, as some shells and services do.
    bool ignore_broken_pipe = false;
    // Runs the program under peak_runner, so that the peak resident memory
    // reported is the program's own and not that of this test process.
    bool measure_peak = false;
    // Makes the pseudo-terminal the run's controlling terminal, as a
    // person's is: Ctrl-C and Ctrl-Z typed there signal the program, and a
    // hang-up sends SIGHUP.
    bool controlling_terminal = false;
    // Runs the program with a stack of at most this many KiB, without an
    // environment and without address-space randomisation, so that every
    // run has the same room on its stack; 0 leaves it as it is. Where the
    // system does not let randomisation be turned off (personality(2)), the
    // run ends at once with status STACK_NOT_FIXED.
    long stack_limit_kib = 0;
    // With stack_limit_kib, leaves address-space randomisation on, as a
    // user's run has it, and gives the run a user's environment of some 2.5 KiB
    // (TYPICAL_ENVIRONMENT): the stack then starts some way into its room,
    // the same way whatever the test's own environment holds.
    bool stack_randomized = false;
    // Runs this script in place of the program, with the command that starts
    // grades (under its emulator, if it needs one) as "$@", in this shell.
    std::string shell_script;
    std::string shell = "bash";
    // Variables that the run's environment holds besides the test's own,
    // or in their place, each as NAME=value; of two with one name, the
    // later.
    std::vector<std::string> environment;
};

// Every standard stream on the pseudo-terminal, as at a keyboard.
Launch at_terminal(std::optional<termios> settings = std::nullopt);

// The settings a new pseudo-terminal has: canonical mode, echo, ^X for
// control characters, CR read as LF and LF written as CR LF.
termios usual_terminal_settings();

// Canonical mode off and nothing translated on input, so reads return what
// has been typed at once and a carriage return is left as it is; with the
// local and output modes given (ECHO; OPOST | ONLCR) and no others.
termios raw_terminal_settings(tcflag_t local_modes = 0, tcflag_t output_modes = 0);

struct Ending {
    int exit_status = -1; // -1 when a signal ended the run
    int signal = 0;
};

// A started program. The descriptors are this process's ends of its streams,
// each open only where the launch put that stream there. Gone before it was
// waited for, the program is ended.
class Program {
  public:
    explicit Program(Launch const& launch);
    Program(Program const&) = delete;
    Program& operator=(Program const&) = delete;
    ~Program();

    Descriptor input;    // the writing end of its input pipe
    Descriptor output;   // the reading end of its output pipe
    Descriptor errors;   // the reading end of its error pipe
    Descriptor terminal; // the controlling side of its pseudo-terminal
    Descriptor ended;    // readable once the program has ended

    [[nodiscard]] pid_t id() const { return id_; }
    // How it ended; throws, saying what it was doing, when it has not ended
    // within a minute, after killing it.
    Ending wait();
    // Closes its input and hangs its terminal up, as a person ends a run,
    // and kills it only if it does not end.
    void end();
    // Once it has ended: what it wrote to its output file, and the peak
    // resident memory, in KiB, that peak_runner reported.
    [[nodiscard]] std::string written_file() const;
    long peak_resident_kib();
    // Wait until the program is asleep in a system call: in a wait for a
    // descriptor (poll(2), select(2) and their kin), or in a read(2) of
    // standard input. Each fails, saying what it saw last, when the program
    // ends first or is not seen so within a minute.
    [[nodiscard]] testing::AssertionResult waits_in_poll() const;
    [[nodiscard]] testing::AssertionResult waits_in_read() const;

  private:
    [[nodiscard]] bool ends_within(int milliseconds) const;

    pid_t id_ = -1;
    bool reaped_ = false;
    Descriptor output_file_;
    Descriptor report_;
};

// How a pump stopped: its condition held; every stream it reads closed, or
// the program ended and what it had written was read; or nothing happened
// for a minute.
enum class Pumped { done, closed, silent };

// Moves bytes between this process and a program: writes what it is given to
// one descriptor, appends what comes on others to strings, and waits in poll
// for the next of these events, for the program's end or for its condition.
class Pump {
  public:
    using MoreInput = std::function<bool(std::string& chunk)>;

    // Writes `text`, then each chunk `more` gives until it returns false;
    // then closes `to`, unless told to keep it open (a terminal, typed on
    // later). A program that stops reading is not fed further.
    Pump& feed(Descriptor& to, std::string text, MoreInput more = {}, bool keep_open = false);
    // Appends what comes on `from` to `into` until it closes; then closes
    // `from`.
    Pump& collect(Descriptor& from, std::string& into);
    // Stops once `ended` shows that the program has ended and what was
    // ready to read has been read: wine hands a program's streams on to
    // helper processes of its own, which keep them open after it has gone.
    Pump& until_ended(Descriptor& ended);

    // Until `done` holds, checked before each wait.
    Pumped run(std::function<bool()> const& done = {});
    // Whether everything it was given to write has been written.
    [[nodiscard]] bool fed() const { return feeding_ == nullptr; }

  private:
    struct Collected {
        Descriptor* from;
        std::string* into;
    };
    bool next_chunk();
    void stop_feeding();
    void read_from(Collected& stream);
    [[nodiscard]] bool all_closed() const;

    Descriptor* feeding_ = nullptr;
    std::string pending_;
    std::size_t written_ = 0;
    MoreInput more_;
    bool keep_open_ = false;
    std::vector<Collected> collected_;
    Descriptor* ended_ = nullptr;
};

struct ProgramRun {
    std::string output; // with StandardErrors::with_output, the errors too
    std::string errors;
    int exit_status = -1; // -1 when a signal ended the run
    int signal = 0;
    long peak_resident_kib = 0; // measured only when asked for
};

struct RunRequest : Launch {
    std::string input;
    // Called for more input once `input` is written, until it returns false.
    Pump::MoreInput more_input;
};

// Feeds a started program `input` and what `more` gives, collects all it
// writes, and waits for its end.
ProgramRun finish_run(Program& program, std::string const& input, Pump::MoreInput const& more = {});

ProgramRun run_grades(RunRequest const& request);

// What the program wrote, with its line ends read back as \n where it ends
// lines with CR LF (GRADES_LINE_ENDING=crlf, for Windows); the runs above
// hand back their output and errors so already.
std::string with_unix_line_ends(std::string const& text);

// The usual run: `input` on a pipe, output and errors on pipes.
ProgramRun run_grades_on(std::string const& input);

// The executable under test: the one built beside the tests, or another
// build of it named by the environment variable GRADES_EXECUTABLE (with
// GRADES_EMULATOR, GRADES_PEAK_RUNNER and GRADES_FLOOR_PROGRAM where it is
// built for another machine).
char const* grades_executable();

// Whether the programs under test run under an emulator.
bool emulated();

// A class as it would be typed: each grade on a line of its own.
std::string grades_input(std::vector<std::string> const& grades);

// What a run fed from a pipe writes for one student whose average prints as `average`.
std::string student_output(int student, std::string const& average);

// The first prompt of each pair: what is written before the run stops at it.
std::string prompt(int student, int grade_number);
