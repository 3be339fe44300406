// grades: works out a class's results from grades typed at the keyboard.
//
// For each of the ten students it asks for two grades, prints their average at
// once, and ends with the percentages of the class that passed and failed.
// All arithmetic is single precision, rounded at every step.

#include "binary32.hpp"
#include "console_output.hpp"
#include "entry_reader.hpp"
#include "grade_table.hpp"

#include <cstring>
#include <unistd.h>

namespace {

// An invalid entry is shown as typed, up to this many bytes.
constexpr std::size_t SHOWN_ENTRY_LENGTH = 40;

struct Console {
    Output output{STDOUT_FILENO};
    EntryReader input{STDIN_FILENO, &output};
};

void report_write_failure(int error)
{
    Output errors{STDERR_FILENO};
    errors.print("Erro ao escrever a saida: ", std::strerror(error), "\n");
    errors.flush();
}

// Messages go to standard error, after whatever standard output still holds,
// so that on a terminal they appear where they belong: on a line of their own,
// under the prompt they answer.
template <typename... Parts>
void report(Console& console, Parts const&... parts)
{
    bool const output_written = console.output.flush();
    Output errors{STDERR_FILENO};
    if (console.output.line_open() && ::isatty(STDIN_FILENO) == 1)
        errors.print("\n");
    errors.print(parts...);
    errors.flush();
    if (!output_written)
        report_write_failure(console.output.error());
}

// Prompts for one grade until a valid one is read into cell. A typo at a
// terminal is shown and asked for again; from a file or a pipe it ends the run,
// since reading on would shift every later grade onto the wrong student.
bool read_grade(Console& console, int student, int grade_number, float& cell)
{
    for (;;) {
        console.output.print("Aluno ", student, " Informe a nota p", grade_number, ":");
        Entry const entry = console.input.next_entry();
        switch (entry.kind) {
        case EntryKind::grade:
            cell = entry.grade;
            return true;
        case EntryKind::invalid:
            report(console, "Nota invalida para o aluno ", student, " (p", grade_number, "): \"",
                   EscapedBytes{entry.text.substr(0, SHOWN_ENTRY_LENGTH)},
                   entry.text.size() > SHOWN_ENTRY_LENGTH ? "..." : "",
                   "\". Digite um numero, como 7 ou 7.5.\n");
            if (::isatty(STDIN_FILENO) != 1)
                return false;
            console.input.discard_line();
            break;
        case EntryKind::end_of_input:
            report(console, "Entrada terminou antes da nota do aluno ", student, " (p", grade_number, ").\n");
            return false;
        case EntryKind::read_failed:
            report(console, "Erro ao ler a entrada: ", std::strerror(entry.error), "\n");
            return false;
        case EntryKind::write_failed:
            report_write_failure(entry.error);
            return false;
        }
    }
}

bool collect_grades(GradeTable& table, Console& console)
{
    for (int student = 0; student < CLASS_SIZE; ++student) {
        GradeRow& row = table[static_cast<std::size_t>(student)];
        if (!read_grade(console, student, 1, row[COL_P1]) || !read_grade(console, student, 2, row[COL_P2]))
            return false;
        row[COL_AVERAGE] = binary32(binary32(row[COL_P1] + row[COL_P2]) / 2.0F);
        console.output.print("Media= ", row[COL_AVERAGE], " \n\n");
    }
    return true;
}

void report_pass_rates(GradeTable const& table, Output& output)
{
    float passed = 0.0F;
    float failed = 0.0F;
    for (GradeRow const& row : table) {
        // Not a number is not >= anything, so such an average fails.
        if (row[COL_AVERAGE] >= PASS_MARK)
            passed = binary32(passed + 1.0F);
        else
            failed = binary32(failed + 1.0F);
    }
    // Divide first, then scale: that order decides figures such as 30.000002.
    passed = binary32(binary32(passed / static_cast<float>(CLASS_SIZE)) * 100.0F);
    failed = binary32(binary32(failed / static_cast<float>(CLASS_SIZE)) * 100.0F);
    output.print("Aprovados=", passed, " , Reprovados=", failed, " \n");
}

} // namespace

int main()
{
    GradeTable table{};
    Console console;

    if (!collect_grades(table, console))
        return 1;
    report_pass_rates(table, console.output);
    if (!console.output.flush()) {
        report_write_failure(console.output.error());
        return 1;
    }
    return 0;
}
