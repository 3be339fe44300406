// SPDX-License-Identifier: MIT
#include "reader.hpp"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::array<std::string_view, 2> UTF16_MARKS = {"\xFF\xFE", "\xFE\xFF"};
constexpr std::array<std::string_view, 2> UTF32_MARKS = {std::string_view{"\xFF\xFE\0\0", 4},
                                                         std::string_view{"\0\0\xFE\xFF", 4}};
// The marks that a start may still become. UTF-32's little-endian mark
// begins with UTF-16's, which a start on the way to it passes.
constexpr std::array<std::string_view, 4> MARKS = {BYTE_ORDER_MARK, UTF16_MARKS[1], UTF32_MARKS[0],
                                                   UTF32_MARKS[1]};

// What a class's grades begin with: digits, points, signs, the separators
// of a spreadsheet and white space.
constexpr bool may_begin_grades(char character)
{
    return (character >= '0' && character <= '9') || character == '.' || character == ',' ||
           character == ';' || character == '+' || character == '-' || is_entry_space(character);
}

// UTF-16 without its mark writes each of those characters beside a NUL, the
// NUL after it (little-endian) or before it (big-endian). Two of them tell;
// none of them begins a grade in UTF-8. Whether start may still become two,
// and whether it is.
constexpr std::size_t UTF16_START_LENGTH = 4;

bool may_become_utf16(std::string_view start)
{
    auto const in_order = [&](std::size_t nul_at) {
        for (std::size_t at = 0; at < start.size() && at < UTF16_START_LENGTH; ++at) {
            bool const fits = at % 2 == nul_at ? start[at] == '\0' : may_begin_grades(start[at]);
            if (!fits)
                return false;
        }
        return true;
    };
    return in_order(0) || in_order(1);
}

bool looks_like_utf16(std::string_view start)
{
    return start.size() >= UTF16_START_LENGTH && may_become_utf16(start);
}

} // namespace

Answer Reader::next()
{
    if (!started_) {
        started_ = true;
        if (std::optional<Answer> not_utf8 = skip_byte_order_mark())
            return *not_utf8;
    }
    if (std::optional<Answer> none = skip_to_entry())
        return *none;

    std::int64_t const line = lines_.line_ends + 1;
    bool whole = take_entry();
    // A canonical terminal hands lines over whole: an entry runs on past a
    // read only in a file, a pipe or raw mode; from a file or a pipe, no
    // further than a grade may be long.
    while (!whole && read())
        whole = take_rest_of_entry();
    // A failed read ends the entry.
    if (stop_ && std::holds_alternative<StreamFailure>(*stop_))
        return *stop_;
    line_has_entry_ = true;
    bool const ends_reading = entry_ends_reading();
    // Nothing past an entry too long to be a grade is read from a file or a
    // pipe, what is buffered included: the input ends with it.
    if (ends_reading) {
        static_cast<void>(take_buffered());
        stop_ = EndOfInput{};
    }
    if (std::optional<float> const grade = parse_grade(entry_))
        return Grade{*grade};
    return InvalidEntry{entry_, line + lines_before_start(), ends_reading};
}

// Skips white space up to the next entry; at a terminal, a blank line or a
// Ctrl-D that ends the input may come first.
std::optional<Answer> Reader::skip_to_entry()
{
    for (;;) {
        if (!from_terminal_) {
            begin_ += skip_space(buffered(), lines_);
        } else if (SpaceEnd const end = skip_terminal_space(); end == SpaceEnd::blank_line) {
            return BlankLine{};
        } else if (end == SpaceEnd::end_of_input) {
            stop_ = EndOfInput{};
            return stop_;
        }
        if (begin_ != end_)
            return std::nullopt;
        if (!read())
            return stop_;
    }
}

