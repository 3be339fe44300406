// SPDX-License-Identifier: MIT
// How an entry is shown: at the edges of UTF-8 (the first and last
// character of each sequence length, the overlong forms just below them,
// the surrogates and the end of Unicode); the characters that show nothing
// or change what is around them; combining marks, on the character before
// them or on nothing; and the cut at 40 characters as a person counts them.

#include "shown_entry.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

namespace {

// What shown_entry shows of entry.
std::string shown_as(std::string_view entry)
{
    static ShownEntry room;
    return std::string(shown_entry(entry, room));
}

struct ShownCase {
    std::string entry;
    std::string shown;
};

void expect_shown(std::initializer_list<ShownCase> cases)
{
    for (ShownCase const& expected : cases)
        EXPECT_EQ(shown_as(expected.entry), expected.shown) << "entry shown as " << expected.shown;
}

std::string repeated(std::string const& text, std::size_t count)
{
    std::string result;
    for (std::size_t index = 0; index < count; ++index)
        result += text;
    return result;
}

// Each row is shown on its own and as the 40th character: a valid sequence
// is one character, whole before the cut, while every byte of an invalid
// one counts as a character of its own, so that only its first byte is
// shown before the cut.
struct EdgeCase {
    std::string entry;
    std::string shown;
    bool valid;
};

TEST(ShownEntry, TellsValidUtf8FromEverythingElseAtItsEdges)
{
    for (EdgeCase const& expected : std::initializer_list<EdgeCase>{
             // Two bytes: U+0080 to U+07FF; the first shown as typed is
             // U+00A1, after the C1 controls and the no-break space.
             {"\xc2\x80", "\\xc2\\x80", true},
             {"\xc2\xa1", "\xc2\xa1", true},
             {"\xdf\xbf", "\xdf\xbf", true},
             {"\xc1\xbf", "\\xc1\\xbf", false},
             // Three bytes: U+0800 to U+FFFF, without the surrogates; U+D7FF
             // is unassigned and U+E000 for private use, so both are escaped.
             {"\xe0\xa0\x80", "\xe0\xa0\x80", true},
             {"\xe0\x9f\xbf", "\\xe0\\x9f\\xbf", false},
             {"\xed\x9f\xbf", "\\xed\\x9f\\xbf", true},
             {"\xed\xa0\x80", "\\xed\\xa0\\x80", false},
             {"\xed\xbf\xbf", "\\xed\\xbf\\xbf", false},
             {"\xee\x80\x80", "\\xee\\x80\\x80", true},
             {"\xef\xbf\xbd", "\xef\xbf\xbd", true},
             // Four bytes: U+10000 to U+10FFFF; U+40000 is unassigned and
             // U+10FFFF a noncharacter.
             {"\xf0\x90\x80\x80", "\xf0\x90\x80\x80", true},
             {"\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf", false},
             {"\xf1\x80\x80\x80", "\\xf1\\x80\\x80\\x80", true},
             {"\xf4\x8f\xbf\xbf", "\\xf4\\x8f\\xbf\\xbf", true},
             {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", false},
             {"\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80", false},
             // Continuation bytes with nothing to continue, four of them as a
             // four-byte sequence would have them.
             {"\x84\x80\x80\x80", "\\x84\\x80\\x80\\x80", false},
         }) {
        EXPECT_EQ(shown_as(expected.entry), expected.shown) << expected.shown;
        std::string const before(SHOWN_ENTRY_CHARACTERS - 1, 'a');
        EXPECT_EQ(shown_as(before + expected.entry),
                  before + (expected.valid ? expected.shown : expected.shown.substr(0, 4) + "..."))
            << expected.shown << " as the 40th character";
    }
}

// Characters that show nothing, or change what the characters around them
// show, after the Unicode Character Database: each is written byte by byte,
// alone, after a digit, and before one.
TEST(ShownEntry, EscapesWhatUnicodeHidesOrLeavesUnassigned)
{
    for (std::string const& hidden : std::initializer_list<std::string>{
             "\xf3\xa0\x80\xa0", // U+E0020 TAG SPACE
             "\xd8\x9c",         // U+061C ARABIC LETTER MARK
             "\xe1\xa0\x8e",     // U+180E MONGOLIAN VOWEL SEPARATOR
             "\xcd\x8f",         // U+034F COMBINING GRAPHEME JOINER, a mark that shows nothing
             "\xe1\xa0\x8b",     // U+180B MONGOLIAN FREE VARIATION SELECTOR ONE
             "\xef\xb8\x80",     // U+FE00 VARIATION SELECTOR-1
             "\xef\xb8\x8f",     // U+FE0F VARIATION SELECTOR-16
             "\xf3\xa0\x84\x80", // U+E0100 VARIATION SELECTOR-17
             "\xf3\xa0\x87\xaf", // U+E01EF VARIATION SELECTOR-256
             "\xf3\xa0\x80\x80", // U+E0000, among the tags but unassigned
             "\xf3\xa0\x80\x81", // U+E0001 LANGUAGE TAG
             "\xf3\xa0\x81\xbf", // U+E007F CANCEL TAG
             "\xe1\x85\x9f",     // U+115F HANGUL CHOSEONG FILLER
             "\xe1\x85\xa0",     // U+1160 HANGUL JUNGSEONG FILLER
             "\xe3\x85\xa4",     // U+3164 HANGUL FILLER
             "\xef\xbe\xa0",     // U+FFA0 HALFWIDTH HANGUL FILLER
             "\xf0\x9d\x85\xb3", // U+1D173 MUSICAL SYMBOL BEGIN BEAM
             "\xf0\x9d\x85\xba", // U+1D17A MUSICAL SYMBOL END PHRASE
             "\xef\xbf\xbe",     // U+FFFE, a noncharacter
             "\xef\xbf\xbf",     // U+FFFF, a noncharacter
             "\xef\xb7\x90",     // U+FDD0, a noncharacter
             "\xf0\x9f\xbf\xbe", // U+1FFFE, a noncharacter
             "\xee\x80\x80",     // U+E000, private use
             "\xef\xa3\xbf",     // U+F8FF, private use
             "\xf3\xb0\x80\x80", // U+F0000, private use
             "\xf4\x8f\xbf\xbd", // U+10FFFD, private use
             "\xcd\xb8",         // U+0378, unassigned
             "\xef\xbf\xb8",     // U+FFF8, unassigned
             "\xf0\xb1\x8d\x8b", // U+3134B, after the last CJK ideograph, unassigned
         }) {
        constexpr std::string_view hex_digits = "0123456789abcdef";
        std::string escaped;
        for (char const byte : hidden) {
            auto const value = static_cast<unsigned char>(byte);
            escaped += {'\\', 'x', hex_digits[value >> 4U], hex_digits[value & 0xFU]};
        }
        EXPECT_EQ(shown_as(hidden), escaped) << escaped;
        EXPECT_EQ(shown_as("7" + hidden), "7" + escaped) << escaped << " after 7";
        EXPECT_EQ(shown_as(hidden + "7"), escaped + "7") << escaped << " before 7";
    }
}

// The spaces other than the plain one look like it, but separate nothing:
// each is written byte by byte, alone, after a digit and before one, so that
// "7" and a no-break space is not taken for a 7 and a space. A mark after
// one has nothing shown as typed to be drawn on.
TEST(ShownEntry, EscapesEverySpaceButThePlainOne)
{
    for (auto const& [space, escaped] : std::initializer_list<std::pair<std::string, std::string>>{
             {"\xc2\xa0", "\\xc2\\xa0"},          // U+00A0 NO-BREAK SPACE
             {"\xe1\x9a\x80", "\\xe1\\x9a\\x80"}, // U+1680 OGHAM SPACE MARK
             {"\xe2\x80\x80", "\\xe2\\x80\\x80"}, // U+2000 EN QUAD
             {"\xe2\x80\x87", "\\xe2\\x80\\x87"}, // U+2007 FIGURE SPACE
             {"\xe2\x80\x89", "\\xe2\\x80\\x89"}, // U+2009 THIN SPACE
             {"\xe2\x80\x8a", "\\xe2\\x80\\x8a"}, // U+200A HAIR SPACE
             {"\xe2\x80\xaf", "\\xe2\\x80\\xaf"}, // U+202F NARROW NO-BREAK SPACE
             {"\xe2\x81\x9f", "\\xe2\\x81\\x9f"}, // U+205F MEDIUM MATHEMATICAL SPACE
             {"\xe2\xa0\x80", "\\xe2\\xa0\\x80"}, // U+2800 BRAILLE PATTERN BLANK
             {"\xe3\x80\x80", "\\xe3\\x80\\x80"}, // U+3000 IDEOGRAPHIC SPACE
         }) {
        EXPECT_EQ(shown_as(space), escaped) << escaped;
        EXPECT_EQ(shown_as("7" + space), "7" + escaped) << escaped << " after 7";
        EXPECT_EQ(shown_as(space + "7"), escaped + "7") << escaped << " before 7";
        EXPECT_EQ(shown_as(space + "\xcc\x81"), escaped + "\\xcc\\x81") << escaped << " before a mark";
    }
}

// The advice for a space other than the plain one finds each where it
// begins, and only there: a space's bytes inside another character, or cut
// short, are no space.
TEST(ShownEntry, TellsTheLengthOfASpaceButThePlainOne)
{
    struct Case {
        std::string_view bytes;
        std::size_t length;
    };
    for (Case const expected : std::initializer_list<Case>{
             {"\xc2\xa0", 2},
             {"\xc2\xa0"
              "7",
              2},
             {"\xe2\x80\xaf\xe2\x80\xaf", 3},
             {"\xe3\x80\x80", 3},
             {"\xe2\xa0\x80", 3},
             {" ", 0},
             {"7\xc2\xa0", 0},
             {"\xc2", 0},
             {"\xe2\x80", 0},
             {"\xa0", 0},
             {"\xc2\xa1", 0},
             {"\xe2\x80\x8b", 0},     // U+200B ZERO WIDTH SPACE, hidden, not a space
             {"\xf3\xa0\x80\xa0", 0}, // U+E0020 TAG SPACE, hidden too
             {"\xc0\xa0", 0},
         })
        EXPECT_EQ(space_length(expected.bytes), expected.length) << testing::PrintToString(expected.bytes);
}

// A combining mark is drawn on the character before it: shown as typed
// after one that is shown as typed, and written out as \xHH where there is
// none, so that it cannot draw on the quote that opens the entry or on an
// escape. Mn, Mc and Me alike.
TEST(ShownEntry, ShowsACombiningMarkOnlyOnAVisibleCharacter)
{
    expect_shown({
        {"\xcc\xb8", "\\xcc\\xb8"}, // U+0338 at the start
        {"\xcc\xb8"
         "7",
         "\\xcc\\xb8"
         "7"}, // ... before a digit
        {"\xcc\x81\xcc\x81", "\\xcc\\x81\\xcc\\x81"},
        {"\xe2\x83\x9d", "\\xe2\\x83\\x9d"}, // U+20DD, enclosing
        {"\xe0\xa4\x83", "\\xe0\\xa4\\x83"}, // U+0903, spacing
        {"7\xcc\xb8", "7\xcc\xb8"},          // on a digit
        {"e\xcc\x81\xcc\xa3", "e\xcc\x81\xcc\xa3"},
        {"7\xe2\x83\x9d", "7\xe2\x83\x9d"},
        {"\xe0\xa4\x95\xe0\xa4\x83", "\xe0\xa4\x95\xe0\xa4\x83"},
        {"\"\xcc\x81", "\\\"\xcc\x81"}, // on an escaped quote, still a quote
        {"\xf0\x9f\x98\x80\xcc\x81", "\xf0\x9f\x98\x80\xcc\x81"},
        // After what is written out as \xHH it would draw on a hex digit.
        {"\xe2\x80\x8b\xcc\x81", "\\xe2\\x80\\x8b\\xcc\\x81"},
        {"\xff\xcc\x81", "\\xff\\xcc\\x81"},
        {"a\xcd\x8f\xcc\x81", "a\\xcd\\x8f\\xcc\\x81"},
        {"a\xef\xb8\x8f\xcc\x81", "a\\xef\\xb8\\x8f\\xcc\\x81"},
    });
}

// Up to SHOWN_MARKS_PER_CHARACTER marks are shown on one character; any
// more are written out, each one character, since a screen stacks them on
// one place, over the lines around it, or drops them unseen.
TEST(ShownEntry, ShowsAtMostSoManyMarksOnOneCharacter)
{
    std::string const acute = "\xcc\x81";
    std::string const escaped_acute = "\\xcc\\x81";
    std::string base_and_marks = "a";
    base_and_marks += repeated(acute, SHOWN_MARKS_PER_CHARACTER);
    expect_shown({
        {base_and_marks, base_and_marks},
        {base_and_marks + acute, base_and_marks + escaped_acute},
        {base_and_marks + acute + acute + "b" + acute,
         base_and_marks + escaped_acute + escaped_acute + "b" + acute},
        // One base and 4096 marks, as long as an entry can be.
        {base_and_marks + repeated(acute, 4096 - SHOWN_MARKS_PER_CHARACTER),
         base_and_marks + repeated(escaped_acute, SHOWN_ENTRY_CHARACTERS - 1) + "..."},
    });
}

// The manual's number: thirty marks on one character are shown, the
// thirty-first is written out.
TEST(ShownEntry, ShowsThirtyMarksOnOneCharacter)
{
    std::string const thirty = "a" + repeated("\xcc\x81", 30);
    expect_shown({
        {thirty, thirty},
        {thirty + "\xcc\x81", thirty + "\\xcc\\x81"},
    });
}

// The cut counts what a person sees: a character and the marks on it are
// one, and the cut never falls between them.
TEST(ShownEntry, CutsAtFortyCharactersWithTheirMarks)
{
    std::string const first_39(SHOWN_ENTRY_CHARACTERS - 1, 'a');
    std::string const first_40(SHOWN_ENTRY_CHARACTERS, 'a');
    std::string const acute = "\xcc\x81";
    std::string const marks = acute + "\xcc\xa3";
    expect_shown({
        {first_39 + "e" + marks, first_39 + "e" + marks},
        {first_39 + "e" + marks + "x", first_39 + "e" + marks + "..."},
        {first_40 + marks, first_40 + marks},
        {first_40 + marks + "x", first_40 + marks + "..."},
        {first_40 + "\xe2\x80\x8b", first_40 + "..."},
        {repeated("e" + marks, SHOWN_ENTRY_CHARACTERS + 1),
         repeated("e" + marks, SHOWN_ENTRY_CHARACTERS) + "..."},
        // A mark beyond those shown on the 40th character is the 41st.
        {first_39 + "e" + repeated(acute, SHOWN_MARKS_PER_CHARACTER + 1),
         first_39 + "e" + repeated(acute, SHOWN_MARKS_PER_CHARACTER) + "..."},
        // A mark written out is a character of its own.
        {first_39 + "\xe2\x80\x8b" + acute, first_39 + "\\xe2\\x80\\x8b..."},
    });
}

// The longest shown entry: 40 characters of four bytes, each with as many
// marks of four bytes as are shown on one, fills ShownEntry to its last
// byte.
TEST(ShownEntry, HoldsTheLongestEntryShown)
{
    std::string character = "\xf0\x9f\x98\x80";                           // U+1F600
    character += repeated("\xf0\x9e\x80\x80", SHOWN_MARKS_PER_CHARACTER); // U+1E000
    std::string const shown = repeated(character, SHOWN_ENTRY_CHARACTERS) + "...";
    ASSERT_LE(shown.size(), ShownEntry{}.characters.size());
    EXPECT_EQ(shown_as(repeated(character, SHOWN_ENTRY_CHARACTERS + 1)), shown);
}

// Entries one by one, each shown as typed where it is valid UTF-8 that
// changes nothing on the screen, byte by byte as \xHH otherwise.
struct NamedCase {
    std::string name;
    std::string entry;
    std::string shown;
};

void PrintTo(NamedCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class ShownAs : public testing::TestWithParam<NamedCase> {};

TEST_P(ShownAs, TypedUnlessItWouldChangeTheScreen)
{
    EXPECT_EQ(shown_as(GetParam().entry), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ShownAs,
    testing::Values(
        NamedCase{"ascii_letters", "x", "x"}, NamedCase{"tilde_and_space_bounds", "!~", "!~"},
        NamedCase{"backslash_and_quote", "\"7\\", "\\\"7\\\\"},
        NamedCase{"escapes_that_tell_bytes_apart", std::string("\x01\x7f\xc3\xa9\"\\x00\0", 10),
                  "\\x01\\x7f\xc3\xa9\\\"\\\\x00\\x00"},
        NamedCase{"portuguese_as_typed", "nota\xc3\xa7\xc3\xa3o", "nota\xc3\xa7\xc3\xa3o"},
        NamedCase{"emoji_as_typed", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        NamedCase{"c0_controls", std::string("\x01\x1f\0", 3), "\\x01\\x1f\\x00"},
        NamedCase{"delete", "7\x7f", "7\\x7f"},
        NamedCase{"c1_controls", "\xc2\x80\xc2\x85\xc2\x9f", "\\xc2\\x80\\xc2\\x85\\xc2\\x9f"},
        NamedCase{"next_to_c1_controls", "\xc2\xa1\xc2\xa9", "\xc2\xa1\xc2\xa9"},
        NamedCase{"soft_hyphen", "7\xc2\xad", "7\\xc2\\xad"},
        NamedCase{"next_to_the_soft_hyphen", "\xc2\xac\xc2\xae", "\xc2\xac\xc2\xae"},
        NamedCase{"zero_width_and_direction_marks", "\xe2\x80\x8b\xe2\x80\x8f",
                  "\\xe2\\x80\\x8b\\xe2\\x80\\x8f"},
        // U+200A HAIR SPACE is a space other than the plain one.
        NamedCase{"next_to_zero_width_marks", "\xe2\x80\x8a\xe2\x80\x90", "\\xe2\\x80\\x8a\xe2\x80\x90"},
        NamedCase{"separators_and_embeddings", "\xe2\x80\xa8\xe2\x80\xae", "\\xe2\\x80\\xa8\\xe2\\x80\\xae"},
        // U+202F NARROW NO-BREAK SPACE is a space other than the plain one.
        NamedCase{"next_to_separators", "\xe2\x80\xa7\xe2\x80\xaf", "\xe2\x80\xa7\\xe2\\x80\\xaf"},
        NamedCase{"invisible_operators", "\xe2\x81\xa0\xe2\x81\xaf", "\\xe2\\x81\\xa0\\xe2\\x81\\xaf"},
        // U+205F MEDIUM MATHEMATICAL SPACE is a space other than the plain one.
        NamedCase{"next_to_invisible_operators", "\xe2\x81\x9f\xe2\x81\xb0", "\\xe2\\x81\\x9f\xe2\x81\xb0"},
        NamedCase{"byte_order_mark_inside", "7\xef\xbb\xbf", "7\\xef\\xbb\\xbf"},
        NamedCase{"annotation_marks", "\xef\xbf\xb9\xef\xbf\xbb", "\\xef\\xbf\\xb9\\xef\\xbf\\xbb"},
        // U+FFF8 is unassigned; U+FFFC is the object replacement character.
        NamedCase{"next_to_annotation_marks", "\xef\xbf\xb8\xef\xbf\xbc", "\\xef\\xbf\\xb8\xef\xbf\xbc"},
        // A combining mark with nothing before it but the opening quote.
        NamedCase{"combining_mark_at_the_start",
                  "\xcc\xb8"
                  "7\xcc\xb8",
                  "\\xcc\\xb8"
                  "7\xcc\xb8"},
        NamedCase{"stray_bytes", "7\x80\xff", "7\\x80\\xff"},
        NamedCase{"overlong_forms", "\xc0\xb7\xe0\x80\xb7\xf0\x80\x80\xb7",
                  "\\xc0\\xb7\\xe0\\x80\\xb7\\xf0\\x80\\x80\\xb7"},
        NamedCase{"sequence_cut_short",
                  "\xc3"
                  "7\xe2\x80",
                  "\\xc3"
                  "7\\xe2\\x80"},
        // The cut is at 40 characters, and never inside one.
        NamedCase{"forty_characters_shown_whole", repeated("\xc3\xa7", 40), repeated("\xc3\xa7", 40)},
        NamedCase{"longer_entries_cut_at_forty_characters", repeated("\xc3\xa7", 50),
                  repeated("\xc3\xa7", 40) + "..."},
        NamedCase{"forty_ascii_characters_shown_whole", std::string(39, '1') + "x",
                  std::string(39, '1') + "x"},
        NamedCase{"longer_ascii_entries_cut_at_forty", std::string(40, '1') + "x",
                  std::string(40, '1') + "..."},
        NamedCase{"a_cut_after_a_wide_character", std::string(39, 'a') + "\xe2\x82\xac\xe2\x82\xac",
                  std::string(39, 'a') + "\xe2\x82\xac..."},
        NamedCase{"escaped_characters_count_once", repeated("\xe2\x80\x8b", 41),
                  repeated("\\xe2\\x80\\x8b", 40) + "..."},
        NamedCase{"entry_over_4096_bytes", std::string(4096, '0') + "7", std::string(40, '0') + "..."}),
    [](auto const& info) { return info.param.name; });

} // namespace
