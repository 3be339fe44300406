// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs the built grades executable as a user's shell would, with pipes on
// standard input, output and error, and collects what it wrote.

// file: the open file `input_file`, shared with the test, so that the test
// sees where the run left its offset.
enum class StandardInput { pipe, nonblocking_pipe, closed, directory, file };
// broken_pipe: a pipe whose reading end is closed before the run starts;
// file: an in-memory file; size_limited_file: the same, with the run allowed
// to write files of OUTPUT_SIZE_LIMIT bytes at most and SIGXFSZ ignored.
enum class StandardOutput { pipe, closed, full_device, broken_pipe, file, size_limited_file };
inline constexpr long OUTPUT_SIZE_LIMIT = 100;
// with_output: standard error is standard output, as after 2>&1; whatever
// both write is in ProgramRun::output.
enum class StandardErrors { pipe, with_output };

struct ProgramRun {
    std::string output;
    std::string errors;
    int exit_status = -1; // -1 when a signal ended the run
    int signal = 0;
    long peak_resident_kib = 0; // measured only when asked for
};

struct RunRequest {
    std::string input;
    // Called for more input once `input` is written, until it returns false.
    std::function<bool(std::string& chunk)> more_input;
    std::vector<std::string> arguments;
    StandardInput standard_input = StandardInput::pipe;
    int input_file = -1;
    StandardOutput standard_output = StandardOutput::pipe;
    StandardErrors standard_errors = StandardErrors::pipe;
    // Starts the program with SIGPIPE ignored, as some shells and services do.
    bool ignore_broken_pipe = false;
    // Runs the program under peak_runner, so that the peak resident memory
    // reported is the program's own and not that of this test process.
    bool measure_peak = false;
};

// The peak resident memory, in KiB, that peak_runner wrote on `report`.
long read_peak_report(int report);

ProgramRun run_grades(RunRequest const& request);

// The executable under test: the one built beside the tests, or another
// build of it named by the environment variable GRADES_EXECUTABLE.
char const* grades_executable();

// command with the emulator that runs the programs under test before it, if
// they need one.
std::vector<char const*> under_emulator(std::vector<char const*> command);

// Replaces this process with command, started under that emulator.
[[noreturn]] void exec_under_test(std::vector<char const*> command);

// The command that runs program under peak_runner, reporting on descriptor 3.
std::vector<char const*> measured_command(char const* program);

// Whether the programs under test run under an emulator.
bool emulated();

// An in-memory file holding text, its offset at the start.
int memory_file(std::string const& text);

// The usual run: `input` on a pipe, output and errors on pipes.
ProgramRun run_grades_on(std::string const& input);

// A class as it would be typed: each grade on a line of its own.
std::string grades_input(std::vector<std::string> const& grades);

// What a run fed from a pipe writes for one student whose average prints as `average`.
std::string student_output(int student, std::string const& average);

// The first prompt of each pair: what is written before the run stops at it.
std::string prompt(int student, int grade_number);
