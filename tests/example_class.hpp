// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// The example class, as the tests and the benchmarks share it: its twenty
// grades (tests/example_class.txt, one to a line) and what a run fed them on
// a pipe writes (tests/example_class.expected), read where the build says
// they are.
struct ExampleClass {
    std::vector<std::string> grades;
    std::string output;
    std::vector<std::string> averages; // each student's, as printed
    std::string report;                // the output's last line
};

ExampleClass const& example_class();

// The example class's grades with `separator` between them and `end` after
// the last.
std::string example_input(std::string const& separator, std::string const& end = "");

// The example class with the entry at `index` replaced.
std::vector<std::string> example_grades_with(std::size_t index, std::string const& entry);
