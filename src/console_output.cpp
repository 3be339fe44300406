// SPDX-License-Identifier: MIT
#include "console_output.hpp"

#include "number_text.hpp"

#include <algorithm>
#include <cstring>

bool Output::flush()
{
    std::string_view const pending{buffer_.data(), used_};
    used_ = 0;
    if (error_ != 0)
        return false;
    if (pending.empty())
        return true;
    error_ = os::write_all(stream_, pending);
    if (error_ == 0 && screen_ != nullptr)
        screen_->output_shown(pending.back() != '\n');
    return error_ == 0;
}

// The buffer is filled only up to its end and emptied by every flush, failed
// or not, so no caller can make it overflow.
void Output::put(std::string_view text)
{
    while (!text.empty()) {
        if (used_ == buffer_.size() && !flush())
            return;
        std::size_t const count = std::min(buffer_.size() - used_, text.size());
        std::memcpy(buffer_.data() + used_, text.data(), count);
        used_ += count;
        text.remove_prefix(count);
    }
}

void Output::put(char character)
{
    put(std::string_view{&character, 1});
}

void Output::put(std::int64_t number)
{
    put(integer_text(number).view());
}

void Output::put(float number)
{
    put(fixed_text(number).view());
}

void Output::put(EscapedBytes escaped)
{
    constexpr std::string_view hex_digits = "0123456789abcdef";
    for (char const character : escaped.bytes) {
        auto const byte = static_cast<unsigned char>(character);
        if (character == '\\' || character == '"') {
            char const code[] = {'\\', character};
            put(std::string_view{code, sizeof code});
        } else if (byte >= 0x20 && byte < 0x7F) {
            put(character);
        } else {
            char const code[] = {'\\', 'x', hex_digits[byte >> 4U], hex_digits[byte & 0xFU]};
            put(std::string_view{code, sizeof code});
        }
    }
}
