// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// What a character does on the screen, after the Unicode Character Database
// (src/character_class_table.hpp, made by tools/make_character_table.py):
// - hidden: shows nothing, or changes what the characters around it show:
//   controls and format characters (Cc, Cf), line and paragraph separators
//   (Zl, Zp), surrogates (Cs), private-use (Co) and unassigned (Cn) code
//   points, noncharacters, and every Default_Ignorable_Code_Point;
// - combining mark: a mark (Mn, Mc, Me) that is drawn on the character
//   before it;
// - space: drawn as blank, but not the plain space U+0020, which separates
//   entries and so never stands in one: the other space separators (Zs),
//   and U+2800 BRAILLE PATTERN BLANK. Grades copied from a web page, a word
//   processor or a spreadsheet bring them (U+00A0 NO-BREAK SPACE, U+202F
//   NARROW NO-BREAK SPACE, U+2009 THIN SPACE, ...), and shown as typed they
//   would look like the space that the program takes;
// - visible: every other character, drawn on its own.
enum class CharacterClass : std::uint8_t { visible = 0, combining_mark = 1, hidden = 2, space = 3 };

// The class of a code point up to U+10FFFF.
[[nodiscard]] CharacterClass character_class(char32_t code_point);
