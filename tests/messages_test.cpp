// SPDX-License-Identifier: MIT
// The messages on simulated streams: each failure's reason in the program's
// own words, the advice, and the wait for Enter before a console window
// closes.

#include "console_fixture.hpp"
#include "messages.hpp"
#include "simulated_system.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace {

// The messages, written through a console on simulated streams.
using Messages = Reader;

struct ReasonCase {
    std::string name;
    std::optional<os::Failure> failure; // none: a failure without words of its own
    std::string reason;
};

void PrintTo(ReasonCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class Reasons : public Messages, public testing::WithParamInterface<ReasonCase> {};

TEST_P(Reasons, AreTheProgramsOwnWords)
{
    ReasonCase const& expected = GetParam();
    simulated_streams.failure = expected.failure.value_or(os::Failure::other);
    console().tell([](Output& errors) { print_write_failure(errors, ENOMEM); });
    EXPECT_TRUE(console().report([](Output& errors) { print_read_failure(errors, ENOMEM); }));
    std::string const reason = expected.failure ? expected.reason : std::strerror(ENOMEM);
    EXPECT_EQ(simulated_streams.errors,
              "Erro ao escrever a saida: " + reason + "\nErro ao ler a entrada: " + reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, Reasons,
    testing::Values(ReasonCase{"no_space", os::Failure::no_space, "sem espaco no dispositivo"},
                    ReasonCase{"quota_exceeded", os::Failure::quota_exceeded, "cota de disco esgotada"},
                    ReasonCase{"file_too_large", os::Failure::file_too_large, "arquivo grande demais"},
                    ReasonCase{"reader_gone", os::Failure::reader_gone,
                               "o programa que lia a saida terminou"},
                    ReasonCase{"not_open", os::Failure::not_open, "nao esta aberta"},
                    ReasonCase{"directory", os::Failure::directory, "e um diretorio"},
                    ReasonCase{"permission", os::Failure::permission, "permissao negada"},
                    ReasonCase{"device", os::Failure::device, "erro de entrada e saida"},
                    ReasonCase{"any_other", std::nullopt, ""}),
    [](auto const& info) { return info.param.name; });

// An entry is a part of the line read: what follows it in memory is no part
// of the advice.
TEST_F(Messages, AdviceLooksOnlyAtTheEntry)
{
    std::string_view const line = "5,5";
    EXPECT_TRUE(console().report(
        [&](Output& errors) { print_invalid_entry(errors, false, 0, 1, line.substr(0, 2), 1); }));
    EXPECT_EQ(simulated_streams.errors,
              "Nota invalida na linha 1 para o aluno 0 (p1): \"5,\". Use um numero, como 7 ou 7.5.\n");
}

// Before a window that closes with the run goes, Enter is asked for: what
// was typed ahead does not count, and a line end, the input's end or a
// failure to read ends the wait.
struct EnterCase {
    std::string name;
    std::string typed;
    std::size_t largest_read;
    os::Error read_error;
    std::string left; // what the wait does not read
};

void PrintTo(EnterCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class WaitForEnter : public Messages, public testing::WithParamInterface<EnterCase> {};

TEST_P(WaitForEnter, EndsAtALineEndOrTheInputsEnd)
{
    EnterCase const& expected = GetParam();
    simulated_streams.input_is_terminal = true;
    simulated_streams.in_pieces = true;
    simulated_streams.input = expected.typed;
    simulated_streams.largest_read = expected.largest_read;
    simulated_streams.read_error = expected.read_error;
    console().wait_for_enter();
    EXPECT_EQ(simulated_streams.errors, "Pressione Enter para fechar.\n");
    EXPECT_EQ(simulated_streams.input, expected.left);
}

INSTANTIATE_TEST_SUITE_P(
    Console, WaitForEnter,
    testing::Values(EnterCase{"enter", PAUSED + "\r\n" + PAUSED + "7", 0, 0, PAUSED + "7"},
                    EnterCase{"a_line_in_pieces", PAUSED + "abc\n" + PAUSED + "7", 2, 0, PAUSED + "7"},
                    EnterCase{"typed_ahead_is_no_answer", "7\n" + PAUSED + "\n" + PAUSED + "8", 0, 0,
                              PAUSED + "8"},
                    EnterCase{"the_input_ends", PAUSED + "ab", 0, 0, ""},
                    EnterCase{"a_read_fails", PAUSED + "ab", 0, EIO, ""}),
    [](auto const& info) { return info.param.name; });

} // namespace
