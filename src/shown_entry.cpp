// SPDX-License-Identifier: MIT
#include "shown_entry.hpp"

#include "character_class.hpp"

namespace {

// The character that a valid UTF-8 sequence at the start of bytes encodes,
// and the sequence's length; a length of 0 where none begins there (a stray
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF, or cut
// short).
struct Character {
    std::size_t length = 0;
    char32_t code_point = 0;
};

Character decode(std::string_view bytes)
{
    auto const byte = [&](std::size_t index) { return static_cast<unsigned char>(bytes[index]); };
    unsigned char const lead = byte(0);
    if (lead < 0x80)
        return {1, lead};
    std::size_t length = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        smallest = 0x10000;
    } else {
        return {};
    }
    if (bytes.size() < length)
        return {};
    char32_t code_point = lead & (0x7FU >> length);
    for (std::size_t index = 1; index < length; ++index) {
        if ((byte(index) & 0xC0U) != 0x80U)
            return {};
        code_point = (code_point << 6U) | (byte(index) & 0x3FU);
    }
    if (code_point < smallest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        return {};
    return {length, code_point};
}

// Puts characters at the end of a shown entry.
class ShownText {
  public:
    explicit ShownText(ShownEntry& shown) : shown_(shown) {}

    void put(char character) { shown_.characters[shown_.length++] = character; }

    void put(std::string_view characters)
    {
        for (char const character : characters)
            put(character);
    }

    void put_escaped(std::string_view bytes)
    {
        constexpr std::string_view hex_digits = "0123456789abcdef";
        for (char const character : bytes) {
            auto const byte = static_cast<unsigned char>(character);
            put('\\');
            put('x');
            put(hex_digits[byte >> 4U]);
            put(hex_digits[byte & 0xFU]);
        }
    }

  private:
    ShownEntry& shown_;
};

} // namespace

std::string_view shown_entry(std::string_view entry, ShownEntry& shown)
{
    shown.length = 0;
    ShownText text{shown};
    std::size_t characters = 0;
    // How many more combining marks may be drawn on the last character: none
    // unless it was shown as typed.
    std::size_t marks_left = 0;
    while (!entry.empty()) {
        Character const character = decode(entry);
        std::string_view const bytes = entry.substr(0, character.length == 0 ? 1 : character.length);
        entry.remove_prefix(bytes.size());
        CharacterClass const kind =
            character.length == 0 ? CharacterClass::hidden : character_class(character.code_point);
        if (kind == CharacterClass::combining_mark && marks_left > 0) {
            text.put(bytes);
            --marks_left;
            continue;
        }
        if (characters == SHOWN_ENTRY_CHARACTERS) {
            text.put("...");
            break;
        }
        ++characters;
        if (kind == CharacterClass::visible) {
            if (bytes == "\\" || bytes == "\"")
                text.put('\\');
            text.put(bytes);
            marks_left = SHOWN_MARKS_PER_CHARACTER;
        } else {
            text.put_escaped(bytes);
            marks_left = 0;
        }
    }
    return shown.view();
}

// Where no valid UTF-8 begins, the code point is U+0000, no space.
std::size_t space_length(std::string_view bytes)
{
    Character const character = decode(bytes);
    return character_class(character.code_point) == CharacterClass::space ? character.length : 0;
}
