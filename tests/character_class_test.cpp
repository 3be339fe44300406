// SPDX-License-Identifier: MIT
// The class of every code point against the Unicode Character Database, as
// Debian's package unicode-data installs it (skipped where it is not), read
// from other files than the ones tools/make_character_table.py reads: the
// General_Category from extracted/DerivedGeneralCategory.txt, which lists
// the unassigned code points too, in place of UnicodeData.txt. The one
// class that the database does not give whole is space's: the space
// separators (Zs) but the plain space, which separates entries, and U+2800
// BRAILLE PATTERN BLANK, a symbol (So) that a screen draws as blank.

#include "character_class.hpp"
#include "character_class_table.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char32_t CODE_POINTS = 0x110000;

std::string const UNICODE_DATA = UNICODE_DATA_DIRECTORY;

struct PropertyFile {
    std::string version; // as its first line names it
    // Each line's code points and value.
    std::vector<std::pair<std::pair<char32_t, char32_t>, std::string>> values;
};

// Reads a file of lines such as "0600..0605    ; Cf # ...", and its version
// from a first line such as "# DerivedGeneralCategory-15.0.0.txt"; false if
// it cannot be read or is not of this form.
bool read_property_file(std::string const& name, PropertyFile& file)
{
    std::ifstream in(UNICODE_DATA + "/" + name);
    std::string line;
    if (!std::getline(in, line))
        return false;
    std::size_t const dash = line.rfind('-');
    if (!line.starts_with("# ") || dash == std::string::npos || !line.ends_with(".txt"))
        return false;
    file.version = line.substr(dash + 1, line.size() - dash - 1 - 4);
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::size_t const semicolon = line.find(';');
        if (semicolon == std::string::npos)
            continue;
        unsigned first = 0;
        unsigned last = 0;
        int const read = std::sscanf(line.c_str(), "%x..%x", &first, &last);
        if (read == 1)
            last = first;
        if (read < 1 || last >= CODE_POINTS || first > last)
            return false;
        std::istringstream value(line.substr(semicolon + 1));
        file.values.push_back({{first, last}, {}});
        value >> file.values.back().second;
    }
    return in.eof();
}

// The code points of each value in `wanted`, or of any value when it is
// empty.
std::vector<bool> with_values(PropertyFile const& file, std::set<std::string> const& wanted)
{
    std::vector<bool> found(CODE_POINTS);
    for (auto const& [range, value] : file.values) {
        if (wanted.empty() || wanted.contains(value)) {
            for (char32_t code_point = range.first; code_point <= range.second; ++code_point)
                found[code_point] = true;
        }
    }
    return found;
}

char const* name_of(CharacterClass kind)
{
    switch (kind) {
    case CharacterClass::visible:
        return "visible";
    case CharacterClass::combining_mark:
        return "combining mark";
    case CharacterClass::hidden:
        return "hidden";
    case CharacterClass::space:
        return "space";
    }
    return "no class";
}

