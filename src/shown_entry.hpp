// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

// An entry that is not a grade, as a message shows it between quotes: as
// typed, so that the teacher recognises it, but with every character that
// the screen would not show as itself written out byte by byte as \xHH, a
// backslash as \\ and a double quote as \". Written out are the characters
// that src/character_class.hpp calls hidden, the spaces other than the
// plain one, every byte that is not part of valid UTF-8, and a combining
// mark that has no character shown as typed before it to be drawn on: at
// the start, or after something written out.
//
// Only the first SHOWN_ENTRY_CHARACTERS characters are shown, followed by
// "..." when there are more. A character counts as a person sees it: with
// the combining marks shown on it, which the cut never parts from it; a
// character written out, or a byte that is not part of valid UTF-8, counts
// as one.

inline constexpr std::size_t SHOWN_ENTRY_CHARACTERS = 40;

// At most this many combining marks are shown on one character: as many as
// Unicode's stream-safe text format (UAX #15) lets follow one character, far
// more than real text stacks. Any more are written out, each a character of
// its own, so that however long the entry, what is shown of it has a bound.
inline constexpr std::size_t SHOWN_MARKS_PER_CHARACTER = 30;

struct ShownEntry {
    // A character written out takes four bytes at most, each as four; one
    // shown as typed takes four at most, and so does each mark on it.
    static constexpr std::size_t LONGEST_UTF8 = 4;
    static constexpr std::size_t LONGEST_CHARACTER =
        std::max(LONGEST_UTF8 * 4, (1 + SHOWN_MARKS_PER_CHARACTER) * LONGEST_UTF8);

    std::array<char, SHOWN_ENTRY_CHARACTERS * LONGEST_CHARACTER + 3> characters;
    std::size_t length = 0;

    [[nodiscard]] std::string_view view() const { return {characters.data(), length}; }
};

// Shows entry in shown, and returns what it holds. The room is the
// caller's: it takes some 5 KB, which a message keeps out of the stack.
std::string_view shown_entry(std::string_view entry, ShownEntry& shown);

// The length of the character that bytes, not empty, begins with, when it
// is one of the spaces other than the plain one (CharacterClass::space); 0
// for any other character, and where no valid UTF-8 begins.
[[nodiscard]] std::size_t space_length(std::string_view bytes);
