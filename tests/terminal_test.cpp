// SPDX-License-Identifier: MIT
// The grades program at a keyboard: run on a pseudo-terminal, where the
// terminal echoes what is typed and turns each line break into \r\n, with
// some of its standard streams redirected as a shell would.

#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

std::string on_screen(std::string text)
{
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.replace(at, 1, "\r\n");
    return text;
}

std::string const EXAMPLE_REPORT = "Aprovados=60.000004 , Reprovados=40.000000 \n";
std::string const DROPPED = "O que foi digitado depois foi descartado: continue a partir desta nota.\n";

// Where a standard stream of the program goes, when not to the terminal.
enum class Redirect { none, pipe };

struct TerminalSetup {
    // Terminal settings other than the usual canonical mode with echo.
    std::optional<termios> settings;
    // Standard input from a pipe holding this text, or from a directory.
    std::optional<std::string> piped_input;
    bool input_from_directory = false;
    Redirect output = Redirect::none;
    Redirect errors = Redirect::none;
    bool ignore_broken_pipe = false;
};

// Canonical mode off, so reads return what has been typed at once, and a
// carriage return is left as it is: what Enter sends in raw mode.
termios raw_with_echo()
{
    termios settings{};
    settings.c_iflag = 0;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_cflag = CS8 | CREAD;
    settings.c_lflag = ECHO;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

// The settings a new pseudo-terminal has: canonical mode, echo, ^X for
// control characters, CR read as LF and LF written as CR LF.
termios usual_settings()
{
    int controller = -1;
    int terminal = -1;
    termios settings{};
    if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) == 0) {
        ::tcgetattr(terminal, &settings);
        ::close(controller);
        ::close(terminal);
    }
    return settings;
}

void make_pipe(int ends[2])
{
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0) << std::strerror(errno);
}

class TerminalSession : public testing::Test {
  protected:
    void start(TerminalSetup const& setup = {})
    {
        int input[2] = {-1, -1};
        int output[2] = {-1, -1};
        int errors[2] = {-1, -1};
        if (setup.piped_input) {
            make_pipe(input);
            ASSERT_EQ(::write(input[1], setup.piped_input->data(), setup.piped_input->size()),
                      static_cast<ssize_t>(setup.piped_input->size()));
            ::close(input[1]);
        }
        if (setup.output == Redirect::pipe)
            make_pipe(output);
        if (setup.errors == Redirect::pipe)
            make_pipe(errors);

        termios const* settings = setup.settings ? &*setup.settings : nullptr;
        child_ = ::forkpty(&terminal_, nullptr, settings, nullptr);
        ASSERT_GE(child_, 0) << "forkpty: " << std::strerror(errno);
        if (child_ == 0) {
            std::signal(SIGPIPE, setup.ignore_broken_pipe ? SIG_IGN : SIG_DFL);
            if (setup.piped_input)
                ::dup2(input[0], STDIN_FILENO);
            if (setup.input_from_directory)
                ::dup2(::open("/", O_RDONLY | O_DIRECTORY), STDIN_FILENO);
            if (setup.output == Redirect::pipe)
                ::dup2(output[1], STDOUT_FILENO);
            if (setup.errors == Redirect::pipe)
                ::dup2(errors[1], STDERR_FILENO);
            exec_under_test({grades_executable()});
        }
        for (int descriptor : {input[0], output[1], errors[1]})
            if (descriptor >= 0)
                ::close(descriptor);
        output_ = output[0];
        errors_ = errors[0];
    }

    void TearDown() override
    {
        if (child_ > 0 && exit_status_ == -2) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        for (int descriptor : {terminal_, output_, errors_})
            if (descriptor >= 0)
                ::close(descriptor);
    }

