// SPDX-License-Identifier: MIT
// Any byte string given to the grade parser is either rejected or read as
// exactly the value strtof gives, and exactly the plain decimal numbers are
// accepted. The rule for what is accepted is checked with a POSIX regular
// expression, independent of the parser.

#include "grade_grammar.hpp"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex.h>
#include <string>

namespace {

bool is_plain_decimal(std::string const& text)
{
    static regex_t const pattern = [] {
        regex_t compiled{};
        if (regcomp(&compiled, "^[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?$",
                    REG_EXTENDED | REG_NOSUB) != 0)
            std::abort();
        return compiled;
    }();
    return text.size() <= MAX_ENTRY_LENGTH && text.find('\0') == std::string::npos &&
           regexec(&pattern, text.c_str(), 0, nullptr, 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    std::optional<float> const parsed = parse_grade(text);
    if (parsed.has_value() != is_plain_decimal(text)) {
        std::fprintf(stderr, "accepted %d, expected %d\n", parsed.has_value(), !parsed.has_value());
        std::abort();
    }
    if (parsed) {
        float const expected = std::strtof(text.c_str(), nullptr);
        if (std::bit_cast<std::uint32_t>(*parsed) != std::bit_cast<std::uint32_t>(expected)) {
            std::fprintf(stderr, "read %a, strtof gives %a\n", static_cast<double>(*parsed),
                         static_cast<double>(expected));
            std::abort();
        }
    }
    return 0;
}