// Takes the white space that a terminal handed over. A line with nothing
// else on it stops there: a person who pressed Enter alone would otherwise
// face a screen with no prompt on it. In raw mode, Ctrl-D on a line with
// nothing typed on it ends the input, as the terminal itself makes it do in
// canonical mode.
Reader::SpaceEnd Reader::skip_terminal_space()
{
    std::string_view const bytes = buffered();
    std::size_t length = 0;
    SpaceEnd end = SpaceEnd::entry_or_more;
    while (length < bytes.size() && is_entry_space(bytes[length])) {
        char const byte = bytes[length++];
        at_line_start_ = is_line_end(byte);
        if (!lines_.take(byte))
            continue;
        if (!line_has_entry_) {
            end = SpaceEnd::blank_line;
            break;
        }
        line_has_entry_ = false;
    }
    if (end == SpaceEnd::entry_or_more && raw_ && at_line_start_ && length < bytes.size() &&
        bytes[length] == END_OF_TRANSMISSION)
        end = SpaceEnd::end_of_input;
    begin_ += length;
    return end;
}

// Reads more after what is buffered; whether more came. Why reading stopped
// is kept.
bool Reader::read()
{
    if (!stop_)
        stop_ = read_more();
    return !stop_;
}

// Reads into what is left of the buffer, or into all of it once everything
// buffered was taken; why reading stops, or nothing when more came. The
// hook comes first, and hears what the read took.
std::optional<Answer> Reader::read_more()
{
    if (os::Error const error = hook_.before_read(); error != 0)
        return StreamFailure{os::Stream::output, error};
    if (begin_ == end_) {
        begin_ = 0;
        end_ = 0;
    }
    os::ReadResult const result = os::read_input(terminal_, input_.data() + end_, input_.size() - end_);
    if (result.error != 0)
        return StreamFailure{os::Stream::input, result.error};
    if (result.count == 0)
        return EndOfInput{};
    std::string_view const bytes{input_.data() + end_, result.count};
    end_ += result.count;
    bytes_read_ += result.count;
    if (from_terminal_) {
        // After a Ctrl-D in the middle of a line, what is typed next begins
        // a line of its own.
        if (line_cut_short_)
            line_has_entry_ = false;
        line_cut_short_ = reads_whole_lines_ && !is_line_end(bytes.back());
        // The terminal's echo showed the marks of a paste, which are no part
        // of any entry.
        hook_.after_read(bytes);
        char* const last_read = input_.data() + end_ - result.count;
        end_ =
            static_cast<std::size_t>(last_read + remove_paste_marks(last_read, result.count) - input_.data());
    }
    return std::nullopt;
}

// Editors on Windows often begin a UTF-8 file with a byte-order mark, which
// is skipped. A file saved as UTF-16 or UTF-32 begins with one too, and its
// grades cannot be read: what it is written in then. A file saved as UTF-16
// without its mark is told by its first characters. A mark, or those
// characters, may arrive in pieces. A person at a terminal types no UTF-16,
// and is not kept waiting for a second key.
std::optional<Answer> Reader::skip_byte_order_mark()
{
    auto const may_become_a_mark = [](std::string_view start) {
        return std::any_of(MARKS.begin(), MARKS.end(), [&](std::string_view mark) {
            return start.size() < mark.size() && mark.starts_with(start);
        });
    };
    auto const may_become_unmarked_utf16 = [this](std::string_view start) {
        return !from_terminal_ && start.size() < UTF16_START_LENGTH && may_become_utf16(start);
    };
    while ((may_become_a_mark(buffered()) || may_become_unmarked_utf16(buffered())) && read()) {
    }
    std::string_view const start = buffered();
    if (start.starts_with(UTF32_MARKS[0]) || start.starts_with(UTF32_MARKS[1]))
        return OtherEncoding{Encoding::utf32};
    if (start.starts_with(UTF16_MARKS[0]) || start.starts_with(UTF16_MARKS[1]))
        return OtherEncoding{Encoding::utf16};
    if (!from_terminal_ && looks_like_utf16(start))
        return OtherEncoding{Encoding::utf16};
    if (start.starts_with(BYTE_ORDER_MARK))
        begin_ += BYTE_ORDER_MARK.size();
    return std::nullopt;
}

