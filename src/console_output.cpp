#include "console_output.hpp"

#include "number_text.hpp"
#include "retry.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>

int write_all(int file_descriptor, std::string_view text)
{
    while (!text.empty()) {
        ssize_t const written = ::write(file_descriptor, text.data(), text.size());
        if (written >= 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (!worth_retrying(file_descriptor, POLLOUT))
            return errno;
    }
    return 0;
}

bool Output::flush()
{
    if (error_ != 0)
        return false;
    if (used_ == 0)
        return true;
    error_ = write_all(file_descriptor_, {buffer_.data(), used_});
    line_open_ = buffer_[used_ - 1] != '\n';
    used_ = 0;
    return error_ == 0;
}

void Output::put(std::string_view text)
{
    if (text.size() > buffer_.size() - used_) {
        flush();
        if (text.size() > buffer_.size()) {
            if (error_ == 0)
                error_ = write_all(file_descriptor_, text);
            return;
        }
    }
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
}

void Output::put(char character)
{
    put(std::string_view{&character, 1});
}

void Output::put(int number)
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
        if (byte >= 0x20 && byte < 0x7F) {
            put(character);
        } else {
            char const code[] = {'\\', 'x', hex_digits[byte >> 4U], hex_digits[byte & 0xFU]};
            put(std::string_view{code, sizeof code});
        }
    }
}