    // Reads the screen until `expected` has come, as it is, with no line
    // break translated; fails if anything else shows up, or if nothing more
    // comes within a generous while.
    void expect_screen_bytes(std::string const& wanted)
    {
        if (HasFailure())
            return; // one mismatch is enough; the rest would only repeat it
        while (unread_.size() < wanted.size()) {
            pollfd ready{terminal_, POLLIN, 0};
            ASSERT_GT(::poll(&ready, 1, 30'000), 0) << "waiting for: " << wanted << "\nseen: " << unread_;
            char buffer[4096];
            ssize_t const count = ::read(terminal_, buffer, sizeof buffer);
            ASSERT_GT(count, 0) << "the terminal closed; seen: " << unread_;
            unread_.append(buffer, static_cast<std::size_t>(count));
        }
        EXPECT_EQ(unread_.substr(0, wanted.size()), wanted);
        unread_.erase(0, wanted.size());
    }

    // The same, with each \n as the terminal shows it.
    void expect_screen(std::string const& expected) { expect_screen_bytes(on_screen(expected)); }

    // Reads the screen until `wanted` has come, whatever comes before it,
    // which is returned; fails if it does not come within a generous while.
    std::string screen_until(std::string const& wanted)
    {
        std::size_t found = std::string::npos;
        while (!HasFailure() && (found = unread_.find(wanted)) == std::string::npos) {
            pollfd ready{terminal_, POLLIN, 0};
            if (::poll(&ready, 1, 30'000) <= 0) {
                ADD_FAILURE() << "waiting for: " << wanted << "\nseen: " << unread_;
                break;
            }
            char buffer[4096];
            ssize_t const count = ::read(terminal_, buffer, sizeof buffer);
            if (count <= 0) {
                ADD_FAILURE() << "the terminal closed; seen: " << unread_;
                break;
            }
            unread_.append(buffer, static_cast<std::size_t>(count));
        }
        if (found == std::string::npos)
            return {};
        std::string before = unread_.substr(0, found);
        unread_.erase(0, found + wanted.size());
        return before;
    }

    // Waits until the program is blocked in poll(2), waiting for input
    // without using the processor; fails if it never is. Where the kernel
    // does not tell what a process waits in, only that it sleeps is checked.
    void expect_waiting_without_spinning()
    {
        std::string const process = "/proc/" + std::to_string(child_);
        for (int look = 0; look < 3000; ++look) {
            std::string const waiting_in = read_file(process + "/wchan");
            std::string const stat = read_file(process + "/stat");
            std::size_t const state = stat.rfind(") ");
            bool const sleeping = state != std::string::npos && stat.compare(state + 2, 1, "S") == 0;
            if (sleeping &&
                (waiting_in.starts_with("poll_schedule") || waiting_in == "0" || waiting_in.empty()))
                return;
            pollfd none{-1, 0, 0};
            ::poll(&none, 1, 10);
        }
        ADD_FAILURE() << "the program never waited in poll(2)";
    }

    static std::string read_file(std::string const& path)
    {
        int const file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0)
            return {};
        std::string text = drain(file);
        ::close(file);
        return text;
    }

    void type(std::string const& keys)
    {
        if (HasFailure())
            return;
        ASSERT_EQ(::write(terminal_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // What comes on a redirected stream: at least `wanted` bytes, or by
    // default everything, once the program has closed it.
    static std::string drain(int descriptor, std::size_t wanted = std::string::npos)
    {
        std::string text;
        char buffer[4096];
        for (ssize_t count; text.size() < wanted && (count = ::read(descriptor, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(count));
        return text;
    }

    // The screen to the end of the run; the program's exit status, or -1
    // when a signal ended it.
    std::string rest_of_screen()
    {
        std::string screen = unread_;
        unread_.clear();
        char buffer[4096];
        for (;;) {
            pollfd ready{terminal_, POLLIN, 0};
            if (::poll(&ready, 1, 30'000) <= 0) {
                ADD_FAILURE() << "the program neither wrote nor ended; seen: " << screen;
                return screen;
            }
            ssize_t const count = ::read(terminal_, buffer, sizeof buffer);
            if (count <= 0)
                return screen; // the read fails with EIO once the program has gone
            screen.append(buffer, static_cast<std::size_t>(count));
        }
    }

    int exit_status()
    {
        if (HasFailure())
            ::kill(child_, SIGKILL); // it may be waiting for what the test never typed
        int status = 0;
        EXPECT_EQ(::waitpid(child_, &status, 0), child_);
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exit_status_;
    }

    // Types one student's grades, each at its prompt.
    void enter_student(int student, std::string const& p1, std::string const& p2, std::string const& average)
    {
        expect_screen(prompt(student, 1));
        type(p1 + "\n");
        expect_screen(p1 + "\n" + prompt(student, 2));
        type(p2 + "\n");
        expect_screen(p2 + "\nMedia= " + average + " \n\n");
    }

    // Students from `first` on, typed as in the example class.
    void enter_example_class_from(int first)
    {
        static char const* const grades[10][3] = {{"7", "8", "7.500000"},   {"5", "6", "5.500000"},
                                                  {"6", "6", "6.000000"},   {"9.5", "8.5", "9.000000"},
                                                  {"4", "7", "5.500000"},   {"6", "5.999999", "6.000000"},
                                                  {"10", "9", "9.500000"},  {"3.5", "5", "4.250000"},
                                                  {"8", "7.5", "7.750000"}, {"6.5", "6", "6.250000"}};
        for (int student = first; student < 10; ++student) {
            auto const& row = grades[student];
            enter_student(student, row[0], row[1], row[2]);
        }
    }

    int terminal_ = -1;
    int output_ = -1;
    int errors_ = -1;
    pid_t child_ = -1;
    int exit_status_ = -2;
    std::string unread_;
};

TEST_F(TerminalSession, ShowsThePromptBeforeAnyInput)
{
    start();
    expect_screen(prompt(0, 1));
}

// A decimal comma, the most common typo, is corrected in the message.
TEST_F(TerminalSession, AsksAgainAfterATypoAndCompletesTheRun)
{
    start();
    expect_screen(prompt(0, 1));
    type("7,5 8\n");
    expect_screen("7,5 8\nNota invalida para o aluno 0 (p1): \"7,5\". Use ponto decimal: 7.5.\n" +
                  prompt(0, 1));
    type("7\n");
    expect_screen("7\n" + prompt(0, 2));
    type("8\n");
    expect_screen("8\nMedia= 7.500000 \n\n");
    enter_example_class_from(1);
    expect_screen(EXAMPLE_REPORT);
    EXPECT_EQ(exit_status(), 0);
}

// Both grades on one line: the second prompt still shows, answered at once.
TEST_F(TerminalSession, TakesTwoGradesFromOneLine)
{
    start();
    expect_screen(prompt(0, 1));
    type("7 8\n");
    expect_screen("7 8\n" + prompt(0, 2) + "Media= 7.500000 \n\n" + prompt(1, 1));
}

// A typo after a grade on the same line: the message comes on a line of its
// own, under the prompt it answers, and the rest of the line goes with it.
TEST_F(TerminalSession, ShowsALaterTypoUnderItsPrompt)
{
    start();
    expect_screen(prompt(0, 1));
    type("7 x 9\n");
    expect_screen("7 x 9\n" + prompt(0, 2) +
                  "\nNota invalida para o aluno 0 (p2): \"x\". Digite um numero, como 7 ou 7.5.\n" +
                  prompt(0, 2));
    type("8\n");
    expect_screen("8\nMedia= 7.500000 \n\n" + prompt(1, 1));
}

// A class pasted one grade to a line, with a typo in it: the lines pasted
// after the typo are dropped, since each would answer the wrong prompt, and
// the teacher types on from the grade that was refused.
TEST_F(TerminalSession, DropsWhatWasPastedAfterATypo)
{
    start();
    expect_screen(prompt(0, 1));
    std::string const pasted = "7\n8\n5,5\n6\n6\n6\n9.5\n8.5\n4\n7\n";
    type(pasted);
    // The echo of the whole paste comes before the prompts that its lines answer.
    expect_screen(pasted + prompt(0, 2) + "Media= 7.500000 \n\n" + prompt(1, 1) +
                  "\nNota invalida para o aluno 1 (p1): \"5,5\". Use ponto decimal: 5.5.\n" + DROPPED);
    enter_example_class_from(1);
    expect_screen(EXAMPLE_REPORT);
    EXPECT_EQ(exit_status(), 0);
}

// In raw mode Enter sends a carriage return, and that ends the line. Its
// echo leaves the cursor at the start of the line typed on, so what comes
// next starts on the line below rather than over it.
TEST_F(TerminalSession, EndsALineAtACarriageReturnInRawMode)
{
    TerminalSetup setup;
    setup.settings = raw_with_echo();
    start(setup);
    expect_screen_bytes(prompt(0, 1));
    type("x\r");
    expect_screen_bytes(
        "x\r\r\nNota invalida para o aluno 0 (p1): \"x\". Digite um numero, como 7 ou 7.5.\r\n" +
        prompt(0, 1));
    type("\r");
    expect_screen_bytes("\r\r\n" + prompt(0, 1));
    type("7\r");
    expect_screen_bytes("7\r\r\n" + prompt(0, 2));
    type("8\r");
    expect_screen_bytes("8\r\r\nMedia= 7.500000 \r\n\r\n" + prompt(1, 1));
}

// Enter alone, or after nothing but blanks, brings the same prompt back.
TEST_F(TerminalSession, AsksAgainAfterAnEmptyLine)
{
    start();
    expect_screen(prompt(0, 1));
    type("\n");
    expect_screen("\n" + prompt(0, 1));
    type(" \t \n");
    expect_screen(" \t \n" + prompt(0, 1));
    type("7\n");
    expect_screen("7\n" + prompt(0, 2));
    type("\n");
    expect_screen("\n" + prompt(0, 2));
    type("8\n");
    expect_screen("8\nMedia= 7.500000 \n\n" + prompt(1, 1));
}

TEST_F(TerminalSession, EndOfInputAtAPromptEndsTheRunOnALineOfItsOwn)
{
    start();
    enter_student(0, "7", "8", "7.500000");
    expect_screen(prompt(1, 1));
    type("\x04");
    expect_screen("\nEntrada terminou antes da nota do aluno 1 (p1).\n");
    EXPECT_EQ(exit_status(), 1);
}

// Grades from a file or a pipe, shown on the terminal: nothing is echoed, so
// each message has to leave the prompt's line first.
struct PipedInputCase {
    std::string name;
    std::optional<std::string> input; // none: standard input is a directory
    std::string screen;
};

void PrintTo(PipedInputCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class PipedInputOnTheScreen : public TerminalSession, public testing::WithParamInterface<PipedInputCase> {};

TEST_P(PipedInputOnTheScreen, PutsEachMessageOnALineOfItsOwn)
{
    PipedInputCase const& expected = GetParam();
    TerminalSetup setup;
    setup.piped_input = expected.input;
    setup.input_from_directory = !expected.input;
    start(setup);
    EXPECT_EQ(rest_of_screen(), on_screen(expected.screen));
    EXPECT_EQ(exit_status(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, PipedInputOnTheScreen,
    testing::Values(
        PipedInputCase{
            "invalid_entry", "7\nx\n",
            prompt(0, 1) + prompt(0, 2) +
                "\nNota invalida na linha 2 para o aluno 0 (p2): \"x\". Use um numero, como 7 ou 7.5.\n"
                "Entrada terminou antes da nota do aluno 1 (p1).\n"},
        PipedInputCase{"end_of_input", "7\n",
                       prompt(0, 1) + prompt(0, 2) + "\nEntrada terminou antes da nota do aluno 0 (p2).\n"},
        PipedInputCase{"read_failure", std::nullopt,
                       prompt(0, 1) + "\nErro ao ler a entrada: e um diretorio\n"}),
    [](auto const& info) { return info.param.name; });

// Typed at the terminal with the results going to a file: the screen shows
// only the echo, which already ended its line.
TEST_F(TerminalSession, AddsNoEmptyLineWhenOutputGoesElsewhere)
{
    TerminalSetup setup;
    setup.output = Redirect::pipe;
    start(setup);
    type("x\n");
    expect_screen("x\nNota invalida para o aluno 0 (p1): \"x\". Digite um numero, como 7 ou 7.5.\n");
    // The prompt asked again is written once what was typed ahead is
    // dropped; only then is Ctrl-D sure to be read.
    std::string const prompts = prompt(0, 1) + prompt(0, 1);
    EXPECT_EQ(drain(output_, prompts.size()), prompts);
    type("\x04");
    expect_screen("Entrada terminou antes da nota do aluno 0 (p1).\n");
    EXPECT_EQ(exit_status(), 1);
    EXPECT_EQ(drain(output_), "");
}

// Errors redirected: their bytes are exactly the message, whatever the
// screen shows.
TEST_F(TerminalSession, WritesPlainMessagesWhenErrorsGoElsewhere)
{
    TerminalSetup setup;
    setup.errors = Redirect::pipe;
    start(setup);
    expect_screen(prompt(0, 1));
    type("7 x 9\n");
    expect_screen("7 x 9\n" + prompt(0, 2) + prompt(0, 2));
    type("\x04");
    EXPECT_EQ(exit_status(), 1);
    EXPECT_EQ(drain(errors_), "Nota invalida para o aluno 0 (p2): \"x\". Digite um numero, como 7 ou 7.5.\n"
                              "Entrada terminou antes da nota do aluno 0 (p2).\n");
}

// The reader of the output goes away with SIGPIPE ignored, and a burst of
// typos is waiting at a raw terminal: the run ends at the first failed
// write, with one message, instead of asking again into a dead pipe.
TEST_F(TerminalSession, EndsAtTheFirstFailedWrite)
{
    TerminalSetup setup;
    setup.settings = raw_with_echo();
    setup.output = Redirect::pipe;
    setup.ignore_broken_pipe = true;
    start(setup);
    std::string const first_prompt = prompt(0, 1);
    std::string received(first_prompt.size(), '\0');
    ASSERT_EQ(::read(output_, received.data(), received.size()), static_cast<ssize_t>(received.size()));
    EXPECT_EQ(received, first_prompt);
    ::close(output_);
    output_ = -1;
    std::string burst;
    for (int line = 0; line < 400; ++line)
        burst += "x\n";
    type(burst);
    std::string const screen = rest_of_screen();
    EXPECT_EQ(exit_status(), 1);
    std::string const failure = "Erro ao escrever a saida: o programa que lia a saida terminou\r\n";
    std::size_t const first = screen.find(failure);
    ASSERT_NE(first, std::string::npos) << screen;
    EXPECT_EQ(screen.find(failure, first + 1), std::string::npos) << screen;
    EXPECT_TRUE(screen.ends_with(failure)) << screen;
}

// The example class pasted one grade to a line, with a typo at student 0
// p2: {p1, p2, ...}.
std::string const PASTED_WITH_A_TYPO =
    "7\nx\n5\n6\n6\n6\n9.5\n8.5\n4\n7\n6\n5.999999\n10\n9\n3.5\n5\n8\n7.5\n6.5\n6\n";

// A paste that reaches the program in pieces some milliseconds apart, as
// over ssh or from a terminal that writes a paste in chunks: the pieces
// that arrive after the typo has been seen are dropped too, and the teacher
// types on from the grade that was refused.
class PasteInPieces : public TerminalSession, public testing::WithParamInterface<int> {};

TEST_P(PasteInPieces, NeverPutsAGradeOnTheWrongStudent)
{
    start();
    expect_screen(prompt(0, 1));
    type(PASTED_WITH_A_TYPO.substr(0, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
    type(PASTED_WITH_A_TYPO.substr(10));
    screen_until(on_screen("Nota invalida para o aluno 0 (p2): \"x\". Digite um numero, como 7 ou 7.5.\n"));
    std::string const dropped = screen_until(on_screen(DROPPED));
    EXPECT_EQ(dropped.find("Aluno"), std::string::npos) << "a prompt came before the note: " << dropped;
    expect_screen(prompt(0, 2));
    type("8\n");
    expect_screen("8\nMedia= 7.500000 \n\n");
    enter_example_class_from(1);
    expect_screen(EXAMPLE_REPORT);
    EXPECT_EQ(exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Gaps, PasteInPieces, testing::Values(1, 5, 20, 100, 250),
                         [](auto const& info) { return std::to_string(info.param) + "_ms_apart"; });

// One write of some 16 KB: the terminal's queue fills, is emptied, and the
// writer goes on; none of it answers a prompt.
TEST_F(TerminalSession, DropsALongPasteWrittenAtOnce)
{
    start();
    expect_screen(prompt(0, 1));
    std::string paste = "7\nx\n";
    while (paste.size() < 16'000)
        paste += "5\n6\n";
    std::thread writer([this, &paste] {
        for (std::size_t written = 0; written < paste.size();) {
            ssize_t const count = ::write(terminal_, paste.data() + written, paste.size() - written);
            if (count <= 0)
                return;
            written += static_cast<std::size_t>(count);
        }
    });
    screen_until(on_screen(DROPPED));
    writer.join();
    expect_screen(prompt(0, 2));
    type("8\n");
    expect_screen("8\nMedia= 7.500000 \n\n");
    enter_example_class_from(1);
    expect_screen(EXAMPLE_REPORT);
    EXPECT_EQ(exit_status(), 0);
}

// Where the cursor stands after the terminal echoes Enter depends on its
// modes; every message starts at the beginning of a line, with no empty line
// above it, in each of them.
struct EchoModeCase {
    std::string name;
    tcflag_t local_on = 0;
    tcflag_t local_off = 0;
    tcflag_t input_off = 0;
    std::string keys;
    std::string screen;   // everything after the first prompt, as the terminal shows it
    int exit_status = -2; // -2: the run goes on
};

void PrintTo(EchoModeCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class EchoMode : public TerminalSession, public testing::WithParamInterface<EchoModeCase> {};

TEST_P(EchoMode, PutsMessagesAtTheStartOfALine)
{
    EchoModeCase const& mode = GetParam();
    TerminalSetup setup;
    setup.settings = usual_settings();
    setup.settings->c_lflag = (setup.settings->c_lflag | mode.local_on) & ~mode.local_off;
    setup.settings->c_iflag &= ~mode.input_off;
    start(setup);
    expect_screen_bytes(prompt(0, 1));
    type(mode.keys);
    expect_screen_bytes(mode.screen);
    if (mode.exit_status != -2) {
        EXPECT_EQ(exit_status(), mode.exit_status);
    }
}

std::string const TYPO_X = "Nota invalida para o aluno 0 (p1): \"x\". Digite um numero, como 7 ou 7.5.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Modes, EchoMode,
    testing::Values(
        EchoModeCase{"canonical", 0, 0, 0, "x\r", "x\r\n" + TYPO_X + prompt(0, 1)},
        // -icanon: a line feed echoes as ^J on the prompt's line.
        EchoModeCase{"raw_with_carets", 0, ICANON, 0, "x\n", "x^J\r\n" + TYPO_X + prompt(0, 1)},
        EchoModeCase{"raw_with_carets_and_carriage_returns", 0, ICANON, ICRNL, "x\r",
                     "x^M\r\n" + TYPO_X + prompt(0, 1)},
        EchoModeCase{"raw_without_carets", 0, ICANON | ECHOCTL, 0, "x\r", "x\r\n" + TYPO_X + prompt(0, 1)},
        // -echo echonl: only Enter is echoed, and it ends the prompt's line.
        EchoModeCase{"only_enter_echoed", ECHONL, ECHO, 0, "x\r", "\r\n" + TYPO_X + prompt(0, 1)},
        EchoModeCase{"nothing_echoed", 0, ECHO | ECHONL, 0, "x\r", "\r\n" + TYPO_X + prompt(0, 1)},
        // After each, the grade asked again comes on a line of its own too.
        EchoModeCase{"raw_with_carets_then_a_grade", 0, ICANON, 0, "7\n", "7^J\r\n" + prompt(0, 2)},
        EchoModeCase{"raw_ctrl_d_shown_as_a_caret", 0, ICANON, 0, "\x04",
                     "^D\r\nEntrada terminou antes da nota do aluno 0 (p1).\r\n", 1},
        // Typed at once, the whole echo comes before the prompt.
        EchoModeCase{"raw_ctrl_d_typed_ahead", 0, ICANON, 0, "7\n\x04",
                     "7^J^D\r\n" + prompt(0, 2) + "\r\nEntrada terminou antes da nota do aluno 0 (p2).\r\n",
                     1}),
    [](auto const& info) { return info.param.name; });

// In raw mode Ctrl-D is the byte 0x04: at the start of a line it ends the
// input, as Ctrl-D does at a canonical terminal; anywhere else it is typed.
TEST_F(TerminalSession, RawCtrlDAtTheStartOfALineEndsTheInput)
{
    TerminalSetup setup;
    setup.settings = raw_with_echo();
    start(setup);
    expect_screen_bytes(prompt(0, 1));
    type("7 \x04\r");
    expect_screen_bytes(
        "7 \x04\r\r\n" + prompt(0, 2) +
        "\r\nNota invalida para o aluno 0 (p2): \"\\x04\". Digite um numero, como 7 ou 7.5.\r\n" +
        prompt(0, 2));
    type("\x04");
    expect_screen_bytes("\x04\r\nEntrada terminou antes da nota do aluno 0 (p2).\r\n");
    EXPECT_EQ(exit_status(), 1);
}

// Ctrl-D after some characters at a canonical terminal hands them over
// without a line end: that ends the entry, and the next prompt follows.
TEST_F(TerminalSession, CtrlDInTheMiddleOfALineEndsTheEntry)
{
    start();
    expect_screen(prompt(0, 1));
    type("7\x04");
    expect_screen_bytes("7\r\n" + prompt(0, 2));
    type("5\n");
    expect_screen("5\nMedia= 6.000000 \n\n" + prompt(1, 1));
    type("\n");
    expect_screen("\n" + prompt(1, 1));
}

// A terminal in raw mode with MIN=0 returns from a read at once, or after
// TIME tenths of a second, when nothing has been typed: that is no end of
// input, and the program waits, asleep, for the grades.
class ReadsThatReturnEarly : public TerminalSession, public testing::WithParamInterface<int> {};

TEST_P(ReadsThatReturnEarly, AreWaitedOn)
{
    TerminalSetup setup;
    setup.settings = usual_settings();
    setup.settings->c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    setup.settings->c_cc[VMIN] = 0;
    setup.settings->c_cc[VTIME] = static_cast<cc_t>(GetParam());
    start(setup);
    expect_screen(prompt(0, 1));
    expect_waiting_without_spinning();
    type("7\r8\r5\r6\r6\r6\r9.5\r8.5\r4\r7\r6\r5.999999\r10\r9\r3.5\r5\r8\r7.5\r6.5\r6\r");
    std::string const expected = on_screen(prompt(0, 2) + "Media= 7.500000 \n\n" + prompt(1, 1));
    std::string const screen = rest_of_screen();
    EXPECT_EQ(screen.substr(0, expected.size()), expected);
    EXPECT_TRUE(screen.ends_with(on_screen(EXAMPLE_REPORT))) << screen;
    EXPECT_EQ(exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(MinZero, ReadsThatReturnEarly, testing::Values(0, 5),
                         [](auto const& info) { return "time_" + std::to_string(info.param); });

} // namespace
