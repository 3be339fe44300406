// SPDX-License-Identifier: MIT
// Whole runs of grades over arbitrary bytes: it must end either with the
// report line and status 0, or with exactly one message that ends the run
// and status 1, and never crash, hang or trip a sanitizer.
//
// The first three bytes of a fuzz input set up the streams; the rest is
// standard input. The program's run, run_grades, is called in this process
// on simulated streams: input in short reads, a terminal or not, in its
// modes, typed in pieces, and standard output that fails after a chosen
// number of bytes, so that every failure path is searched too.

#include "character_class.hpp"
#include "run.hpp"
#include "shown_entry.hpp"
#include "simulated_system.hpp"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex.h>
#include <string>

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
std::string const SHOWN = "\"[^\n]*\"[.] ";
std::string const COMMA_ADVICE = "Use ponto em vez de vírgula: \"[-+.0-9eE]+\"[.]";
std::string const SPACE_ADVICE = "Contém um espaço especial: ";
std::string const TOO_LONG = "Valor longo demais: uma nota tem no máximo 4096 bytes[.]";
std::string const SEMICOLON_ADVICE =
    "Use espaços entre as notas( e ponto em vez de vírgula)?: \"[-+.0-9eE ]+\"[.]";
std::string const HEADER_ROW = "Esta linha parece um cabeçalho, sem notas: apague-a do arquivo[.]";
std::string const TYPO_AT_TERMINAL =
    "\n?Nota inválida para o " + STUDENT + ": " + SHOWN + "(Digite um número [(]como 7 ou 7[.]5[)][.]|" +
    COMMA_ADVICE + "|" + SEMICOLON_ADVICE + "|" + SPACE_ADVICE + "digite a nota de novo[.]|" + TOO_LONG +
    ")\n" + "(\n?O que veio depois dela foi descartado[.] Digite de novo a partir desta nota[.]\n)?";
std::string const TYPO_IN_A_FILE = "\n?Nota inválida na linha [1-9][0-9]* para o " + STUDENT + ": " + SHOWN +
                                   "(Corrija o arquivo: use um número [(]como 7 ou 7[.]5[)][.]|" +
                                   COMMA_ADVICE + "|" + SEMICOLON_ADVICE + "|" + HEADER_ROW + "|" +
                                   SPACE_ADVICE + "troque-o no arquivo por um comum[.]|" + TOO_LONG + ")\n";
std::string const EARLY_END = "\n?A entrada acabou antes da nota p[12] do aluno [0-9][.]\n";
std::string const UTF16 =
    "\n?A entrada está em UTF-(16|32)[.] Salve o arquivo como UTF-8 e tente de novo[.]\n";
std::string const WRITE_FAILURE = "\n?Erro ao escrever a saída: o programa que lia a saída terminou\n";
std::string const REPORT = "Aprovados=[0-9]+[.][0-9]{6} , Reprovados=[0-9]+[.][0-9]{6} \n";

// The character at the start of bytes, when they begin with valid UTF-8;
// 0 bytes long otherwise.
std::pair<std::size_t, char32_t> decode(std::string_view bytes)
{
    auto const byte = [&](std::size_t index) { return static_cast<unsigned char>(bytes[index]); };
    std::size_t const length = byte(0) < 0x80                       ? 1
                               : byte(0) >= 0xC2 && byte(0) <= 0xDF ? 2
                               : byte(0) >= 0xE0 && byte(0) <= 0xEF ? 3
                               : byte(0) >= 0xF0 && byte(0) <= 0xF4 ? 4
                                                                    : 0;
    if (length == 0 || bytes.size() < length)
        return {0, 0};
    char32_t code_point = length == 1 ? byte(0) : byte(0) & (0x7FU >> length);
    for (std::size_t index = 1; index < length; ++index) {
        if ((byte(index) & 0xC0U) != 0x80U)
            return {0, 0};
        code_point = (code_point << 6U) | (byte(index) & 0x3FU);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < smallest[length] || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF))
        return {0, 0};
    return {length, code_point};
}

