// SPDX-License-Identifier: MIT
// Buffered output on simulated streams: numbers as printf writes them, a
// print that does not fit in what is left of the buffer, a failure that
// stays, and the line break a terminal's echo asks for.

#include "console.hpp"
#include "output.hpp"
#include "simulated_system.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace {

class Buffered : public testing::Test {
  protected:
    void SetUp() override { simulated_streams = {}; }
};

TEST_F(Buffered, WritesNumbersAsPrintfDoes)
{
    std::array<char, 256> buffer{};
    Output output{os::Stream::output, buffer};
    output.print(0, " ", 9, " ", 10, " ", -1, " ", 2147483647, " ", std::int64_t{-9223372036854775807 - 1},
                 " ", 7.5F);
    EXPECT_EQ(output.flush(), 0);
    EXPECT_EQ(simulated_streams.output, "0 9 10 -1 2147483647 -9223372036854775808 7.500000");
}

// What is buffered is written first when a print might not fit, each part
// taken at its longest, and only what each print needs is looked at.
TEST_F(Buffered, WritesWhatIsBufferedWhenAPrintMightNotFit)
{
    std::array<char, 64> buffer{}; // a byte kept for a line break, and 63
    Output output{os::Stream::output, buffer};
    std::string const forty(40, 'x');
    output.print("Media= ");
    output.print(1.5F);
    output.print(std::string_view{forty});
    EXPECT_EQ(simulated_streams.output, "");
    output.print("abcdefghij");
    EXPECT_EQ(simulated_streams.output, "Media= 1.500000" + forty);
    EXPECT_EQ(output.flush(), 0);
    EXPECT_EQ(simulated_streams.output, "Media= 1.500000" + forty + "abcdefghij");
}

// A print that fits in what is left of the buffer stays there, to its last
// byte; one byte more and what was buffered goes first. Nothing is ever
// written past the buffer's end.
TEST_F(Buffered, FillsTheBufferToItsLastByteAndNoFurther)
{
    for (bool const last_is_a_literal : {true, false}) {
        simulated_streams = {};
        std::array<char, 20> memory{};
        memory.fill('#');
        std::span<char> const buffer{memory.data(), 16}; // a byte kept for a line break, and 15
        Output output{os::Stream::output, buffer};
        output.print("abcdefghij");
        output.print(std::string_view{"kl"}, "mno");
        EXPECT_EQ(simulated_streams.output, "");
        if (last_is_a_literal)
            output.print("p");
        else
            output.print(std::string_view{"p"});
        EXPECT_EQ(simulated_streams.output, "abcdefghijklmno");
        EXPECT_EQ(std::string_view(memory.data() + buffer.size(), memory.size() - buffer.size()), "####");
        EXPECT_EQ(output.flush(), 0);
        EXPECT_EQ(simulated_streams.output, "abcdefghijklmnop");
    }
}

// A number takes its longest text's room, whatever its value.
TEST_F(Buffered, MakesRoomForANumberAtItsLongest)
{
    auto const two_prints = [](auto number) {
        simulated_streams = {};
        std::array<char, 1 + NUMBER_TEXT_CAPACITY> buffer{};
        Output output{os::Stream::output, buffer};
        output.print(number);
        std::string const first = simulated_streams.output;
        output.print(number);
        std::string const second = simulated_streams.output;
        EXPECT_EQ(output.flush(), 0);
        return std::array<std::string, 3>{first, second, simulated_streams.output};
    };
    using Prints = std::array<std::string, 3>;
    EXPECT_EQ(two_prints(7), (Prints{"", "7", "77"}));
    EXPECT_EQ(two_prints(std::int64_t{12}), (Prints{"", "12", "1212"}));
    EXPECT_EQ(two_prints(1.5F), (Prints{"", "1.500000", "1.5000001.500000"}));
}

// After a write fails, what is printed is dropped, and every flush tells
// the same failure.
TEST_F(Buffered, KeepsAFailure)
{
    simulated_streams.output_fails = true;
    simulated_streams.output_limit = 3;
    std::array<char, 64> buffer{};
    Output output{os::Stream::output, buffer};
    output.print("Aluno 0");
    EXPECT_EQ(output.flush(), EPIPE);
    output.print("Aluno 1");
    EXPECT_EQ(output.flush(), EPIPE);
    EXPECT_EQ(output.flush(), EPIPE);
    EXPECT_EQ(simulated_streams.output, "Alu");
    EXPECT_EQ(simulated_streams.failed_writes, 1);
}

// A line break asked for goes out in front of what is buffered, in the same
// write, whatever the buffer's first byte held.
TEST_F(Buffered, PutsALineBreakFirstInTheSameWrite)
{
    std::array<char, 64> buffer{};
    buffer.fill('x');
    Output output{os::Stream::output, buffer};
    output.print("Aluno 0 Informe a nota p2:");
    EXPECT_EQ(output.flush('\n'), 0);
    output.print("Media= ");
    EXPECT_EQ(output.flush(), 0);
    EXPECT_EQ(simulated_streams.output, "\nAluno 0 Informe a nota p2:Media= ");
}

