// SPDX-License-Identifier: MIT
#include "character_class.hpp"

#include "character_class_table.hpp"

#include <algorithm>
#include <iterator>

namespace {

using character_table::RANGES;

// The lookup casts a range's low two bits straight to CharacterClass, so a differing number would
// silently give the wrong class.
static_assert(character_table::VISIBLE == static_cast<std::uint32_t>(CharacterClass::visible) &&
                  character_table::COMBINING_MARK ==
                      static_cast<std::uint32_t>(CharacterClass::combining_mark) &&
                  character_table::HIDDEN == static_cast<std::uint32_t>(CharacterClass::hidden) &&
                  character_table::SPACE == static_cast<std::uint32_t>(CharacterClass::space),
              "the table numbers the classes as CharacterClass does");

// Even U+0000 then has a range at or before it, so std::prev in the lookup never steps before the
// table.
static_assert(RANGES.front() >> 2U == 0, "the first range starts at U+0000");
static_assert(std::is_sorted(RANGES.begin(), RANGES.end()), "the ranges are in order");
// Sorting alone would let two ranges share a start, leaving the first with no code points.
static_assert(std::adjacent_find(RANGES.begin(), RANGES.end(),
                                 [](std::uint32_t range, std::uint32_t next) {
                                     return range >> 2U == next >> 2U || (range & 3U) == (next & 3U);
                                 }) == RANGES.end(),
              "no range is empty, and none has the class of the one before");

} // namespace

// Each range packs its first code point above two class bits. Setting both bits in the key keeps a
// range that starts exactly at the code point, whatever its class: U+0041 gives 0x107, while a
// range from U+0042 is at least 0x108.
CharacterClass character_class(char32_t code_point)
{
    // The last range that starts at or before the code point.
    auto const* const after =
        std::upper_bound(RANGES.begin(), RANGES.end(), std::uint32_t{code_point} << 2U | 3U);
    return static_cast<CharacterClass>(*std::prev(after) & 3U);
}
