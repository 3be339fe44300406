// SPDX-License-Identifier: MIT
// How an entry is shown, at the edges of UTF-8: the first and last
// character of each sequence length, the overlong forms just below them,
// the surrogates and the end of Unicode.

#include "shown_entry.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

struct ShownCase {
    std::string entry;
    std::string shown;
};

TEST(ShownEntry, TellsValidUtf8FromEverythingElseAtItsEdges)
{
    for (ShownCase const& expected : std::initializer_list<ShownCase>{
             // Two bytes: U+00A0 (after the C1 controls) to U+07FF.
             {"\xc2\xa0", "\xc2\xa0"},
             {"\xdf\xbf", "\xdf\xbf"},
             {"\xc1\xbf", "\\xc1\\xbf"},
             // Three bytes: U+0800 to U+FFFF, without the surrogates.
             {"\xe0\xa0\x80", "\xe0\xa0\x80"},
             {"\xe0\x9f\xbf", "\\xe0\\x9f\\xbf"},
             {"\xed\x9f\xbf", "\xed\x9f\xbf"},
             {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
             {"\xed\xbf\xbf", "\\xed\\xbf\\xbf"},
             {"\xee\x80\x80", "\xee\x80\x80"},
             {"\xef\xbf\xbd", "\xef\xbf\xbd"},
             // Four bytes: U+10000 to U+10FFFF.
             {"\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
             {"\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf"},
             {"\xf1\x80\x80\x80", "\xf1\x80\x80\x80"},
             {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
             {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
             {"\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
             // Continuation bytes with nothing to continue, four of them as a
             // four-byte sequence would have them.
             {"\x84\x80\x80\x80", "\\x84\\x80\\x80\\x80"},
         }) {
        EXPECT_EQ(shown_entry(expected.entry).view(), expected.shown) << expected.shown;
    }
}

} // namespace
