// SPDX-License-Identifier: MIT
#include "messages.hpp"

#include "number_text.hpp"
#include "shown_entry.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace {

// Room for any one print of a message: the longest, of an invalid entry,
// holds the entry as shown and up to three numbers, with some sixty bytes of
// text around them. An entry shown with all the combining marks it may
// carry takes some 5 KB.
constexpr std::size_t MESSAGE_BUFFER_SIZE = 6144;
static_assert(MESSAGE_BUFFER_SIZE > ShownEntry{}.characters.size() + 3 * NUMBER_TEXT_CAPACITY + 100);

// An entry short enough to be shown whole, its decimal commas made points.
struct CorrectedEntry {
    std::array<char, SHOWN_ENTRY_CHARACTERS> characters{};
    std::size_t length = 0;

    [[nodiscard]] std::string_view view() const { return {characters.data(), length}; }
};

// Grades are written with a decimal comma in Brazil, so 7,5 is the typo most
// people make: when the entry is shown whole, its comma stands before a digit,
// and points in place of its commas give a grade, the message can say exactly
// what to type. A comma at the end of an entry separates; it is no decimal
// comma.
std::optional<CorrectedEntry> with_decimal_point(std::string_view entry)
{
    std::size_t const comma = entry.find(',');
    if (entry.size() > SHOWN_ENTRY_CHARACTERS || comma == std::string_view::npos ||
        comma + 1 == entry.size() || entry[comma + 1] < '0' || entry[comma + 1] > '9')
        return std::nullopt;
    CorrectedEntry corrected;
    std::replace_copy(entry.begin(), entry.end(), corrected.characters.begin(), ',', '.');
    corrected.length = entry.size();
    if (!parse_grade(corrected.view()))
        return std::nullopt;
    return corrected;
}

// The reason for a failure, in the program's own words where it has them.
std::string_view reason(os::Error error)
{
    switch (os::failure_of(error)) {
    case os::Failure::no_space:
        return "sem espaco no dispositivo";
    case os::Failure::quota_exceeded:
        return "cota de disco esgotada";
    case os::Failure::file_too_large:
        return "arquivo grande demais";
    case os::Failure::reader_gone:
        return "o programa que lia a saida terminou";
    case os::Failure::not_open:
        return "nao esta aberta";
    case os::Failure::directory:
        return "e um diretorio";
    case os::Failure::permission:
        return "permissao negada";
    case os::Failure::device:
        return "erro de entrada e saida";
    default:
        return os::error_text(error);
    }
}

// Whether a message has to begin with a line break to stand on a line of
// its own: on a terminal, where the cursor stands behind a prompt or an echo;
// in a file or a pipe that standard output writes to as well, behind a
// prompt.
bool message_needs_line_break(Console const& console)
{
    if (os::is_terminal(os::Stream::errors))
        return console.screen.line_open(os::is_terminal(os::Stream::output));
    return console.screen.output_line_open() && os::output_shares_errors();
}

// Writes the message that print_message puts on `errors`, starting it on a
// new line where it would stand behind other text.
template <typename PrintMessage>
void write_message(Console& console, PrintMessage const& print_message)
{
    std::array<char, MESSAGE_BUFFER_SIZE> buffer; // only what is printed is looked at
    Output errors{os::Stream::errors, buffer};
    if (message_needs_line_break(console))
        errors.print("\n");
    print_message(errors);
    // Standard error is where a failure would be told, so one of its own
    // cannot be; the exit status still says that the run failed.
    static_cast<void>(errors.flush());
    console.screen.message_shown();
}

template <typename PrintMessage>
bool report(Console& console, PrintMessage const& print_message)
{
    if (os::Error const error = console.output.flush(); error != 0) {
        report_write_failure(console, error);
        return false;
    }
    write_message(console, print_message);
    return true;
}

} // namespace

bool report_invalid_entry(Console& console, int student, int grade_number, std::string_view text,
                          std::int64_t line)
{
    bool const at_terminal = console.input.at_terminal();
    std::optional<CorrectedEntry> const corrected = with_decimal_point(text);
    return report(console, [&](Output& errors) {
        errors.print("Nota invalida");
        if (!at_terminal)
            errors.print(" na linha ", line);
        errors.print(" para o aluno ", student, " (p", grade_number, "): \"", shown_entry(text).view(),
                     "\". ");
        if (corrected)
            errors.print("Use ponto decimal: ", corrected->view(), ".\n");
        else
            errors.print(std::string_view{at_terminal ? "Digite" : "Use"}, " um numero, como 7 ou 7.5.\n");
    });
}

void report_dropped_input(Console& console)
{
    write_message(console, [](Output& errors) {
        errors.print("O que foi digitado depois foi descartado: continue a partir desta nota.\n");
    });
}

void report_end_of_input(Console& console, int student, int grade_number)
{
    static_cast<void>(report(console, [&](Output& errors) {
        errors.print("Entrada terminou antes da nota do aluno ", student, " (p", grade_number, ").\n");
    }));
}

void report_utf16_input(Console& console)
{
    static_cast<void>(report(console, [](Output& errors) {
        errors.print("A entrada esta em UTF-16. Salve o arquivo como UTF-8 e tente de novo.\n");
    }));
}

void report_read_failure(Console& console, os::Error error)
{
    static_cast<void>(report(
        console, [&](Output& errors) { errors.print("Erro ao ler a entrada: ", reason(error), "\n"); }));
}

void report_write_failure(Console& console, os::Error error)
{
    write_message(console,
                  [&](Output& errors) { errors.print("Erro ao escrever a saida: ", reason(error), "\n"); });
}

void wait_for_enter(Console& console)
{
    // What was typed ahead is no answer to a question not asked yet.
    os::discard_typed_input();
    write_message(console, [](Output& errors) { errors.print("Pressione Enter para fechar.\n"); });
    std::array<char, 256> typed; // only what was read is looked at
    for (;;) {
        os::ReadResult const read = os::read_input(typed.data(), typed.size());
        if (read.error != 0 || read.count == 0 ||
            std::string_view{typed.data(), read.count}.find_first_of("\r\n") != std::string_view::npos)
            return;
    }
}
