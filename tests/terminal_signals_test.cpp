// SPDX-License-Identifier: MIT
// Signals during the wait after a typo, on a pseudo-terminal: Ctrl-C,
// Ctrl-Z and the shell's fg, bg and kill, signals a run was started to
// ignore. However the wait ends, the terminal has its own modes.

#include "terminal_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// However a signal ends the run during the wait, the terminal is left in its
// own modes, and the run ends by that signal.
struct EndingInTheWait {
    std::string name;
    std::string keys; // typed to send the signal, or nothing
    int signal;       // sent by the test where no key sends it
};

void PrintTo(EndingInTheWait const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class EndedInTheWait : public WaitAfterATypo, public testing::WithParamInterface<EndingInTheWait> {};

TEST_P(EndedInTheWait, LeavesTheTerminalInItsOwnModes)
{
    start_with_a_typo(true);
    ASSERT_TRUE(modes_become(true));
    // A key keeps the wait going while the signal comes.
    type("1");
    if (GetParam().keys.empty())
        ::kill(program_->id(), GetParam().signal);
    else
        type(GetParam().keys);
    Ending const ending = program_->wait();
    EXPECT_EQ(ending.signal, GetParam().signal) << "exit status " << ending.exit_status;
    EXPECT_TRUE(has_its_own_modes());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedInTheWait,
                         testing::Values(EndingInTheWait{"ctrl_c", "\x03", SIGINT},
                                         EndingInTheWait{"ctrl_backslash", "\x1c", SIGQUIT},
                                         EndingInTheWait{"sigterm", "", SIGTERM},
                                         EndingInTheWait{"sighup", "", SIGHUP}),
                         [](auto const& info) { return info.param.name; });

// Ctrl-Z during the wait, under a shell with job control: the shell gets the
// terminal back in its own modes; fg brings the wait back, in its modes, as
// often as it is stopped; and once the wait is over, a stop at a prompt
// comes back to the terminal's own modes. Under dash, which leaves the
// terminal's modes to the job (bash puts back those it saw at fg).
TEST_F(WaitAfterATypo, StopsAndGoesOnWithCtrlZ)
{
    Launch launch = at_terminal();
    launch.controlling_terminal = true;
    launch.shell = "dash";
    std::string const stopped_then_fg = "echo \"[stopped $?]\"; read -r answer; fg >/dev/null; ";
    launch.shell_script =
        "set -m; \"$@\"; " + stopped_then_fg + stopped_then_fg + stopped_then_fg + "echo \"[ended $?]\"";
    start_with_a_typo(launch);
    for (int stop = 0; stop < 2; ++stop) {
        ASSERT_TRUE(modes_become(true)) << "stop " << stop;
        type("\x1a");
        screen_until("[stopped 148]");
        EXPECT_TRUE(has_its_own_modes()) << "stop " << stop;
        type("\n");
    }
    ASSERT_TRUE(modes_become(true));
    // Still the wait: a key is dropped, and told.
    type("5\n");
    screen_until(on_screen(DROPPED + prompt(0, 1)));
    Exchanges const rest = example_class_from(0);
    converse({rest.front()});
    type("\x1a");
    screen_until("[stopped 148]");
    // What the shell shows of fg comes before the echo.
    screen_until(rest[1].screen, "\n" + rest[1].keys);
    EXPECT_TRUE(has_its_own_modes());
    converse({rest.begin() + 2, rest.end()});
    screen_until("[ended 0]");
    EXPECT_TRUE(has_its_own_modes());
    EXPECT_EQ(exit_status(), 0);
}

// Ctrl-Z during the wait, then bg: the wait goes on in the background
// without touching the terminal, which has its own modes already, and the
// run stops again when it comes to read; fg brings it back to the terminal,
// and the class typed then ends with the right report.
TEST_F(WaitAfterATypo, GoesOnInTheBackgroundAndBack)
{
    // The shell waits for that second stop before fg. A job that it still
    // takes for running is given the terminal but not continued, and fg
    // then only reports the stop: under load, or under an emulator, the run
    // can stop just after the shell last looked.
    Launch launch = at_terminal();
    launch.controlling_terminal = true;
    launch.shell_script =
        "set -m; \"$@\"; echo \"[stopped $?]\"; bg %1 >/dev/null; wait %1; "
        "echo \"[stopped again $?]\"; read -r answer; fg %1 >/dev/null; echo \"[ended $?]\"";
    start_with_a_typo(launch);
    ASSERT_TRUE(modes_become(true));
    type("\x1a");
    screen_until("[stopped 148]");
    // Written from the background once the wait is over, before the read
    // that stops the run.
    screen_until(prompt(0, 1));
    screen_until("[stopped again " + std::to_string(128 + SIGTTIN) + "]");
    EXPECT_TRUE(has_its_own_modes());
    // For the shell's read; then fg.
    type("\n");
    Exchanges const rest = example_class_from(0);
    screen_until(rest.front().screen, rest.front().keys);
    converse({rest.begin() + 1, rest.end()});
    screen_until("[ended 0]");
    EXPECT_TRUE(has_its_own_modes());
}

// A stop that no handler sees (SIGSTOP), which the shell ends with its own
// modes put back: on SIGCONT the wait takes its modes again, after a Ctrl-Z
// and fg before it too.
TEST_F(WaitAfterATypo, TakesItsModesAgainWhenContinued)
{
    Launch launch = at_terminal();
    launch.controlling_terminal = true;
    launch.shell = "dash";
    std::string const stopped_then_fg = "echo \"[stopped $?]\"; read -r answer; fg >/dev/null; ";
    launch.shell_script = "set -m; \"$@\"; " + stopped_then_fg + stopped_then_fg + "echo \"[ended $?]\"";
    start_with_a_typo(launch);
    ASSERT_TRUE(modes_become(true));
    type("\x1a");
    screen_until("[stopped 148]");
    type("\n");
    ASSERT_TRUE(modes_become(true));
    pid_t const job = ::tcgetpgrp(program_->terminal.get());
    ASSERT_GT(job, 0);
    ASSERT_EQ(::kill(-job, SIGSTOP), 0);
    screen_until("[stopped " + std::to_string(128 + SIGSTOP) + "]");
    ASSERT_EQ(::tcsetattr(program_->terminal.get(), TCSANOW, &original_), 0);
    type("\n");
    ASSERT_TRUE(modes_become(true));
    type("5\n");
    screen_until(on_screen("5\n" + DROPPED + prompt(0, 1)));
}

// Ctrl-Z during the wait, then kill %1 from the shell, which sends SIGTERM
// and SIGCONT to the stopped run: it ends at once, from the background,
// without touching the terminal, which has its own modes already.
TEST_F(WaitAfterATypo, EndsWhenKilledWhileStopped)
{
    Launch launch = at_terminal();
    launch.controlling_terminal = true;
    // The shell sees the stopped run go on, then end; a run stopped again
    // (by SIGTTOU, setting modes from the background) never leaves the
    // shell's list as stopped or running.
    launch.shell_script =
        "export LC_ALL=C; set -m; \"$@\"; echo \"[stopped $?]\"; kill %1; "
        "while case $(jobs %1 2>&1) in *Stopped* | *Running*) ;; *) false ;; esac do sleep 0.01; done; "
        "echo \"[ended]\"";
    start_with_a_typo(launch);
    ASSERT_TRUE(modes_become(true));
    type("\x1a");
    screen_until("[stopped 148]");
    screen_until("[ended]");
    EXPECT_TRUE(has_its_own_modes());
}

// A run started with Ctrl-C ignored, and ended by SIGTERM in the wait: the
// signals after the ignored one still put the terminal's modes back.
TEST_F(WaitAfterATypo, PutsItsModesBackAfterAnIgnoredSignalToo)
{
    Launch launch = at_terminal();
    launch.shell_script = "trap '' INT; exec \"$@\"";
    start_with_a_typo(launch);
    ASSERT_TRUE(modes_become(true));
    type("1");
    ::kill(program_->id(), SIGTERM);
    Ending const ending = program_->wait();
    EXPECT_EQ(ending.signal, SIGTERM) << "exit status " << ending.exit_status;
    EXPECT_TRUE(has_its_own_modes());
}

// A run started with Ctrl-C ignored, as under nohup or a script's trap: the
// wait does not make it count.
TEST_F(WaitAfterATypo, LeavesAnIgnoredSignalIgnored)
{
    Launch launch = at_terminal();
    launch.controlling_terminal = true;
    launch.shell_script = "trap '' INT; \"$@\"; echo \"[ended $?]\"";
    start_with_a_typo(launch);
    ASSERT_TRUE(modes_become(true));
    type("\x03");
    ASSERT_TRUE(modes_become(false));
    screen_until(on_screen(prompt(0, 1)));
    converse(example_class_from(0));
    screen_until("[ended 0]");
    EXPECT_TRUE(has_its_own_modes());
}

// The same at a raw terminal that echoes nothing, where the wait has no
// modes of its own to take and leaves the terminal's alone, ECHOCTL
// included: the signal stays ignored after it too.
TEST_F(WaitAfterATypo, LeavesAnIgnoredSignalIgnoredWhereItKeepsTheModes)
{
    Launch launch = at_terminal(raw_terminal_settings(ECHOCTL, OPOST | ONLCR));
    launch.shell_script = "trap '' INT; exec \"$@\"";
    start(launch);
    original_ = modes();
    expect_screen(prompt(0, 1));
    type("x\r");
    screen_until(typed_number_advice());
    EXPECT_TRUE(has_its_own_modes()) << "in the wait";
    screen_until(prompt(0, 1));
    ::kill(program_->id(), SIGINT);
    type(example_input("\r", "\r"));
    EXPECT_TRUE(rest_of_screen().ends_with(on_screen(example_class().report)))
        << "the run did not end its class";
    EXPECT_EQ(exit_status(), 0);
}

// At a terminal given for reading only, where the terminal goes on echoing
// in the wait, Ctrl-C still ends the run, with the terminal's own modes.
TEST_F(WaitAfterATypo, EndsAtCtrlCWhereTheTerminalEchoes)
{
    Launch launch = at_terminal();
    launch.controlling_terminal = true;
    launch.shell_script = "exec \"$@\" </dev/tty";
    start_with_a_typo(launch);
    ASSERT_TRUE(modes_become(true));
    type("1\x03");
    Ending const ending = program_->wait();
    EXPECT_EQ(ending.signal, SIGINT) << "exit status " << ending.exit_status;
    EXPECT_TRUE(has_its_own_modes());
}

} // namespace
