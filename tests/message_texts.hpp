// SPDX-License-Identifier: MIT
// The texts of the messages that grades writes on standard error, each line
// ended by \n as the program ends it on POSIX systems, for every test that
// expects one: the pipe tests (which read a Windows build's CR LF back as
// \n), the terminal's (through on_screen) and the unit tests of the
// messages. Each text is spelled here and nowhere else in the tests.
#pragma once

#include <cstddef>
#include <string>

// The reasons for a failed read or write, in the program's own words.
namespace reason_text {
inline constexpr char const* NO_SPACE = "disco cheio";
inline constexpr char const* QUOTA_EXCEEDED = "cota de disco esgotada";
inline constexpr char const* FILE_TOO_LARGE = "arquivo grande demais";
inline constexpr char const* READER_GONE = "o programa que lia a saída terminou";
inline constexpr char const* WRITER_GONE = "o programa que escrevia a entrada terminou"; // the input
inline constexpr char const* NOT_OPEN = "não está aberta";
inline constexpr char const* OPEN_FOR_WRITING = "está aberta só para escrita"; // the input
inline constexpr char const* OPEN_FOR_READING = "está aberta só para leitura"; // the output
inline constexpr char const* DIRECTORY = "é um diretório";
inline constexpr char const* PERMISSION = "permissão negada";
inline constexpr char const* DEVICE = "erro de entrada/saída";
inline constexpr char const* NOT_FOR_READING = "não aceita leitura";
inline constexpr char const* NOT_FOR_WRITING = "não aceita escrita";
} // namespace reason_text

// The last sentence of the message about an invalid entry: from a file or a
// pipe, at a terminal, and for an entry that points in place of its decimal
// commas make a grade of, `corrected`.
inline std::string number_advice()
{
    return "Corrija o arquivo: use um número (como 7 ou 7.5).";
}

inline std::string typed_number_advice()
{
    return "Digite um número (como 7 ou 7.5).";
}

inline std::string decimal_point_advice(std::string const& corrected)
{
    return "Use ponto em vez de vírgula: \"" + corrected + "\".";
}

// For a row of a spreadsheet saved as CSV, which would be the grades
// `corrected` were each semicolon a space, and each decimal comma a point
// where it has some.
inline std::string semicolon_advice(std::string const& corrected, bool with_decimal_commas = false)
{
    return std::string{"Use espaços entre as notas"} +
           (with_decimal_commas ? " e ponto em vez de vírgula" : "") + ": \"" + corrected + "\".";
}

// For a spreadsheet's header row at the start of a file.
inline std::string header_row_advice()
{
    return "Esta linha parece um cabeçalho, sem notas: apague-a do arquivo.";
}

// For an entry that holds a space other than the plain one: from a file or
// a pipe, and at a terminal.
inline std::string other_space_advice()
{
    return "Contém um espaço especial: troque-o no arquivo por um comum.";
}

inline std::string typed_other_space_advice()
{
    return "Contém um espaço especial: digite a nota de novo.";
}

// For an entry longer than any grade may be.
inline std::string too_long_advice()
{
    return "Valor longo demais: uma nota tem no máximo 4096 bytes.";
}

// An invalid entry, shown as `shown`, where the program was told it was: `where`
// is empty at a terminal.
inline std::string invalid_entry(std::string const& where, int student, int grade_number,
                                 std::string const& shown, std::string const& advice)
{
    return "Nota inválida" + where + " para o aluno " + std::to_string(student) + " (p" +
           std::to_string(grade_number) + "): \"" + shown + "\". " + advice + "\n";
}

// An invalid entry on `line` of a file or a pipe.
inline std::string invalid_in_file(int line, int student, int grade_number, std::string const& shown,
                                   std::string const& advice = number_advice())
{
    return invalid_entry(" na linha " + std::to_string(line), student, grade_number, shown, advice);
}

// An invalid entry typed at a terminal.
inline std::string invalid_at_terminal(int student, int grade_number, std::string const& shown,
                                       std::string const& advice = typed_number_advice())
{
    return invalid_entry("", student, grade_number, shown, advice);
}

// After a typo at a terminal, when what was typed after it was dropped too.
inline std::string dropped_input()
{
    return "O que veio depois dela foi descartado. Digite de novo a partir desta nota.\n";
}

inline std::string end_of_input(int student, int grade_number)
{
    return "A entrada acabou antes da nota p" + std::to_string(grade_number) + " do aluno " +
           std::to_string(student) + ".\n";
}

inline std::string utf16_input()
{
    return "A entrada está em UTF-16. Salve o arquivo como UTF-8 e tente de novo.\n";
}

inline std::string utf32_input()
{
    return "A entrada está em UTF-32. Salve o arquivo como UTF-8 e tente de novo.\n";
}

inline std::string read_failure(std::string const& reason)
{
    return "Erro ao ler a entrada: " + reason + "\n";
}

inline std::string write_failure(std::string const& reason)
{
    return "Erro ao escrever a saída: " + reason + "\n";
}

inline std::string press_enter()
{
    return "Pressione Enter para fechar.\n";
}

// `text` as a terminal that turns each line break into \r\n shows it.
inline std::string on_screen(std::string text)
{
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.replace(at, 1, "\r\n");
    return text;
}
