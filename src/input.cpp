// SPDX-License-Identifier: MIT
#include "input.hpp"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::array<std::string_view, 2> UTF16_MARKS = {"\xFF\xFE", "\xFE\xFF"};
// UTF-32's little-endian mark begins with UTF-16's.
constexpr std::array<std::string_view, 2> UTF32_MARKS = {std::string_view{"\xFF\xFE\0\0", 4},
                                                         std::string_view{"\0\0\xFE\xFF", 4}};
constexpr std::array<std::string_view, 5> MARKS = {BYTE_ORDER_MARK, UTF16_MARKS[0], UTF16_MARKS[1],
                                                   UTF32_MARKS[0], UTF32_MARKS[1]};

} // namespace

os::ReadResult Input::read()
{
    if (begin_ == end_) {
        begin_ = 0;
        end_ = 0;
    }
    os::ReadResult const read = os::read_input(input_.data() + end_, input_.size() - end_);
    end_ += read.count;
    bytes_read_ += read.count;
    return read;
}

std::string_view Input::take_all()
{
    std::string_view const rest = buffered();
    begin_ = 0;
    end_ = 0;
    return rest;
}

bool Input::may_become_a_mark() const
{
    std::string_view const start = buffered();
    return std::any_of(MARKS.begin(), MARKS.end(), [&](std::string_view mark) {
        return start.size() < mark.size() && mark.starts_with(start);
    });
}

Encoding Input::skip_byte_order_mark()
{
    std::string_view const start = buffered();
    if (start.starts_with(UTF32_MARKS[0]) || start.starts_with(UTF32_MARKS[1]))
        return Encoding::utf32;
    if (start.starts_with(UTF16_MARKS[0]) || start.starts_with(UTF16_MARKS[1]))
        return Encoding::utf16;
    if (start.starts_with(BYTE_ORDER_MARK))
        begin_ += BYTE_ORDER_MARK.size();
    return Encoding::utf8;
}

// An entry that lies in the buffer is taken where it is; one that runs past
// the end of what was read is gathered across reads.
bool Input::take_entry(bool read_ends_it)
{
    // Entries hold no line end.
    lines_.after_carriage_return = false;
    std::size_t const begin = begin_;
    begin_ = end_of_entry();
    if (begin_ < end_ || read_ends_it) {
        entry_ = {input_.data() + begin, std::min(begin_ - begin, MAX_ENTRY_LENGTH + 1)};
        return true;
    }
    gathered_length_ = 0;
    gather(begin);
    return ends_reading();
}

bool Input::take_rest_of_entry()
{
    begin_ = end_of_entry();
    gather(0);
    return begin_ < end_ || ends_reading();
}

// From a file or a pipe an entry may never end (/dev/zero): once it is too
// long to be a grade, it is taken as it is.
bool Input::ends_reading() const
{
    return !from_terminal_ && is_overlong(entry_);
}

// An entry too long to be a grade is still one entry: its first bytes are
// kept, the rest passes by.
void Input::gather(std::size_t begin)
{
    std::size_t const kept = std::min(begin_ - begin, MAX_ENTRY_LENGTH + 1 - gathered_length_);
    std::memcpy(gathered_.data() + gathered_length_, input_.data() + begin, kept);
    gathered_length_ += kept;
    entry_ = {gathered_.data(), gathered_length_};
}

inline std::size_t Input::end_of_entry() const
{
    std::size_t end = begin_;
    while (end < end_ && !is_entry_space(input_[end]))
        ++end;
    return end;
}

std::int64_t Input::lines_before_start()
{
    if (lines_before_start_)
        return *lines_before_start_;
    LineCounter before;
    std::optional<std::uint64_t> const position = os::input_position();
    if (position && *position > bytes_read_) {
        std::uint64_t const start = *position - bytes_read_;
        std::array<char, 4096> chunk; // only the bytes read are looked at
        std::uint64_t offset = 0;
        while (offset < start) {
            os::ReadResult const part = os::read_input_at(
                offset, chunk.data(),
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), start - offset)));
            if (part.count == 0) // a failure, or a file that shrank: the count stops there
                break;
            for (std::size_t index = 0; index < part.count; ++index)
                before.take(chunk[index]);
            offset += part.count;
        }
        // The run began between the CR and the LF of one line end, and its
        // own count, lines_, took the LF for a line end of its own.
        if (offset == start && before.after_carriage_return &&
            os::read_input_at(start, chunk.data(), 1).count == 1 && chunk[0] == '\n')
            --before.line_ends;
    }
    lines_before_start_ = before.line_ends;
    return before.line_ends;
}

void Input::give_back_unread() const
{
    if (!from_terminal_ && begin_ < end_)
        os::unread_input(end_ - begin_);
}
