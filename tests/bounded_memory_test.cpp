// SPDX-License-Identifier: MIT
// Memory stays bounded whatever the input: huge runs of white space, a huge
// entry, or a huge line to drop at a terminal all pass through a fixed buffer.
// The peak is the program's own, as peak_runner reports it.

#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr std::size_t HUGE_INPUT = std::size_t{256} << 20;
constexpr long PEAK_LIMIT_KIB = 4096;

std::string const EXAMPLE_CLASS_INPUT = "7 8 5 6 6 6 9.5 8.5 4 7 6 5.999999 10 9 3.5 5 8 7.5 6.5 6\n";
std::string const EXAMPLE_REPORT = "Aprovados=60.000004 , Reprovados=40.000000 \n";

// Feeds `count` copies of `byte` in 1 MiB chunks, then `tail`.
std::function<bool(std::string&)> repeated(char byte, std::size_t count, std::string tail)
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
        int report[2] = {-1, -1};
        if (::pipe(report) != 0)
            return 0L;
        pid_t const child = ::fork();
        if (child == 0) {
            ::dup2(report[1], 3);
            exec_under_test(measured_command(FLOOR_PROGRAM));
        }
        ::close(report[1]);
        long const peak = read_peak_report(report[0]);
        ::waitpid(child, nullptr, 0);
        return peak;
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
    request.more_input = repeated(' ', HUGE_INPUT, EXAMPLE_CLASS_INPUT);
    ProgramRun const run = run_grades(request);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(run.output.ends_with(EXAMPLE_REPORT));
    expect_bounded(run.peak_resident_kib);
}

TEST(BoundedMemory, HugeEntry)
{
    RunRequest request;
    request.measure_peak = true;
    request.more_input = repeated('1', HUGE_INPUT, "\n" + EXAMPLE_CLASS_INPUT);
    ProgramRun const run = run_grades(request);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.errors, "Nota invalida na linha 1 para o aluno 0 (p1): \"" + std::string(40, '1') +
                              "...\". Use um numero, como 7 ou 7.5.\n");
    expect_bounded(run.peak_resident_kib);
}

// Writes everything that `more` gives to the terminal while draining what the
// program shows, until `more` runs dry and the screen ends with `until` (or,
// with `until` empty, until the program has gone). Returns the screen.
std::string feed_terminal(int terminal, std::function<bool(std::string&)> more, std::string const& until)
{
    std::string pending;
    std::size_t written = 0;
    bool writing = true;
    std::string screen;
    char buffer[65536];
    for (;;) {
        if (writing && written == pending.size()) {
            pending.clear();
            written = 0;
            writing = more(pending) || !pending.empty();
        }
        if (!writing && !until.empty() && screen.ends_with(until))
            return screen;
        pollfd ready{terminal, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (::poll(&ready, 1, 120'000) <= 0) {
            ADD_FAILURE() << "grades stopped answering";
            return screen;
        }
        if ((ready.revents & POLLIN) != 0) {
            ssize_t const count = ::read(terminal, buffer, sizeof buffer);
            if (count <= 0)
                return screen; // the program has ended and closed the terminal
            screen.append(buffer, static_cast<std::size_t>(count));
        } else if ((ready.revents & POLLOUT) != 0) {
            ssize_t const count = ::write(terminal, pending.data() + written, pending.size() - written);
            if (count <= 0) {
                ADD_FAILURE() << std::strerror(errno);
                return screen;
            }
            written += static_cast<std::size_t>(count);
        } else {
            return screen;
        }
    }
}

// At a terminal in raw mode, where no line length limit applies, the rest of
// a huge line after a typo is dropped as it streams past, up to the carriage
// return that ends it; then the class is typed.
TEST(BoundedMemory, HugeLineDroppedAtATerminal)
{
    termios raw{};
    raw.c_iflag = 0;
    raw.c_oflag = 0;
    raw.c_cflag = CS8 | CREAD;
    raw.c_lflag = 0;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    int report[2] = {-1, -1};
    ASSERT_EQ(::pipe(report), 0);
    int terminal = -1;
    pid_t const child = ::forkpty(&terminal, nullptr, &raw, nullptr);
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        ::dup2(report[1], 3);
        exec_under_test(measured_command(grades_executable()));
    }
    ::close(report[1]);

    std::string const asked_again = "Nota invalida para o aluno 0 (p1): \"x\". Digite um numero, como 7 ou "
                                    "7.5.\nAluno 0 Informe a nota p1:";
    std::function<bool(std::string&)> line = repeated('y', HUGE_INPUT, "\r");
    std::string const start = "x ";
    ASSERT_EQ(::write(terminal, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    std::string const screen = feed_terminal(terminal, line, asked_again);
    EXPECT_TRUE(screen.ends_with(asked_again)) << screen;
    std::string const rest = feed_terminal(terminal, repeated(' ', 0, EXAMPLE_CLASS_INPUT), "");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(terminal);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << rest;
    EXPECT_TRUE(rest.ends_with(EXAMPLE_REPORT)) << rest;
    expect_bounded(read_peak_report(report[0]));
}

} // namespace