TEST(CharacterClass, OfEveryCodePointIsTheUnicodeCharacterDatabasesOwn)
{
    PropertyFile categories;
    PropertyFile core;
    PropertyFile properties;
    if (!read_property_file("extracted/DerivedGeneralCategory.txt", categories) ||
        !read_property_file("DerivedCoreProperties.txt", core) ||
        !read_property_file("PropList.txt", properties))
        GTEST_SKIP() << "the Unicode Character Database is not in " << UNICODE_DATA
                     << " (Debian: install unicode-data)";
    for (std::string const& version : {core.version, properties.version})
        ASSERT_EQ(version, categories.version)
            << "the files in " << UNICODE_DATA << " are of different versions";
    if (categories.version != UNICODE_VERSION)
        GTEST_SKIP() << "the table is made from Unicode " << UNICODE_VERSION << ", " << UNICODE_DATA
                     << " holds Unicode " << categories.version << ": run tools/make_character_table.py";

    std::vector<bool> const hidden_category =
        with_values(categories, {"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp"});
    std::vector<bool> const mark = with_values(categories, {"Mn", "Mc", "Me"});
    std::vector<bool> space = with_values(categories, {"Zs"});
    space[U' '] = false;
    space[0x2800] = true;
    std::vector<bool> const ignorable = with_values(core, {"Default_Ignorable_Code_Point"});
    std::vector<bool> const noncharacter = with_values(properties, {"Noncharacter_Code_Point"});
    std::vector<bool> const categorised = with_values(categories, {});

    std::size_t wrong = 0;
    std::array<std::size_t, 4> counted{};
    for (char32_t code_point = 0; code_point < CODE_POINTS; ++code_point) {
        ASSERT_TRUE(categorised[code_point]) << "DerivedGeneralCategory.txt gives U+" << std::hex
                                             << static_cast<unsigned>(code_point) << " no category";
        CharacterClass expected = CharacterClass::visible;
        if (hidden_category[code_point] || ignorable[code_point] || noncharacter[code_point])
            expected = CharacterClass::hidden;
        else if (mark[code_point])
            expected = CharacterClass::combining_mark;
        else if (space[code_point])
            expected = CharacterClass::space;
        CharacterClass const found = character_class(code_point);
        ++counted[static_cast<std::size_t>(expected)];
        if (found != expected && ++wrong <= 20)
            ADD_FAILURE() << "U+" << std::hex << std::uppercase << static_cast<unsigned>(code_point) << " is "
                          << name_of(found) << ", but Unicode " << UNICODE_VERSION << " makes it "
                          << name_of(expected);
    }
    EXPECT_EQ(wrong, 0U) << "code points of the wrong class";
    // Each class is there, so that the files were read whole; Unicode 15.0
    // has 17 space separators, the plain space among them.
    for (CharacterClass const kind :
         {CharacterClass::visible, CharacterClass::combining_mark, CharacterClass::hidden})
        EXPECT_GT(counted[static_cast<std::size_t>(kind)], 1000U) << name_of(kind);
    EXPECT_EQ(counted[static_cast<std::size_t>(CharacterClass::space)], 17U);
}

// What was written out before the table came from Unicode stays so: C0
// controls, DEL and C1 controls, the soft hyphen, the zero-width and
// direction marks, the separators and embeddings, the invisible operators
// and their neighbours, the byte-order mark and the annotation marks.
TEST(CharacterClass, HidesWhatWasEscapedBefore)
{
    for (auto const& [first, last] : std::initializer_list<std::pair<char32_t, char32_t>>{
             {0x0000, 0x001F},
             {0x007F, 0x009F},
             {0x00AD, 0x00AD},
             {0x200B, 0x200F},
             {0x2028, 0x202E},
             {0x2060, 0x206F},
             {0xFEFF, 0xFEFF},
             {0xFFF9, 0xFFFB},
         }) {
        for (char32_t code_point = first; code_point <= last; ++code_point)
            EXPECT_EQ(character_class(code_point), CharacterClass::hidden)
                << "U+" << std::hex << static_cast<unsigned>(code_point);
    }
}

// The spaces that grades copied from elsewhere bring, and the one that looks
// blank without being a space, are set apart from the plain space, which is
// visible where it stands (it never stands in an entry), as are their
// neighbours.
TEST(CharacterClass, SetsApartEverySpaceButThePlainOne)
{
    for (auto const& [first, last] : std::initializer_list<std::pair<char32_t, char32_t>>{
             {0x00A0, 0x00A0},
             {0x1680, 0x1680},
             {0x2000, 0x200A},
             {0x202F, 0x202F},
             {0x205F, 0x205F},
             {0x2800, 0x2800},
             {0x3000, 0x3000},
         }) {
        for (char32_t code_point = first; code_point <= last; ++code_point)
            EXPECT_EQ(character_class(code_point), CharacterClass::space)
                << "U+" << std::hex << static_cast<unsigned>(code_point);
    }
    for (char32_t const code_point : {U' ', U'\u00A1', U'\u167F', U'\u1681', U'\u1FFE', U'\u2030', U'\u205E',
                                      U'\u27FF', U'\u2801', U'\u3001'})
        EXPECT_EQ(character_class(code_point), CharacterClass::visible)
            << "U+" << std::hex << static_cast<unsigned>(code_point);
}

} // namespace