// Where the echo left the cursor behind what was typed on the terminal
// that shows the output, the output starts on a line of its own, in the
// same write; elsewhere it does not.
TEST_F(Buffered, StartsOnALineOfItsOwnBehindAnEcho)
{
    for (bool const on_terminal : {true, false}) {
        simulated_streams = {};
        simulated_streams.output_is_terminal = on_terminal;
        simulated_streams.input_is_terminal = true;
        simulated_streams.echoes = true;
        simulated_streams.in_pieces = true;
        // Each key typed once the prompt is on the screen.
        std::string const typed = std::string(1, PAUSE) + "7\r" + std::string(1, PAUSE) + "8\r";
        simulated_streams.input = typed;
        static ConsoleBuffers buffers{};
        Console console{buffers};
        console.print("Aluno 0 Informe a nota p1:");
        ASSERT_TRUE(console.next_entry().entry);
        console.print("Aluno 0 Informe a nota p2:");
        ASSERT_TRUE(console.next_entry().entry);
        EXPECT_EQ(simulated_streams.output, std::string("Aluno 0 Informe a nota p1:") +
                                                (on_terminal ? "\n" : "") + "Aluno 0 Informe a nota p2:");
        EXPECT_TRUE(console.screen().line_open(false));
    }
}

// Standard output on a terminal that refuses the first prompt: nothing
// stands on the screen, so the message of the failure needs no line break.
TEST_F(Buffered, TellsAFailedFirstWriteWithoutALineBreak)
{
    simulated_streams.output_is_terminal = true;
    simulated_streams.errors_is_terminal = true;
    simulated_streams.output_fails = true;
    simulated_streams.input = "7\n";
    static ConsoleBuffers buffers{};
    Console console{buffers};
    console.print("Aluno 0 Informe a nota p1:");
    Answer const answer = console.next_entry();
    ASSERT_FALSE(answer.entry);
    ASSERT_EQ(answer.stop.reason, Stop::Reason::write_failed);
    console.tell_write_failure(answer.stop.error);
    EXPECT_EQ(simulated_streams.errors, "Erro ao escrever a saida: o programa que lia a saida terminou\n");
}

// Standard output is written at a print only when the print might not fit:
// one that fills the buffer to its last byte stays in it, and what is
// buffered before one that does not goes out with the line break that the
// echo asks for, in one write.
TEST_F(Buffered, WritesAtAPrintOnlyWhatWouldNotLeaveRoomForIt)
{
    simulated_streams.output_is_terminal = true;
    simulated_streams.input_is_terminal = true;
    simulated_streams.echoes = true;
    simulated_streams.in_pieces = true;
    std::string const typed = std::string(1, PAUSE) + "7 ";
    simulated_streams.input = typed;
    static ConsoleBuffers buffers{};
    Console console{buffers};
    console.print("Aluno 0 Informe a nota p1:");
    ASSERT_TRUE(console.next_entry().entry);
    std::string const most(OUTPUT_BUFFER_SIZE - 1 - 10, 'a');
    std::string const rest(10, 'b');
    console.print(std::string_view{most});
    console.print(std::string_view{rest});
    EXPECT_EQ(simulated_streams.output, "Aluno 0 Informe a nota p1:");
    console.print(":");
    EXPECT_EQ(simulated_streams.output, "Aluno 0 Informe a nota p1:\n" + most + rest);
    EXPECT_TRUE(console.finish());
    EXPECT_EQ(simulated_streams.output, "Aluno 0 Informe a nota p1:\n" + most + rest + ":");
}

// The screen learns from the last byte written whether the cursor stands
// behind text, whatever the buffer held before.
TEST_F(Buffered, TellsTheScreenWhetherItEndedItsLine)
{
    simulated_streams.output_is_terminal = true;
    static ConsoleBuffers buffers{};
    buffers.output.fill('x');
    Console console{buffers};
    for (std::string_view const text : {"Aluno 0 Informe a nota p1:", "Aprovados=\n", "a\n\n", ":"}) {
        console.print(text);
        EXPECT_TRUE(console.finish());
        EXPECT_EQ(console.screen().line_open(true), !text.ends_with('\n')) << text;
    }
}

// At a raw terminal that hands over many empty lines in one read, the prompt
// comes back for each before anything is written: a full buffer is written
// as any other, the echo's line break in front.
TEST_F(Buffered, WritesAFullBufferAsAnyOther)
{
    simulated_streams.output_is_terminal = true;
    simulated_streams.input_is_terminal = true;
    simulated_streams.echoes = true;
    simulated_streams.in_pieces = true;
    std::string const typed =
        std::string(1, PAUSE) + "x" + std::string(1, PAUSE) + std::string(400, '\r') + "7\r";
    simulated_streams.input = typed;
    static ConsoleBuffers buffers{};
    Console console{buffers};
    std::string_view const prompt = "Aluno 0 Informe a nota p1:";
    for (Answer answer{}; !answer.entry || answer.entry->kind != EntryKind::grade;) {
        console.print(prompt);
        answer = console.next_entry();
        ASSERT_TRUE(answer.entry);
    }
    std::string const& output = simulated_streams.output;
    ASSERT_GT(output.size(), OUTPUT_BUFFER_SIZE / 2);
    std::string prompts;
    while (prompt.size() + 1 + prompts.size() < output.size())
        prompts += prompt;
    EXPECT_EQ(output, std::string(prompt) + "\n" + prompts);
}

} // namespace
