// SPDX-License-Identifier: MIT
#include "messages.hpp"

#include "grade_number.hpp"
#include "number_text.hpp"
#include "shown_entry.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

static_assert(MESSAGE_BUFFER_SIZE > ShownEntry{}.characters.size() + 4 * NUMBER_TEXT_CAPACITY + 120);

// An entry short enough to be shown whole, its decimal commas made points.
struct CorrectedEntry {
    std::array<char, SHOWN_ENTRY_CHARACTERS> characters; // only the first length are looked at
    std::size_t length = 0;

    [[nodiscard]] std::string_view view() const { return {characters.data(), length}; }
};

// What the message about an invalid entry builds, kept in static storage as
// the run's other buffers are: a run may be given a small stack (ulimit -s),
// and a typo must not need more of it than a grade does.
constinit ShownEntry shown{};
constinit CorrectedEntry corrected{};

// Grades are written with a decimal comma in Brazil, so 7,5 is the typo most
// people make: when the entry is shown whole, its comma stands before a digit,
// and points in place of its commas give a grade, the message can say exactly
// what to type. A comma at the end of an entry separates; it is no decimal
// comma. The grade, then, in `corrected`.
bool with_decimal_point(std::string_view entry)
{
    std::size_t const comma = entry.find(',');
    if (entry.size() > SHOWN_ENTRY_CHARACTERS || comma == std::string_view::npos ||
        comma + 1 == entry.size() || entry[comma + 1] < '0' || entry[comma + 1] > '9')
        return false;
    std::replace_copy(entry.begin(), entry.end(), corrected.characters.begin(), ',', '.');
    corrected.length = entry.size();
    return parse_grade(corrected.view()).has_value();
}

// Grades copied from a web page, a word processor or a spreadsheet bring
// spaces of other kinds than the plain one, which look the same but
// separate nothing: whether the entry, which is not a grade, holds one, and
// would be grades, or nothing at all, were each a plain space. Without one
// its last part is the whole entry, no grade.
bool grades_but_for_spaces(std::string_view entry)
{
    // Views made from pointers, not substr, whose check of its bounds would
    // bring the library's exceptions in.
    auto const between = [](char const* begin, char const* end) {
        return std::string_view{begin, static_cast<std::size_t>(end - begin)};
    };
    char const* const end = entry.data() + entry.size();
    char const* part = entry.data(); // where the part after the last such space begins
    for (char const* at = part; at < end;) {
        std::size_t const space = space_length(between(at, end));
        if (space == 0) {
            ++at;
            continue;
        }
        if (at > part && !parse_grade(between(part, at)))
            return false;
        at += space;
        part = at;
    }
    return part == end || parse_grade(between(part, end));
}

// What the message about an invalid entry advises, the most telling first:
// an entry too long to be a grade, a decimal comma (the grade, then, in
// `corrected`), a space that is not the plain one, or a number.
enum class Advice { too_long, decimal_point, unusual_space, number };

Advice advice_for(std::string_view entry)
{
    if (entry.size() > MAX_ENTRY_LENGTH)
        return Advice::too_long;
    if (with_decimal_point(entry))
        return Advice::decimal_point;
    if (grades_but_for_spaces(entry))
        return Advice::unusual_space;
    return Advice::number;
}

// The reason for a failure of the stream, in the program's own words where
// it has them.
std::string_view reason(os::Stream stream, os::Error error)
{
    bool const input = stream == os::Stream::input;
    switch (os::failure_of(error)) { // GCOVR_EXCL_BR_LINE: it gives only the values below
    case os::Failure::no_space:
        return "disco cheio";
    case os::Failure::quota_exceeded:
        return "cota de disco esgotada";
    case os::Failure::file_too_large:
        return "arquivo grande demais";
    // A read meets it only on Windows, where wine tells a connection on
    // standard input that was reset so.
    case os::Failure::reader_gone:
        return input ? "o programa que escrevia a entrada terminou" : "o programa que lia a saída terminou";
    case os::Failure::not_open:
        if (os::open_the_other_way(stream))
            return input ? "está aberta só para escrita" : "está aberta só para leitura";
        return "não está aberta";
    case os::Failure::directory:
        return "é um diretório";
    case os::Failure::permission:
        return "permissão negada";
    case os::Failure::device:
        return "erro de entrada/saída";
    case os::Failure::unsuitable:
        return input ? "não aceita leitura" : "não aceita escrita";
    case os::Failure::other:
        break;
    }
    return os::error_text(error);
}

} // namespace

void print_invalid_entry(Output& errors, bool at_terminal, int student, int grade_number,
                         std::string_view text, std::int64_t line)
{
    // The advice is read from the entry as it was typed, not as it is shown.
    Advice const advice = advice_for(text);
    errors.print("Nota inválida");
    if (!at_terminal)
        errors.print(" na linha ", line);
    errors.print(" para o aluno ", student, " (p", grade_number, "): \"", shown_entry(text, shown), "\". ");
    if (advice == Advice::too_long)
        errors.print("Valor longo demais: uma nota tem no máximo ",
                     static_cast<std::int64_t>(MAX_ENTRY_LENGTH), " bytes.\n");
    // The grade shown stands in quotes, so that no full stop seems to end it.
    else if (advice == Advice::decimal_point)
        errors.print("Use ponto em vez de vírgula: \"", corrected.view(), "\".\n");
    else if (advice == Advice::unusual_space)
        errors.print(
            "Contém um espaço especial: ",
            std::string_view{at_terminal ? "digite a nota de novo" : "troque-o no arquivo por um comum"},
            ".\n");
    else
        errors.print(std::string_view{at_terminal ? "Digite" : "Corrija o arquivo: use"},
                     " um número (por exemplo, 7 ou 7.5).\n");
}

void print_dropped_input(Output& errors)
{
    errors.print("O que foi digitado depois dela foi descartado. Digite de novo a partir desta nota.\n");
}

void print_end_of_input(Output& errors, int student, int grade_number)
{
    errors.print("A entrada acabou antes da nota p", grade_number, " do aluno ", student, ".\n");
}

void print_utf16_input(Output& errors)
{
    errors.print("A entrada está em UTF-16. Salve o arquivo como UTF-8 e tente de novo.\n");
}

void print_utf32_input(Output& errors)
{
    errors.print("A entrada está em UTF-32. Salve o arquivo como UTF-8 e tente de novo.\n");
}

void print_read_failure(Output& errors, os::Error error)
{
    errors.print("Erro ao ler a entrada: ", reason(os::Stream::input, error), "\n");
}

void print_write_failure(Output& errors, os::Error error)
{
    errors.print("Erro ao escrever a saída: ", reason(os::Stream::output, error), "\n");
}

void print_press_enter(Output& errors)
{
    errors.print("Pressione Enter para fechar.\n");
}
