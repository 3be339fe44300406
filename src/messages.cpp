// SPDX-License-Identifier: MIT
#include "messages.hpp"

#include "grade_grammar.hpp"
#include "number_text.hpp"
#include "shown_entry.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

static_assert(MESSAGE_BUFFER_SIZE >
              ShownEntry{}.characters.size() + SHOWN_ENTRY_CHARACTERS + 4 * NUMBER_TEXT_CAPACITY + 160);

// An entry short enough to be shown whole, made a grade or grades.
struct CorrectedEntry {
    std::array<char, SHOWN_ENTRY_CHARACTERS> characters; // only the first length are looked at
    std::size_t length = 0;

    [[nodiscard]] std::string_view view() const { return {characters.data(), length}; }
};

// What the message about an invalid entry builds, in static storage as the
// run's other buffers are.
constinit ShownEntry shown{};
constinit CorrectedEntry corrected{};

// Views made from pointers, not substr, whose check of its bounds would
// bring the library's exceptions in.
std::string_view between(char const* begin, char const* end)
{
    return {begin, static_cast<std::size_t>(end - begin)};
}

// The cell that rest begins with, up to the first of the separators, taken
// off rest with the separator after it.
std::string_view take_cell(std::string_view& rest, std::string_view separators)
{
    char const* const end = rest.data() + rest.size();
    char const* const cell_end = std::find_first_of(rest.data(), end, separators.begin(), separators.end());
    std::string_view const cell = between(rest.data(), cell_end);
    rest = between(cell_end == end ? end : cell_end + 1, end);
    return cell;
}

// Whether text, a comma in it made a point, is a grade, which it copies to
// out so. Its comma must stand before a digit: a comma at the end of an
// entry separates; it is no decimal comma.
bool grade_with_decimal_point(std::string_view text, char* out)
{
    std::size_t const comma = text.find(',');
    if (comma == std::string_view::npos || comma + 1 == text.size() || text[comma + 1] < '0' ||
        text[comma + 1] > '9')
        return false;
    std::replace_copy(text.begin(), text.end(), out, ',', '.');
    return parse_grade({out, text.size()}).has_value();
}

// Grades are written with a decimal comma in Brazil, so 7,5 is the typo most
// people make: when the entry is shown whole, its comma stands before a digit,
// and points in place of its commas give a grade, the message can say exactly
// what to type. The grade, then, in `corrected`.
bool with_decimal_point(std::string_view entry)
{
    if (entry.size() > SHOWN_ENTRY_CHARACTERS ||
        !grade_with_decimal_point(entry, corrected.characters.data()))
        return false;
    corrected.length = entry.size();
    return true;
}

// A spreadsheet saves a row with a semicolon between its cells, and with the
// decimal commas the sheet shows: whether the entry, shown whole, would be
// grades were each semicolon a space, and each decimal comma a point. The
// grades, then, in `corrected`, a space between each two, without the empty
// cells, so that it is never longer than the entry.
bool grades_but_for_semicolons(std::string_view entry)
{
    if (entry.size() > SHOWN_ENTRY_CHARACTERS || entry.find(';') == std::string_view::npos)
        return false;
    corrected.length = 0;
    for (std::string_view rest = entry; !rest.empty();) {
        std::string_view const text = take_cell(rest, ";");
        if (text.empty())
            continue;
        if (corrected.length > 0)
            corrected.characters[corrected.length++] = ' ';
        char* const out = corrected.characters.data() + corrected.length;
        if (parse_grade(text))
            std::copy(text.begin(), text.end(), out);
        else if (!grade_with_decimal_point(text, out))
            return false;
        corrected.length += text.size();
    }
    return corrected.length > 0;
}

// Whether a cell of a header row names a column: it has a letter, and is
// no grade.
bool names_a_column(std::string_view cell)
{
    auto const letter = [](char character) {
        return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
               static_cast<unsigned char>(character) >= 0x80;
    };
    return std::any_of(cell.begin(), cell.end(), letter) && !parse_grade(cell);
}

// A spreadsheet saved with its header row begins with the names of its
// columns, separated by semicolons or commas: whether the entry holds two
// names or more so, and nothing else but empty cells.
bool header_row(std::string_view entry)
{
    int names = 0;
    for (std::string_view rest = entry; !rest.empty();) {
        std::string_view const text = take_cell(rest, ";,");
        if (text.empty())
            continue;
        if (!names_a_column(text))
            return false;
        ++names;
    }
    return names >= 2;
}

// Grades copied from a web page, a word processor or a spreadsheet bring
// spaces of other kinds than the plain one, which look the same but
// separate nothing: whether the entry, which is not a grade, holds one, and
// would be grades, or nothing at all, were each a plain space. Without one
// its last part is the whole entry, no grade.
bool grades_but_for_spaces(std::string_view entry)
{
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
// an entry too long to be a grade, a header row at the start of a file, a
// decimal comma (the grade, then, in `corrected`), a spreadsheet's row (its
// grades in `corrected`), a space that is not the plain one, or a number.
enum class Advice { too_long, header_row, decimal_point, semicolons, unusual_space, number };

Advice advice_for(std::string_view entry, bool at_terminal, std::int64_t line)
{
    if (entry.size() > MAX_ENTRY_LENGTH)
        return Advice::too_long;
    if (!at_terminal && line == 1 && header_row(entry))
        return Advice::header_row;
    if (with_decimal_point(entry))
        return Advice::decimal_point;
    if (grades_but_for_semicolons(entry))
        return Advice::semicolons;
    if (grades_but_for_spaces(entry))
        return Advice::unusual_space;
    return Advice::number;
}

// The reason for a failure of the stream, in the program's own words where
// it has them.
std::string_view reason(os::Stream stream, os::Error error)
{
    bool const input = stream == os::Stream::input;
    switch (os::failure_of(stream, error)) { // GCOVR_EXCL_BR_LINE: it gives only the values below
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
        return "não está aberta";
    case os::Failure::open_the_other_way:
        return input ? "está aberta só para escrita" : "está aberta só para leitura";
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
    Advice const advice = advice_for(text, at_terminal, line);
    errors.print("Nota inválida");
    if (!at_terminal)
        errors.print(" na linha ", line);
    errors.print(" para o aluno ", student, " (p", grade_number, "): \"", shown_entry(text, shown), "\". ");
    if (advice == Advice::too_long)
        errors.print("Valor longo demais: uma nota tem no máximo ",
                     static_cast<std::int64_t>(MAX_ENTRY_LENGTH), " bytes.\n");
    else if (advice == Advice::header_row)
        errors.print("Esta linha parece um cabeçalho, sem notas: apague-a do arquivo.\n");
    // The grades shown stand in quotes, so that no full stop seems to end
    // them.
    else if (advice == Advice::decimal_point)
        errors.print("Use ponto em vez de vírgula: \"", corrected.view(), "\".\n");
    else if (advice == Advice::semicolons)
        errors.print(
            "Use espaços entre as notas",
            std::string_view{text.find(',') == std::string_view::npos ? "" : " e ponto em vez de vírgula"},
            ": \"", corrected.view(), "\".\n");
    else if (advice == Advice::unusual_space)
        errors.print(
            "Contém um espaço especial: ",
            std::string_view{at_terminal ? "digite a nota de novo" : "troque-o no arquivo por um comum"},
            ".\n");
    else
        errors.print(std::string_view{at_terminal ? "Digite" : "Corrija o arquivo: use"},
                     " um número (como 7 ou 7.5).\n");
}

void print_dropped_input(Output& errors)
{
    errors.print("O que veio depois dela foi descartado. Digite de novo a partir desta nota.\n");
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
