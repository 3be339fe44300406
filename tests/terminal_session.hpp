// SPDX-License-Identifier: MIT
// What the tests of grades at a keyboard share: a run on a pseudo-terminal,
// where the terminal echoes what is typed and turns each line break into
// \r\n, the keys typed there and the screen read back; and a run stopped at
// the wait after a typo, with the terminal's modes to look at.
#pragma once

#include "example_class.hpp"
#include "message_texts.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

inline std::string const DROPPED = dropped_input();

// Keys typed, and the bytes that the screen shows next.
struct Exchange {
    std::string keys;
    std::string screen;
};
using Exchanges = std::vector<Exchange>;

// At a terminal that shows each \n as \r\n.
inline Exchange typed(std::string keys, std::string const& screen)
{
    return {std::move(keys), on_screen(screen)};
}

inline Exchanges operator+(Exchanges first, Exchanges const& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The example class typed on from grade `place` (0 to 19), each grade at
// its prompt, to the report: what a teacher types after a refused grade.
inline Exchanges example_class_from(std::size_t place)
{
    ExampleClass const& example = example_class();
    Exchanges exchanges;
    for (; place < example.grades.size(); ++place) {
        std::string const& grade = example.grades[place];
        int const student = static_cast<int>(place / 2);
        std::string next = prompt(student, 2);
        if (place % 2 == 1)
            next = "Media= " + example.averages[place / 2] + " \n\n" +
                   (student < 9 ? prompt(student + 1, 1) : example.report);
        exchanges.push_back(typed(grade + "\n", grade + "\n" + next));
    }
    return exchanges;
}

// The first `count` grades of the example class pasted one to a line, with
// the one at `place` mistyped as `typo`.
inline std::string pasted_with_a_typo(std::size_t count, std::size_t place, std::string const& typo)
{
    std::vector<std::string> grades = example_grades_with(place, typo);
    grades.resize(count);
    return grades_input(grades);
}

// A run at the terminal from its first prompt: the keys typed, one
// exchange at a time, each once the screen has shown what the last brought.
struct Conversation {
    std::string name;
    std::optional<termios> settings; // none: a new terminal's
    Exchanges exchanges;
    int exit_status = -2; // -2: the run goes on
};

inline void PrintTo(Conversation const& conversation, std::ostream* out)
{
    *out << conversation.name;
}

class TerminalSession : public testing::Test {
  protected:
    // Starts a run, in place of any before it.
    void start(Launch const& launch = at_terminal())
    {
        program_.reset();
        unread_.clear();
        program_.emplace(launch);
    }

    // Reads what comes on `stream` into `into`, typing `keys` meanwhile,
    // until `done` holds; fails if the stream closes or stays silent first.
    bool read_until(Descriptor& stream, std::string& into, std::function<bool()> const& done,
                    std::string const& awaited, std::string const& keys = "")
    {
        Pump pump;
        if (!keys.empty())
            pump.feed(program_->terminal, keys, {}, true);
        Pumped const end = pump.collect(stream, into).run([&] { return pump.fed() && done(); });
        if (end != Pumped::done)
            ADD_FAILURE() << (end == Pumped::closed ? "closed" : "silent")
                          << " while waiting for: " << awaited << "\nseen: " << into;
        return end == Pumped::done;
    }

    // Reads the screen until `wanted` has come, as it is, with no line
    // break translated; fails as soon as anything else shows up, or if
    // nothing more comes.
    void expect_screen_bytes(std::string const& wanted)
    {
        if (HasFailure())
            return; // one mismatch is enough; the rest would only repeat it
        auto const settled = [&] {
            std::size_t const compared = std::min(unread_.size(), wanted.size());
            return compared == wanted.size() || unread_.compare(0, compared, wanted, 0, compared) != 0;
        };
        if (!read_until(program_->terminal, unread_, settled, wanted))
            return;
        EXPECT_EQ(unread_.substr(0, wanted.size()), wanted);
        unread_.erase(0, wanted.size());
    }

    // The same, with each \n as the terminal shows it.
    void expect_screen(std::string const& expected) { expect_screen_bytes(on_screen(expected)); }

    // Reads the screen, typing `keys` meanwhile, until `wanted` has come,
    // whatever comes before it, which is returned; fails if it does not come.
    std::string screen_until(std::string const& wanted, std::string const& keys = "")
    {
        std::size_t found = std::string::npos;
        if (HasFailure() ||
            !read_until(
                program_->terminal, unread_,
                [&] { return (found = unread_.find(wanted)) != std::string::npos; }, wanted, keys))
            return {};
        std::string before = unread_.substr(0, found);
        unread_.erase(0, found + wanted.size());
        return before;
    }

    // What comes on a redirected stream: at least `wanted` bytes, or by
    // default everything, once the program has closed it.
    std::string read_stream(Descriptor& stream, std::size_t wanted = std::string::npos)
    {
        std::string text;
        if (wanted == std::string::npos) {
            if (Pump().collect(stream, text).run() == Pumped::silent)
                ADD_FAILURE() << "the stream stayed open; seen: " << text;
        } else {
            read_until(
                stream, text, [&] { return text.size() >= wanted; }, std::to_string(wanted) + " bytes");
        }
        return text;
    }

    void type(std::string const& keys)
    {
        if (HasFailure())
            return;
        Pump pump;
        pump.feed(program_->terminal, keys, {}, true);
        EXPECT_EQ(pump.run([&] { return pump.fed(); }), Pumped::done) << "could not type: " << keys;
    }

    // The screen to the end of the run.
    std::string rest_of_screen()
    {
        std::string screen = std::move(unread_);
        unread_.clear();
        if (Pump().collect(program_->terminal, screen).run() == Pumped::silent)
            ADD_FAILURE() << "the program neither wrote nor ended; seen: " << screen;
        return screen;
    }

    // The program's exit status, or -1 when a signal ended it.
    int exit_status()
    {
        if (HasFailure())
            program_->end(); // it may be waiting for what the test never typed
        return program_->wait().exit_status;
    }

    // Types each exchange's keys and expects what it brings.
    void converse(Exchanges const& exchanges)
    {
        for (Exchange const& exchange : exchanges) {
            if (!exchange.keys.empty())
                type(exchange.keys);
            expect_screen_bytes(exchange.screen);
        }
    }

    void hold(Conversation const& conversation)
    {
        start(at_terminal(conversation.settings));
        converse(conversation.exchanges);
        if (conversation.exit_status != -2) {
            EXPECT_EQ(exit_status(), conversation.exit_status);
        }
    }

    std::optional<Program> program_;
    std::string unread_;
};

inline termios const RAW_WITH_ECHO = raw_terminal_settings(ECHO, OPOST | ONLCR);

// The wait after a typo: until the terminal has been quiet, every key that
// comes is dropped, whether or not Enter ended its line, and the terminal's
// own modes come back however the wait ends.
// A canonical terminal that echoes nothing.
inline termios const WITHOUT_ECHO = [] {
    termios settings = usual_terminal_settings();
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    return settings;
}();

class WaitAfterATypo : public TerminalSession {
  protected:
    // Starts the run, keeps the terminal's modes, types a typo and waits for
    // its message.
    void start_with_a_typo(Launch const& launch)
    {
        start(launch);
        original_ = modes();
        expect_screen(prompt(0, 1));
        type("x\n");
        expect_screen("x\n" + TYPO);
    }

    // The same at a new terminal; with a controlling terminal, as a person's
    // is.
    void start_with_a_typo(bool controlling = false)
    {
        Launch launch = at_terminal();
        launch.controlling_terminal = controlling;
        start_with_a_typo(launch);
    }

    [[nodiscard]] termios modes() const
    {
        termios settings{};
        if (::tcgetattr(program_->terminal.get(), &settings) != 0)
            ADD_FAILURE() << "tcgetattr: " << std::strerror(errno);
        return settings;
    }

    // Waits until the terminal has the wait's modes, or its own again; says
    // what it saw when it never does.
    testing::AssertionResult modes_become(bool waits)
    {
        termios seen{};
        for (int round = 0; round < 6000; ++round) {
            seen = modes();
            if (((seen.c_lflag & ICANON) == 0) == waits)
                return testing::AssertionSuccess();
            pollfd none{-1, 0, 0};
            ::poll(&none, 1, 10);
        }
        return testing::AssertionFailure() << "the terminal never took " << (waits ? "the wait's" : "its own")
                                           << " modes; local modes seen: " << std::hex << seen.c_lflag;
    }

    // Whether the terminal has exactly the modes it had before the run.
    testing::AssertionResult has_its_own_modes() const
    {
        termios const now = modes();
        if (now.c_iflag == original_.c_iflag && now.c_oflag == original_.c_oflag &&
            now.c_lflag == original_.c_lflag && now.c_cc[VMIN] == original_.c_cc[VMIN] &&
            now.c_cc[VTIME] == original_.c_cc[VTIME])
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << std::hex << "local modes " << now.c_lflag << " instead of " << original_.c_lflag << ", MIN "
               << int{now.c_cc[VMIN]} << " instead of " << int{original_.c_cc[VMIN]};
    }

    inline static std::string const TYPO = invalid_at_terminal(0, 1, "x");
    termios original_{};
};

inline std::string const TYPO_LINE = invalid_at_terminal(0, 1, "x");

// The rows a screen shows for bytes written to it as they are: a carriage
// return goes back to the row's start, a line feed down one row and no more;
// a character is written where the cursor stands.
inline std::vector<std::string> screen_rows(std::string const& bytes)
{
    std::vector<std::string> rows(1);
    std::size_t column = 0;
    for (char const byte : bytes) {
        if (byte == '\r') {
            column = 0;
        } else if (byte == '\n') {
            rows.emplace_back();
        } else {
            std::string& row = rows.back();
            if (row.size() < column)
                row.resize(column, ' ');
            row.replace(column, 1, 1, byte);
            ++column;
        }
    }
    return rows;
}
