#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes src/character_class_table.hpp from the Unicode Character Database.

How a message shows each character of a refused entry depends on its class:

- hidden: Default_Ignorable_Code_Point (DerivedCoreProperties.txt), a
  General_Category of Cc, Cf, Cs, Co, Cn, Zl or Zp (UnicodeData.txt, where a
  code point that is not listed is Cn, unassigned, and a pair of lines whose
  names end in ", First>" and ", Last>" stands for every code point between
  them), or Noncharacter_Code_Point (PropList.txt);
- combining mark: otherwise, a General_Category of Mn, Mc or Me;
- space: otherwise, a General_Category of Zs but U+0020 SPACE, which
  separates entries and so never stands in one, and U+2800 BRAILLE PATTERN
  BLANK, which a screen draws as blank too;
- visible: everything else.

The table is the sorted list of ranges of code points of one class, each
written as its first code point; the Unicode version is read from the files'
headers and written into the table.

    tools/make_character_table.py                   # from /usr/share/unicode
    tools/make_character_table.py --ucd DIR         # from another copy
    tools/make_character_table.py --check           # is the table up to date?

Debian's package unicode-data installs the files in /usr/share/unicode.
Python 3 standard library only.
"""

import argparse
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TABLE = ROOT / "src" / "character_class_table.hpp"
DEFAULT_UCD = Path("/usr/share/unicode")

CODE_POINTS = 0x110000
HIDDEN_CATEGORIES = {"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp"}
MARK_CATEGORIES = {"Mn", "Mc", "Me"}
SPACE_CATEGORY = "Zs"
PLAIN_SPACE = 0x0020
BLANK_SYMBOLS = {0x2800}

# The classes, as src/character_class.hpp numbers them, and the function of
# the table that writes a range of each.
VISIBLE, COMBINING_MARK, HIDDEN, SPACE = 0, 1, 2, 3
RANGE_FUNCTIONS = {VISIBLE: "visible", COMBINING_MARK: "mark", HIDDEN: "hidden", SPACE: "space"}

COLUMN_LIMIT = 110
INDENT = "    "


class DatabaseError(Exception):
    pass


def read_lines(path):
    try:
        return path.read_text(encoding="utf-8").splitlines()
    except OSError as error:
        raise DatabaseError(f"cannot read {path}: {error.strerror}") from error


def version_of(path, lines):
    """The version in a file's first line, as in "# PropList-15.0.0.txt"."""
    match = re.fullmatch(r"# [A-Za-z]+-(\d+\.\d+\.\d+)\.txt", lines[0] if lines else "")
    if not match:
        raise DatabaseError(f"{path} does not name its version in its first line")
    return match.group(1)


def general_categories(path):
    """Each code point's General_Category; Cn where UnicodeData.txt has none."""
    categories = ["Cn"] * CODE_POINTS
    first = None
    for number, line in enumerate(read_lines(path), 1):
        fields = line.split(";")
        if len(fields) != 15:
            raise DatabaseError(f"{path}:{number}: not 15 fields")
        code_point, name, category = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            first = code_point
            continue
        if name.endswith(", Last>"):
            if first is None:
                raise DatabaseError(f"{path}:{number}: a Last without its First")
            for inner in range(first, code_point + 1):
                categories[inner] = category
            first = None
            continue
        if first is not None:
            raise DatabaseError(f"{path}:{number}: a First without its Last")
        categories[code_point] = category
    return categories


def with_property(path, lines, name):
    """The code points that a property file gives the binary property `name`."""
    found = [False] * CODE_POINTS
    seen = False
    for number, line in enumerate(lines, 1):
        data = line.split("#", 1)[0].strip()
        if not data:
            continue
        fields = [field.strip() for field in data.split(";")]
        if len(fields) != 2:
            raise DatabaseError(f"{path}:{number}: not two fields")
        if fields[1] != name:
            continue
        first, _, last = fields[0].partition("..")
        for code_point in range(int(first, 16), int(last or first, 16) + 1):
            found[code_point] = True
        seen = True
    if not seen:
        raise DatabaseError(f"{path} gives no code point {name}")
    return found


