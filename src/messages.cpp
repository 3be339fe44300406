// SPDX-License-Identifier: MIT
#include "messages.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace {

// An invalid entry is shown as typed, up to this many bytes.
constexpr std::size_t SHOWN_ENTRY_LENGTH = 40;

struct CorrectedEntry {
    std::array<char, SHOWN_ENTRY_LENGTH> characters{};
    std::size_t length = 0;

    [[nodiscard]] std::string_view view() const { return {characters.data(), length}; }
};

// Grades are written with a decimal comma in Brazil, so 7,5 is the typo most
// people make: when swapping its one comma for a point gives a grade, the
// message can say exactly what to type.
std::optional<CorrectedEntry> with_decimal_point(std::string_view entry)
{
    if (entry.size() > SHOWN_ENTRY_LENGTH || std::count(entry.begin(), entry.end(), ',') != 1)
        return std::nullopt;
    CorrectedEntry corrected;
    std::replace_copy(entry.begin(), entry.end(), corrected.characters.begin(), ',', '.');
    corrected.length = entry.size();
    if (!parse_grade(corrected.view()))
        return std::nullopt;
    return corrected;
}

// Writes the message that print_message puts on `errors`, starting it on a
// new line where the terminal's cursor stands behind a prompt or an echo.
template <typename PrintMessage>
void write_message(Console& console, PrintMessage const& print_message)
{
    Output errors{os::Stream::errors};
    if (os::is_terminal(os::Stream::errors) && console.screen.line_open(os::is_terminal(os::Stream::output)))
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
    if (!console.output.flush()) {
        report_write_failure(console, console.output.error());
        return false;
    }
    write_message(console, print_message);
    return true;
}

} // namespace

bool report_invalid_entry(Console& console, int student, int grade_number, Entry const& entry)
{
    bool const at_terminal = console.input.at_terminal();
    std::optional<CorrectedEntry> const corrected = with_decimal_point(entry.text);
    return report(console, [&](Output& errors) {
        errors.print("Nota invalida");
        if (!at_terminal)
            errors.print(" na linha ", entry.line);
        errors.print(" para o aluno ", student, " (p", grade_number, "): \"",
                     EscapedBytes{entry.text.substr(0, SHOWN_ENTRY_LENGTH)},
                     entry.text.size() > SHOWN_ENTRY_LENGTH ? "...\". " : "\". ");
        if (corrected)
            errors.print("Use ponto decimal: ", corrected->view(), ".\n");
        else
            errors.print(at_terminal ? "Digite" : "Use", " um numero, como 7 ou 7.5.\n");
    });
}

void report_end_of_input(Console& console, int student, int grade_number)
{
    static_cast<void>(report(console, [&](Output& errors) {
        errors.print("Entrada terminou antes da nota do aluno ", student, " (p", grade_number, ").\n");
    }));
}

void report_read_failure(Console& console, os::Error error)
{
    static_cast<void>(report(console, [&](Output& errors) {
        errors.print("Erro ao ler a entrada: ", os::error_text(error), "\n");
    }));
}

void report_write_failure(Console& console, os::Error error)
{
    write_message(console, [&](Output& errors) {
        errors.print("Erro ao escrever a saida: ", os::error_text(error), "\n");
    });
}
