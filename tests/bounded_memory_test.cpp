// SPDX-License-Identifier: MIT
// Memory stays bounded whatever the input: huge runs of white space, a huge
// entry, an entry that never ends, or a huge line to drop at a terminal all
// pass through a fixed buffer.
// The peak is the program's own, as peak_runner reports it.

#include "example_class.hpp"
#include "message_texts.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>

namespace {

constexpr std::size_t HUGE_INPUT = std::size_t{256} << 20;
// The input buffer holds 64 KiB and an entry 4 KiB: a line eight times the
// limit below shows as well as a larger one that its rest is not kept.
constexpr std::size_t HUGE_LINE = std::size_t{32} << 20;
constexpr long PEAK_LIMIT_KIB = 4096;

// Feeds `count` copies of `byte` in 1 MiB chunks, then `tail`.
Pump::MoreInput repeated(char byte, std::size_t count, std::string tail)
{
    return [byte, count, tail, sent = std::size_t{0}, tail_sent = false](std::string& chunk) mutable {
        if (sent < count) {
            std::size_t const size = std::min<std::size_t>(count - sent, std::size_t{1} << 20);
            chunk.assign(size, byte);
            sent += size;
            return true;
        }
        if (!tail_sent) {
            chunk = tail;
            tail_sent = true;
        }
        return false;
    };
}

#ifndef GRADES_SANITIZED
// Under an emulator, the emulator's own memory (some 10 MiB for qemu) is
// part of every peak: what the program adds is measured against the floor,
// a program that only returns, run the same way.
long emulated_floor_kib()
{
    static long const floor = [] {
        RunRequest request;
        request.program = FLOOR_PROGRAM;
        request.measure_peak = true;
        return run_grades(request).peak_resident_kib;
    }();
    return floor;
}
#endif

void expect_bounded(long peak_resident_kib)
{
#ifdef GRADES_SANITIZED
    // Sanitizers keep shadow memory of their own; the runs still go through.
    static_cast<void>(peak_resident_kib);
#else
    if (emulated())
        EXPECT_LT(peak_resident_kib - emulated_floor_kib(), PEAK_LIMIT_KIB);
    else
        EXPECT_LT(peak_resident_kib, PEAK_LIMIT_KIB);
#endif
}

TEST(BoundedMemory, HugeWhiteSpaceBeforeTheFirstGrade)
{
    RunRequest request;
    request.measure_peak = true;
    request.more_input = repeated(' ', HUGE_INPUT, example_input(" ", "\n"));
    ProgramRun const run = run_grades(request);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(run.output.ends_with(example_class().report));
    expect_bounded(run.peak_resident_kib);
}

TEST(BoundedMemory, HugeEntry)
{
    RunRequest request;
    request.measure_peak = true;
    request.more_input = repeated('1', HUGE_INPUT, "\n" + example_input(" ", "\n"));
    ProgramRun const run = run_grades(request);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.errors, invalid_in_file(1, 0, 1, std::string(40, '1') + "...", too_long_advice()));
    expect_bounded(run.peak_resident_kib);
}

// From a file or a pipe an entry that never ends is reported as soon as it
// is longer than a grade may be, and nothing more of it is read: /dev/zero
// holds one, of NUL bytes. Its peak is not measured: a run that never ended
// would outlive peak_runner, which is all that a test that gives up can
// kill. The pipe below has its peak measured.
TEST(BoundedMemory, EndlessEntryInAFile)
{
    Descriptor const zeros(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(zeros) << "open /dev/zero: " << std::strerror(errno);
    RunRequest request;
    request.standard_input = StandardInput::file;
    request.input_file = zeros.get();
    // Waits for the end of the run, and gives up, saying so, when the
    // program neither writes nor ends for a minute.
    ProgramRun const run = run_grades(request);
    EXPECT_EQ(run.output, prompt(0, 1));
    std::string nuls;
    for (int character = 0; character < 40; ++character)
        nuls += "\\x00";
    EXPECT_EQ(run.errors, invalid_in_file(1, 0, 1, nuls + "...", too_long_advice()));
    EXPECT_EQ(run.exit_status, 1);
}

// A pipe whose writer goes on as long as the program reads, far past the
// limit, and never closes it: the run ends with the message, with the
// writer still writing. A run that read on would block once the writer
// stops, until the test gives up and closes the pipe.
TEST(BoundedMemory, EndlessEntryInAPipe)
{
    constexpr std::size_t WRITER_LIMIT = std::size_t{64} << 20;
    Launch launch;
    launch.measure_peak = true;
    Program program(launch);
    std::size_t written = 0;
    std::string output;
    std::string errors;
    Pump pump;
    pump.feed(
            program.input, "7 8\n9 ",
            [&written](std::string& chunk) {
                if (written >= WRITER_LIMIT)
                    return false;
                chunk.assign(std::size_t{1} << 20, '5');
                written += chunk.size();
                return true;
            },
            true)
        .collect(program.output, output)
        .collect(program.errors, errors)
        .until_ended(program.ended);
    ASSERT_EQ(pump.run(), Pumped::closed)
        << "after " << written << " bytes of an endless entry were written, grades neither wrote nor ended "
        << "for a minute";
    Ending const ending = program.wait();
    EXPECT_LT(written, WRITER_LIMIT) << "grades read on until the writer stopped";
    EXPECT_EQ(output, student_output(0, "7.500000") + prompt(1, 1) + prompt(1, 2));
    EXPECT_EQ(errors, invalid_in_file(2, 1, 2, std::string(40, '5') + "...", too_long_advice()));
    EXPECT_EQ(ending.exit_status, 1);
    expect_bounded(program.peak_resident_kib());
}

// At a terminal in raw mode, where no line length limit applies, the rest of
// a huge line after a typo is dropped as it streams past, up to the carriage
// return that ends it; then the class is typed.
TEST(BoundedMemory, HugeLineDroppedAtATerminal)
{
    Launch launch = at_terminal(raw_terminal_settings());
    launch.measure_peak = true;
    Program program(launch);
    std::string const asked_again =
        on_screen(invalid_at_terminal(0, 1, "x") + dropped_input()) + prompt(0, 1);
    std::string screen;
    Pump line;
    line.feed(program.terminal, "x ", repeated('y', HUGE_LINE, "\r"), true).collect(program.terminal, screen);
    ASSERT_EQ(line.run([&] { return line.fed() && screen.ends_with(asked_again); }), Pumped::done) << screen;

    std::string rest;
    Pump typed;
    typed.feed(program.terminal, example_input(" ", "\n"), {}, true).collect(program.terminal, rest);
    EXPECT_EQ(typed.run(), Pumped::closed) << rest;
    Ending const ending = program.wait();
    EXPECT_EQ(ending.exit_status, 0) << rest;
    // The terminal does not process output: each line break is written as CR LF.
    std::string report = example_class().report;
    report.insert(report.size() - 1, "\r");
    EXPECT_TRUE(rest.ends_with(report)) << rest;
    expect_bounded(program.peak_resident_kib());
}

} // namespace
