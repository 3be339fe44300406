// SPDX-License-Identifier: MIT
#include "example_class.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string read_file(char const* path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // A failed open marks the file stream, while an empty file marks only the string stream, so an
    // empty file gives an empty string.
    if (!file)
        throw std::runtime_error(std::string("cannot read ") + path);
    return text.str();
}

ExampleClass read_example_class()
{
    ExampleClass example;
    std::istringstream input(read_file(EXAMPLE_CLASS_INPUT));
    for (std::string grade; input >> grade;)
        example.grades.push_back(grade);
    example.output = read_file(EXAMPLE_CLASS_OUTPUT);
    std::string const average = "Media= ";
    for (std::size_t at = 0; (at = example.output.find(average, at)) != std::string::npos;) {
        // Stepping past the label lets the next search find the next one. In "Media= 7.5 x" the
        // label is 7 long and the next space is at 10, so 3 characters, "7.5", are kept.
        at += average.size();
        example.averages.push_back(example.output.substr(at, example.output.find(' ', at) - at));
    }
    // Starting two from the end skips the final line feed: in "a\nb\n" the search starts at 2,
    // finds 1 and keeps "b\n", line feed included.
    example.report = example.output.substr(example.output.rfind('\n', example.output.size() - 2) + 1);
    if (example.grades.size() != 20 || example.averages.size() != 10 ||
        !example.report.starts_with("Aprovados="))
        throw std::runtime_error("the example class is not twenty grades and their ten averages and report");
    return example;
}

} // namespace

ExampleClass const& example_class()
{
    // Read on the first call; if that throws, the next call tries again.
    static ExampleClass const example = read_example_class();
    return example;
}

std::string example_input(std::string const& separator, std::string const& end)
{
    std::string input;
    for (std::string const& grade : example_class().grades)
        input += (input.empty() ? "" : separator) + grade;
    return input + end;
}

std::vector<std::string> example_grades_with(std::size_t index, std::string const& entry)
{
    // A copy, so the shared example stays unchanged; an index of 20 or more throws.
    std::vector<std::string> grades = example_class().grades;
    grades.at(index) = entry;
    return grades;
}