// Whether an entry shown in a message holds only what may stand there as it
// is: valid UTF-8 of visible characters, each with at most
// SHOWN_MARKS_PER_CHARACTER combining marks and none on a \xHH, and
// backslashes only as \\, \" and \xHH.
bool shown_cleanly(std::string_view shown)
{
    std::size_t marks_left = 0; // on the character before
    while (!shown.empty()) {
        if (shown.front() == '\\') {
            if (shown.size() >= 2 && (shown[1] == '\\' || shown[1] == '"')) {
                shown.remove_prefix(2);
                marks_left = SHOWN_MARKS_PER_CHARACTER;
                continue;
            }
            if (shown.size() < 4 || shown[1] != 'x' || !std::isxdigit(static_cast<unsigned char>(shown[2])) ||
                !std::isxdigit(static_cast<unsigned char>(shown[3])))
                return false;
            shown.remove_prefix(4);
            marks_left = 0;
            continue;
        }
        auto const [length, code_point] = decode(shown);
        if (length == 0 || shown.front() == '"')
            return false;
        switch (character_class(code_point)) {
        case CharacterClass::hidden:
        case CharacterClass::space:
            return false;
        case CharacterClass::combining_mark:
            if (marks_left == 0)
                return false;
            --marks_left;
            break;
        case CharacterClass::visible:
            marks_left = SHOWN_MARKS_PER_CHARACTER;
            break;
        }
        shown.remove_prefix(length);
    }
    return true;
}

void check_shown_entries(SimulatedStreams const& streams)
{
    std::string_view errors = streams.errors;
    for (std::size_t line_end; (line_end = errors.find('\n')) != std::string_view::npos;
         errors.remove_prefix(line_end + 1)) {
        std::string_view const line = errors.substr(0, line_end);
        std::size_t const begin = line.find(": \"");
        std::size_t const end = line.rfind("\". ");
        if (!line.starts_with("Nota inválida") || begin == std::string_view::npos ||
            end == std::string_view::npos || end < begin + 3)
            continue;
        std::string_view shown = line.substr(begin + 3, end - begin - 3);
        if (shown.ends_with("...") && !shown.ends_with("\\..."))
            shown.remove_suffix(3);
        if (!shown_cleanly(shown))
            fault("an entry was shown with a byte that should have been escaped", streams);
    }
}

// Whether, after a typo at the terminal and before the terminal was quiet,
// a read took input typed then as an answer: it may only be dropped. A read
// at a canonical terminal takes a line whole; in raw mode the rest of the
// typo's line may be read, up to its end.
bool read_before_quiet(SimulatedStreams const& streams)
{
    bool awaiting_quiet = false;
    bool line_end_read = false;
    for (Event const& event : streams.events) {
        switch (event.kind) {
        case Event::Kind::errors_written:
            if (event.bytes.find("Nota inválida") != std::string::npos) {
                awaiting_quiet = true;
                line_end_read = false;
            }
            break;
        case Event::Kind::pause_over:
        case Event::Kind::quiet:
            awaiting_quiet = false;
            break;
        case Event::Kind::shown:
            break;
        case Event::Kind::read:
            if (!awaiting_quiet || event.bytes.empty())
                break;
            if (line_end_read || streams.canonical)
                return true;
            line_end_read = event.bytes.find_first_of("\r\n") != std::string::npos;
            break;
        }
    }
    return false;
}

void check_run(int status, SimulatedStreams const& streams)
{
    check_shown_entries(streams);
    if (read_before_quiet(streams))
        fault("input typed before the grade was asked for again was read as an answer", streams);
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
    std::string const ending =
        terminal ? "(" + EARLY_END + "|" + UTF16 + ")"
                 : "((" + TYPO_IN_A_FILE + ")+(" + EARLY_END + ")?|" + EARLY_END + "|" + UTF16 + ")";
    if (streams.output.find("Aprovados") != std::string::npos ||
        !matches("^" + shown_typos + ending + "$", streams.errors))
        fault("a failed run wrote something else", streams);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 3)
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
    std::uint8_t const modes = data[2];
    streams.canonical = (modes & 1U) != 0;
    streams.echoes = (modes & 2U) != 0;
    streams.echoes_line_ends = (modes & 4U) != 0;
    streams.shows_controls = (modes & 8U) != 0;
    streams.in_pieces = (modes & 16U) != 0;
    streams.input = {reinterpret_cast<char const*>(data) + 3, size - 3};

    int const status = run_grades();
    check_run(status, streams);
    return 0;
}
