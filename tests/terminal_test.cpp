// The grades program at a keyboard: run on a pseudo-terminal, where the
// terminal echoes what is typed and turns each line break into \r\n.

#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string on_screen(std::string text)
{
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.replace(at, 1, "\r\n");
    return text;
}

class TerminalSession : public testing::Test {
  protected:
    void SetUp() override
    {
        child_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
        ASSERT_GE(child_, 0) << "forkpty: " << std::strerror(errno);
        if (child_ == 0) {
            ::execl(grades_executable(), grades_executable(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    void TearDown() override
    {
        if (child_ > 0 && exit_status_ == -2) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (terminal_ >= 0)
            ::close(terminal_);
    }

    // Reads the screen until `expected` has come; fails if anything else
    // shows up, or if nothing more comes within a generous while.
    void expect_screen(std::string const& expected)
    {
        std::string const wanted = on_screen(expected);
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

    void type(std::string const& keys)
    {
        ASSERT_EQ(::write(terminal_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    int exit_status()
    {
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

    int terminal_ = -1;
    pid_t child_ = -1;
    int exit_status_ = -2;
    std::string unread_;
};

TEST_F(TerminalSession, ShowsThePromptBeforeAnyInput)
{
    expect_screen(prompt(0, 1));
}

TEST_F(TerminalSession, AsksAgainAfterATypoAndCompletesTheRun)
{
    expect_screen(prompt(0, 1));
    type("7,5 8\n");
    expect_screen("7,5 8\n" +
                  std::string("Nota invalida para o aluno 0 (p1): \"7,5\". Digite um numero, como 7 ou "
                              "7.5.\n") +
                  prompt(0, 1));
    type("7\n");
    expect_screen("7\n" + prompt(0, 2));
    type("8\n");
    expect_screen("8\nMedia= 7.500000 \n\n");
    for (int student = 1; student < 10; ++student)
        enter_student(student, student < 7 ? "6" : "2", "7", student < 7 ? "6.500000" : "4.500000");
    expect_screen("Aprovados=70.000000 , Reprovados=30.000002 \n");
    EXPECT_EQ(exit_status(), 0);
}

// Both grades on one line: the second prompt still shows, answered at once.
TEST_F(TerminalSession, TakesTwoGradesFromOneLine)
{
    expect_screen(prompt(0, 1));
    type("7 8\n");
    expect_screen("7 8\n" + prompt(0, 2) + "Media= 7.500000 \n\n" + prompt(1, 1));
}

// A typo after a grade on the same line: the message comes on a line of its
// own, under the prompt it answers.
TEST_F(TerminalSession, ShowsALaterTypoUnderItsPrompt)
{
    expect_screen(prompt(0, 1));
    type("7 x 9\n");
    expect_screen("7 x 9\n" + prompt(0, 2) +
                  "\nNota invalida para o aluno 0 (p2): \"x\". Digite um numero, como 7 ou 7.5.\n" +
                  prompt(0, 2));
    type("8\n");
    expect_screen("8\nMedia= 7.500000 \n\n" + prompt(1, 1));
}

TEST_F(TerminalSession, EndOfInputAtAPromptEndsTheRunOnALineOfItsOwn)
{
    enter_student(0, "7", "8", "7.500000");
    expect_screen(prompt(1, 1));
    type("\x04");
    expect_screen("\nEntrada terminou antes da nota do aluno 1 (p1).\n");
    EXPECT_EQ(exit_status(), 1);
}

} // namespace