def classes(ucd):
    """Each code point's class, and the Unicode version of the files."""
    core_path = ucd / "DerivedCoreProperties.txt"
    list_path = ucd / "PropList.txt"
    core_lines = read_lines(core_path)
    list_lines = read_lines(list_path)
    version = version_of(core_path, core_lines)
    if version_of(list_path, list_lines) != version:
        raise DatabaseError(f"{core_path} and {list_path} are of different versions")
    categories = general_categories(ucd / "UnicodeData.txt")
    ignorable = with_property(core_path, core_lines, "Default_Ignorable_Code_Point")
    noncharacter = with_property(list_path, list_lines, "Noncharacter_Code_Point")
    result = []
    for code_point in range(CODE_POINTS):
        category = categories[code_point]
        if ignorable[code_point] or noncharacter[code_point] or category in HIDDEN_CATEGORIES:
            result.append(HIDDEN)
        elif category in MARK_CATEGORIES:
            result.append(COMBINING_MARK)
        elif (
            category == SPACE_CATEGORY and code_point != PLAIN_SPACE
        ) or code_point in BLANK_SYMBOLS:
            result.append(SPACE)
        else:
            result.append(VISIBLE)
    return result, version


def ranges(each_class):
    """(first code point, class) of each run of code points of one class."""
    found = []
    for code_point, kind in enumerate(each_class):
        if not found or found[-1][1] != kind:
            found.append((code_point, kind))
    return found


def table_text(each_class, version):
    entries = [f"{RANGE_FUNCTIONS[kind]}(0x{first:06X})" for first, kind in ranges(each_class)]
    lines = []
    line = INDENT
    for entry in entries:
        if line != INDENT and len(line) + 1 + len(entry) + 1 > COLUMN_LIMIT:
            lines.append(line.rstrip())
            line = INDENT
        line += entry + ", "
    lines.append(line.rstrip())
    body = "\n".join(lines)
    return f"""\
// SPDX-License-Identifier: MIT
// Made by tools/make_character_table.py from the Unicode Character Database
// {version} (UnicodeData.txt, DerivedCoreProperties.txt, PropList.txt): run it
// again rather than edit this file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr std::string_view UNICODE_VERSION = "{version}";

namespace character_table {{

// The classes, numbered as CharacterClass numbers them.
inline constexpr std::uint32_t VISIBLE = 0;
inline constexpr std::uint32_t COMBINING_MARK = 1;
inline constexpr std::uint32_t HIDDEN = 2;
inline constexpr std::uint32_t SPACE = 3;

// Each range of code points of one class, as its first code point times four
// plus its class; a range runs up to the next one's first code point, the
// last one to U+10FFFF.
constexpr std::uint32_t range(char32_t first, std::uint32_t kind)
{{
    return std::uint32_t{{first}} << 2U | kind;
}}
constexpr std::uint32_t visible(char32_t first)
{{
    return range(first, VISIBLE);
}}
constexpr std::uint32_t mark(char32_t first)
{{
    return range(first, COMBINING_MARK);
}}
constexpr std::uint32_t hidden(char32_t first)
{{
    return range(first, HIDDEN);
}}
constexpr std::uint32_t space(char32_t first)
{{
    return range(first, SPACE);
}}

// clang-format off
inline constexpr std::array<std::uint32_t, {len(entries)}> RANGES{{
{body}
}};
// clang-format on

}} // namespace character_table
"""


def main():
    parser = argparse.ArgumentParser(
        description="Writes src/character_class_table.hpp from the Unicode Character Database."
    )
    parser.add_argument(
        "--ucd",
        type=Path,
        default=DEFAULT_UCD,
        help=f"the folder of UnicodeData.txt and the others (default: {DEFAULT_UCD})",
    )
    parser.add_argument(
        "--check",
        action="store_true",
        help="write nothing; fail when the table is not what the files give",
    )
    args = parser.parse_args()
    try:
        text = table_text(*classes(args.ucd))
    except DatabaseError as error:
        print(f"make_character_table: {error}", file=sys.stderr)
        return 1
    if args.check:
        try:
            current = TABLE.read_text(encoding="utf-8")
        except OSError as error:
            print(f"make_character_table: cannot read {TABLE}: {error.strerror}", file=sys.stderr)
            return 1
        if current != text:
            print(
                f"make_character_table: {TABLE} is not what {args.ucd} gives: "
                "run tools/make_character_table.py",
                file=sys.stderr,
            )
            return 1
        return 0
    try:
        TABLE.write_text(text, encoding="utf-8")
    except OSError as error:
        print(f"make_character_table: cannot write {TABLE}: {error.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
