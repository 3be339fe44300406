// SPDX-License-Identifier: MIT
// Whole runs of grades over arbitrary bytes: it must end either with the
// report line and status 0, or with exactly one message that ends the run
// and status 1, and never crash, hang or trip a sanitizer.
//
// The first two bytes of a fuzz input set up the streams; the rest is
// standard input. The program's main is built under another name and run in
// this process on simulated streams: input in short reads, a terminal or
// not, and standard output that fails after a chosen number of bytes, so that
// every failure path is searched too.

#include "fuzz_system.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex.h>
#include <string>

int grades_main();

namespace {

[[noreturn]] void fault(char const* what, SimulatedStreams const& streams)
{
    std::fprintf(stderr, "%s\n--- output ---\n%s\n--- errors ---\n%s\n", what, streams.output.c_str(),
                 streams.errors.c_str());
    std::abort();
}

bool matches(std::string const& expression, std::string const& text)
{
    regex_t pattern{};
    if (regcomp(&pattern, expression.c_str(), REG_EXTENDED | REG_NOSUB) != 0)
        std::abort();
    bool const found = regexec(&pattern, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&pattern);
    return found;
}

std::string const STUDENT = "aluno [0-9] [(]p[12][)]";
std::string const SHOWN = "\"[ -~]*\"[.] ";
std::string const COMMA_ADVICE = "Use ponto decimal: [-+.0-9eE]+[.]";
std::string const TYPO_AT_TERMINAL = "\n?Nota invalida para o " + STUDENT + ": " + SHOWN +
                                     "(Digite um numero, como 7 ou 7[.]5[.]|" + COMMA_ADVICE + ")\n";
std::string const TYPO_IN_A_FILE = "\n?Nota invalida na linha [1-9][0-9]* para o " + STUDENT + ": " + SHOWN +
                                   "(Use um numero, como 7 ou 7[.]5[.]|" + COMMA_ADVICE + ")\n";
std::string const EARLY_END = "\n?Entrada terminou antes da nota do " + STUDENT + "[.]\n";
std::string const WRITE_FAILURE = "\n?Erro ao escrever a saida: Broken pipe\n";
std::string const REPORT = "Aprovados=[0-9]+[.][0-9]{6} , Reprovados=[0-9]+[.][0-9]{6} \n";

void check_run(int status, SimulatedStreams const& streams)
{
    bool const terminal = streams.input_is_terminal;
    // At a terminal, typos are shown and the run goes on.
    std::string const shown_typos = terminal ? "(" + TYPO_AT_TERMINAL + ")*" : "";
    if (streams.failed_writes > 1)
        fault("standard output was written again after it failed", streams);
    if (streams.failed_writes == 1) {
        if (status != 1 || !matches("^" + shown_typos + WRITE_FAILURE + "$", streams.errors))
            fault("a failed write was not reported once, with status 1", streams);
        return;
    }
    if (status == 0) {
        if (!matches("^" + shown_typos + "$", streams.errors) || !matches(REPORT + "$", streams.output))
            fault("a full run wrote something else", streams);
        if (!terminal && !matches("^(Aluno [0-9] Informe a nota p1:Aluno [0-9] Informe a nota p2:"
                                  "Media= -?([0-9]+[.][0-9]{6}|inf|nan) \n\n){10}" +
                                      REPORT + "$",
                                  streams.output))
            fault("a full run from a file wrote something else", streams);
        return;
    }
    if (status != 1)
        fault("unexpected exit status", streams);
    if (streams.output.find("Aprovados") != std::string::npos ||
        !matches("^" + shown_typos + "(" + (terminal ? EARLY_END : TYPO_IN_A_FILE + "|" + EARLY_END) + ")$",
                 streams.errors))
        fault("a failed run wrote something else", streams);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 2)
        return -1;
    SimulatedStreams& streams = simulated_streams;
    streams = {};
    std::uint8_t const flags = data[0];
    streams.input_is_terminal = (flags & 1U) != 0;
    streams.output_is_terminal = (flags & 2U) != 0;
    streams.errors_is_terminal = (flags & 4U) != 0;
    streams.output_fails = (flags & 8U) != 0;
    streams.largest_read = flags >> 4U;
    streams.output_limit = data[1] * std::size_t{8};
    streams.input = {reinterpret_cast<char const*>(data) + 2, size - 2};

    int const status = grades_main();
    check_run(status, streams);
    return 0;
}
