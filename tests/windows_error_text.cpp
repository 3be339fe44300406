// SPDX-License-Identifier: MIT
// Windows' own words for a failure, as a message takes them: for every error
// that the system has a text for, in the user's language, os::error_text
// gives what Windows' own conversion from UTF-16 to UTF-8 makes of it,
// without the line break that ends it. tests/check_windows.sh builds it
// with src/system_windows.cpp and runs it under wine in Brazilian
// Portuguese, whose texts have accents: with FormatMessageA they came out
// in the ANSI code page, which a message in UTF-8 shows garbled. An error
// that the system has no text for is told by its code.

#include "system.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// The system's text for error, as UTF-8 by WideCharToMultiByte; empty when
// it has none.
std::string windows_text(DWORD error)
{
    std::array<wchar_t, 512> wide{};
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                    error, 0, wide.data(), static_cast<DWORD>(wide.size()), nullptr);
    while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' || wide[length - 1] == L' '))
        --length;
    std::array<char, 3 * 512> text{};
    int const bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(length), text.data(),
                                            static_cast<int>(text.size()), nullptr, nullptr);
    return {text.data(), static_cast<std::size_t>(bytes > 0 ? bytes : 0)};
}

} // namespace

int main()
{
    int compared = 0;
    int beyond_ascii = 0;
    int unknown = 0;
    int wrong = 0;
    for (DWORD error = 1; error < 16'000; ++error) {
        std::string expected = windows_text(error);
        if (expected.empty()) {
            expected = "erro desconhecido (código " + std::to_string(error) + ")";
            ++unknown;
        } else {
            ++compared;
            if (std::any_of(expected.begin(), expected.end(),
                            [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; }))
                ++beyond_ascii;
        }
        std::string const written = os::error_text(error);
        if (written != expected && ++wrong <= 10)
            std::printf("error %lu: os::error_text gives \"%s\", Windows \"%s\"\n", error, written.c_str(),
                        expected.c_str());
    }
    std::printf("windows_error_text: %d texts compared, %d of them with characters beyond ASCII, %d codes "
                "without a text, %d written otherwise\n",
                compared, beyond_ascii, unknown, wrong);
    return wrong == 0 && compared > 100 && beyond_ascii > 10 && unknown > 100 ? 0 : 1;
}
