// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// An entry that is not a grade, as a message shows it between quotes: as
// typed, so that the teacher recognises it, but with every character that
// would change or hide what the screen shows written out byte by byte as
// \xHH, a backslash as \\ and a double quote as \". Only the first
// SHOWN_ENTRY_CHARACTERS characters are shown, followed by "..." when there
// are more; a byte that is not part of valid UTF-8 counts as one.

inline constexpr std::size_t SHOWN_ENTRY_CHARACTERS = 40;

struct ShownEntry {
    // Each character shown takes at most four bytes, each escaped in four.
    std::array<char, SHOWN_ENTRY_CHARACTERS * 16 + 3> characters;
    std::size_t length = 0;

    [[nodiscard]] std::string_view view() const { return {characters.data(), length}; }
};

[[nodiscard]] ShownEntry shown_entry(std::string_view entry);