// Takes the entry that what is buffered begins with. An entry that lies in
// the buffer is taken where it is; one that runs past the end of what was
// read is gathered across reads, until it is whole or the input ends. Whole
// when it ends before the end of what was read, the read that brought it
// ended it (a line cut short by Ctrl-D), or, from a file or a pipe, it is
// too long to be a grade.
bool Reader::take_entry()
{
    lines_.take_text();
    std::size_t const begin = begin_;
    begin_ = end_of_entry();
    if (begin_ < end_ || line_cut_short_) {
        entry_ = {input_.data() + begin, std::min(begin_ - begin, MAX_ENTRY_LENGTH + 1)};
        return true;
    }
    gathered_length_ = 0;
    gather(begin);
    return entry_ends_reading();
}

bool Reader::take_rest_of_entry()
{
    begin_ = end_of_entry();
    gather(0);
    return begin_ < end_ || entry_ends_reading();
}

std::size_t Reader::end_of_entry() const
{
    std::size_t end = begin_;
    while (end < end_ && !is_entry_space(input_[end]))
        ++end;
    return end;
}

// An entry too long to be a grade is still one entry: its first bytes are
// kept, the rest passes by.
void Reader::gather(std::size_t begin)
{
    std::size_t const kept = std::min(begin_ - begin, MAX_ENTRY_LENGTH + 1 - gathered_length_);
    std::memcpy(gathered_.data() + gathered_length_, input_.data() + begin, kept);
    gathered_length_ += kept;
    entry_ = {gathered_.data(), gathered_length_};
}

// From a file or a pipe an entry may never end (/dev/zero): once it is too
// long to be a grade, it is taken as it is.
bool Reader::entry_ends_reading() const
{
    return !from_terminal_ && entry_.size() > MAX_ENTRY_LENGTH;
}

std::string_view Reader::take_buffered()
{
    std::string_view const rest = buffered();
    begin_ = 0;
    end_ = 0;
    return rest;
}

// The next read sets whether it cut a line short.
void Reader::start_afresh(bool after_carriage_return)
{
    line_has_entry_ = false;
    at_line_start_ = true;
    lines_.after_carriage_return = after_carriage_return;
}

// The lines that a file on standard input ends before the point where this
// run began to read it: another run may have read the start of the same
// file. Counted once, at the first message that names a line, and kept: that
// point does not move when another holder of the same open file moves its
// offset later.
std::int64_t Reader::lines_before_start()
{
    if (lines_before_start_)
        return *lines_before_start_;
    LineCounter before;
    std::optional<std::uint64_t> const position = os::input_position();
    if (position && *position > bytes_read_) {
        std::uint64_t const start = *position - bytes_read_;
        std::array<char, 4096>& chunk = before_start_; // only the bytes read are looked at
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
        // own count took the LF for a line end of its own. (A file that has
        // shrunk since it was read has no byte there.)
        if (offset == start && before.after_carriage_return &&
            os::read_input_at(start, chunk.data(), 1).count == 1 && // GCOVR_EXCL_BR_LINE: as above
            chunk[0] == '\n')
            --before.line_ends;
    }
    lines_before_start_ = before.line_ends;
    return before.line_ends;
}

// Pipes and terminals cannot be given anything back, and refuse.
void Reader::give_back_unread() const
{
    os::unread_input(end_ - begin_);
}

std::size_t remove_paste_marks(char* bytes, std::size_t count)
{
    constexpr std::string_view paste_start = "\x1b[200~";
    constexpr std::string_view paste_end = "\x1b[201~";
    // Most reads hold no escape at all, and nothing before the first one
    // moves.
    char* const end = bytes + count;
    char* kept = std::find(bytes, end, '\x1b');
    if (kept == end)
        return count;
    std::string_view rest{kept, static_cast<std::size_t>(end - kept)};
    while (!rest.empty()) {
        if (rest.starts_with(paste_start) || rest.starts_with(paste_end)) {
            rest.remove_prefix(paste_start.size());
            continue;
        }
        *kept++ = rest.front();
        rest.remove_prefix(1);
    }
    return static_cast<std::size_t>(kept - bytes);
}
