// A whole run of grades over arbitrary bytes on standard input: it must end
// either with the report line and status 0, or with exactly one of its error
// messages and status 1, and never crash, hang or trip a sanitizer.
//
// The program's main is built under another name and called in this process,
// with its standard streams put on in-memory files.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

int grades_main();

namespace {

[[noreturn]] void fault(char const* what, std::string const& output, std::string const& errors)
{
    std::fprintf(stderr, "%s\n--- output ---\n%s\n--- errors ---\n%s\n", what, output.c_str(),
                 errors.c_str());
    std::abort();
}

int memory_file(void const* data, std::size_t size)
{
    int const file = memfd_create("grades-fuzz", MFD_CLOEXEC);
    if (file < 0 || write(file, data, size) != static_cast<ssize_t>(size) || lseek(file, 0, SEEK_SET) != 0)
        std::abort();
    return file;
}

std::string contents(int file)
{
    std::string text;
    char buffer[4096];
    if (lseek(file, 0, SEEK_SET) != 0)
        std::abort();
    for (ssize_t count; (count = read(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

bool matches(char const* expression, std::string const& text)
{
    regex_t pattern{};
    if (regcomp(&pattern, expression, REG_EXTENDED | REG_NOSUB) != 0)
        std::abort();
    bool const found = regexec(&pattern, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&pattern);
    return found;
}

// Puts `file` on `target` for the length of one run.
void place(int file, int target)
{
    if (dup2(file, target) != target)
        std::abort();
    close(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static int const saved[3] = {dup(STDIN_FILENO), dup(STDOUT_FILENO), dup(STDERR_FILENO)};

    place(memory_file(data, size), STDIN_FILENO);
    place(memory_file(nullptr, 0), STDOUT_FILENO);
    place(memory_file(nullptr, 0), STDERR_FILENO);
    int const status = grades_main();
    std::string const output = contents(STDOUT_FILENO);
    std::string const errors = contents(STDERR_FILENO);
    for (int target = 0; target < 3; ++target)
        dup2(saved[target], target);

    if (status == 0) {
        if (!errors.empty() || !matches("^(Aluno [0-9] Informe a nota p1:Aluno [0-9] Informe a nota p2:"
                                        "Media= -?([0-9]+[.][0-9]{6}|inf|nan) \n\n){10}"
                                        "Aprovados=[0-9]+[.][0-9]{6} , Reprovados=[0-9]+[.][0-9]{6} \n$",
                                        output))
            fault("a full run wrote something else", output, errors);
    } else if (status == 1) {
        if (output.find("Aprovados") != std::string::npos ||
            !matches(
                "^(Nota invalida para o aluno [0-9] [(]p[12][)]: \"[ -~]*\"[.] Digite um numero, como 7 ou "
                "7[.]5[.]|Entrada terminou antes da nota do aluno [0-9] [(]p[12][)][.])\n$",
                errors))
            fault("a failed run wrote something else", output, errors);
    } else {
        fault("unexpected exit status", output, errors);
    }
    return 0;
}
