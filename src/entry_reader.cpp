// SPDX-License-Identifier: MIT
#include "entry_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// White space is skipped in blocks of 64 bytes, in the vector registers of
// the target where it has them (GCC and Clang lower the same code to scalar
// operations elsewhere): white space can run to hundreds of megabytes, and
// skipping it must keep up with the pipe it comes from.
using Bytes16 = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t BLOCK_SIZE = 4 * sizeof(Bytes16);

// Whether the block is all entry spaces other than carriage returns, whose
// line ends depend on the byte after them; if it is, its line feeds are
// added to line_feeds.
bool block_is_plain_space(char const* bytes, std::int64_t& line_feeds)
{
    Bytes16 all_space = ~Bytes16{};
    Bytes16 feeds{}; // at most 4 in each lane
    for (std::size_t offset = 0; offset < BLOCK_SIZE; offset += sizeof(Bytes16)) {
        Bytes16 lanes;
        std::memcpy(&lanes, bytes + offset, sizeof lanes);
        Bytes16 const from_tab = lanes - static_cast<unsigned char>('\t');
        all_space &=
            reinterpret_cast<Bytes16>((lanes == ' ') | (from_tab <= static_cast<unsigned char>('\f' - '\t')));
        feeds -= reinterpret_cast<Bytes16>(lanes == '\n');
    }
    std::uint64_t halves[2];
    std::memcpy(halves, &all_space, sizeof halves);
    if ((halves[0] & halves[1]) != ~std::uint64_t{0})
        return false;
    std::uint64_t counts[2];
    std::memcpy(counts, &feeds, sizeof counts);
    // Adds up the eight byte-wide sums, each at most 8, in the top byte.
    line_feeds += static_cast<std::int64_t>(((counts[0] + counts[1]) * 0x0101010101010101U) >> 56U);
    return true;
}

constexpr bool is_line_end(char character)
{
    return character == '\n' || character == '\r';
}

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// What Ctrl-D sends in raw mode.
constexpr char END_OF_TRANSMISSION = '\x04';

} // namespace

SpaceRun leading_space(std::string_view bytes, LineCounter lines)
{
    SpaceRun run{0, lines};
    // Most runs are a line end or a space or two between grades.
    for (std::size_t const short_run = std::min<std::size_t>(bytes.size(), 8); run.length < short_run;
         ++run.length) {
        if (!is_entry_space(bytes[run.length]))
            return run;
        run.lines.take(bytes[run.length]);
    }
    while (run.length < bytes.size()) {
        std::int64_t line_feeds = 0;
        if (bytes.size() - run.length >= BLOCK_SIZE &&
            block_is_plain_space(bytes.data() + run.length, line_feeds)) {
            // A line feed that begins the block ends no line of its own
            // after a carriage return.
            run.lines.line_ends +=
                line_feeds - (run.lines.after_carriage_return && bytes[run.length] == '\n' ? 1 : 0);
            run.lines.after_carriage_return = false;
            run.length += BLOCK_SIZE;
            continue;
        }
        // A block with a carriage return or the end of the run in it, or
        // the last bytes: one at a time, to the end of the block.
        std::size_t const block_end = std::min(bytes.size(), run.length + BLOCK_SIZE);
        for (; run.length < block_end; ++run.length) {
            if (!is_entry_space(bytes[run.length]))
                return run;
            run.lines.take(bytes[run.length]);
        }
    }
    return run;
}

Entry EntryReader::next_entry()
{
    if (!started_) {
        started_ = true;
        if (!skip_byte_order_mark())
            return {.kind = EntryKind::utf16_input};
    }
    if (std::optional<EntryKind> const stop = skip_to_entry())
        return entry_for(*stop);

    // An entry that lies in the buffer is taken where it is; one that runs
    // past the end of what was read is gathered across refills.
    std::int64_t const line = lines_.line_ends + 1;
    std::size_t const begin = begin_;
    begin_ = end_of_entry();
    std::string_view const text =
        begin_ < end_ || line_cut_short_
            ? std::string_view{input_.data() + begin, std::min(begin_ - begin, MAX_ENTRY_LENGTH + 1)}
            : gather_entry(begin);
    // A failed read ends the entry; a write fails only before a prompt,
    // and none is written inside an entry.
    if (state_ == State::read_failed)
        return entry_for(EntryKind::end_of_input);
    line_has_entry_ = true;
    at_line_start_ = false;
    lines_.after_carriage_return = false;
    // From a file or a pipe nothing after an entry too long to be a grade
    // is looked at, what is buffered included.
    if (is_overlong(text) && !terminal_.is_terminal) {
        state_ = State::ended;
        end_ = begin_;
    }

    if (auto const grade = parse_grade(text))
        return {.kind = EntryKind::grade, .grade = *grade, .text = text};
    return {.kind = EntryKind::invalid,
            .text = text,
            .line = terminal_.is_terminal ? 0 : line + lines_before_start()};
}

// The entry that begins at `begin` and runs past the end of what was read,
// gathered in the entry buffer across refills up to the white space or the
// end of input that ends it.
std::string_view EntryReader::gather_entry(std::size_t begin)
{
    std::size_t length = 0;
    for (std::size_t piece = begin;;) {
        // An entry too long to be a grade is still one entry: its first
        // bytes are kept, the rest passes by.
        std::size_t const kept = std::min(begin_ - piece, MAX_ENTRY_LENGTH + 1 - length);
        std::memcpy(entry_.data() + length, input_.data() + piece, kept);
        length += kept;
        // A canonical terminal hands lines over whole: an entry runs on
        // past a read only in a file, a pipe or raw mode. From a file or a
        // pipe it may never end (/dev/zero): once it is too long to be a
        // grade, nothing more is read.
        if (begin_ < end_ || (length > MAX_ENTRY_LENGTH && !terminal_.is_terminal) || !refill())
            return {entry_.data(), length};
        piece = 0;
        begin_ = end_of_entry();
    }
}

inline std::size_t EntryReader::end_of_entry() const
{
    std::size_t end = begin_;
    while (end < end_ && !is_entry_space(input_[end]))
        ++end;
    return end;
}

// Editors on Windows often begin a UTF-8 file with a byte-order mark, which
// is skipped. A file saved as UTF-16 begins with one too, and its grades
// cannot be read: false then.
bool EntryReader::skip_byte_order_mark()
{
    constexpr std::string_view utf16_marks[] = {"\xFF\xFE", "\xFE\xFF"};
    auto const may_become_a_mark = [this, &utf16_marks] {
        std::string_view const start = buffered();
        return start.size() < BYTE_ORDER_MARK.size() &&
               (BYTE_ORDER_MARK.starts_with(start) || utf16_marks[0].starts_with(start) ||
                utf16_marks[1].starts_with(start));
    };
    while (may_become_a_mark() && read_more()) {
    }
    std::string_view const start = buffered();
    if (start.starts_with(BYTE_ORDER_MARK))
        begin_ += BYTE_ORDER_MARK.size();
    return !start.starts_with(utf16_marks[0]) && !start.starts_with(utf16_marks[1]);
}

// Skips white space up to the next entry. At a terminal a line with nothing
// else on it stops there, so that the prompt can be asked again: a person who
// pressed Enter alone would otherwise face a screen with no prompt on it.
// In raw mode, Ctrl-D on a line with nothing typed on it ends the input, as
// the terminal itself makes it do in canonical mode.
std::optional<EntryKind> EntryReader::skip_to_entry()
{
    for (;;) {
        if (terminal_.is_terminal) {
            while (begin_ < end_ && is_entry_space(input_[begin_])) {
                char const byte = input_[begin_++];
                // The line feed of a CR LF ends no line of its own.
                bool const ends_a_line = is_line_end(byte) && !(byte == '\n' && lines_.after_carriage_return);
                lines_.after_carriage_return = byte == '\r';
                at_line_start_ = is_line_end(byte);
                if (!ends_a_line)
                    continue;
                if (!line_has_entry_)
                    return EntryKind::blank_line;
                line_has_entry_ = false;
            }
            if (!terminal_.canonical && at_line_start_ && begin_ < end_ &&
                input_[begin_] == END_OF_TRANSMISSION) {
                state_ = State::ended;
                return EntryKind::end_of_input;
            }
        } else {
            // A line end, or a space or two, stands between most grades;
            // longer runs are skipped a block at a time.
            for (std::size_t const short_run = std::min(end_, begin_ + 2);
                 begin_ < short_run && is_entry_space(input_[begin_]); ++begin_)
                lines_.take(input_[begin_]);
            if (begin_ < end_ && is_entry_space(input_[begin_]))
                skip_long_space();
        }
        if (begin_ < end_)
            return std::nullopt;
        if (!refill())
            return EntryKind::end_of_input;
    }
}

void EntryReader::skip_long_space()
{
    SpaceRun const space = leading_space(buffered(), lines_);
    begin_ += space.length;
    lines_ = space.lines;
}

void EntryReader::start_dropping()
{
    key_by_key_.emplace();
    dropped_a_key_ = false;
    // A canonical terminal handed the typo's line over whole, or cut short
    // by Ctrl-D.
    typo_line_ended_ = reads_whole_lines_;
    std::string_view const rest = buffered();
    begin_ = 0;
    end_ = 0;
    // Echoed already, and the screen told so when it was read.
    drop(rest);
    // What was typed ahead with the typo was echoed with it, before the
    // prompt that it answered.
    while (drop_arriving(0, typed_ahead_)) {
    }
}

bool EntryReader::discard_pending()
{
    if (!key_by_key_)
        start_dropping();
    // In raw mode the end of the typo's line may still be on its way.
    while (!typo_line_ended_ && drop_arriving(-1)) {
    }
    while (drop_arriving(QUIET_MILLISECONDS)) {
    }
    key_by_key_.reset();
    // What came after the quiet, as the modes were put back.
    os::discard_typed_input();
    line_has_entry_ = false;
    at_line_start_ = true;
    line_cut_short_ = false;
    return dropped_a_key_;
}

// Waits up to `milliseconds` for input, and drops what comes, which the
// terminal echoed before or after what was written last; whether any came.
bool EntryReader::drop_arriving(int milliseconds, bool echoed_before_output)
{
    os::DroppedInput const arrived = os::drop_arriving_input(milliseconds, dropped_.data(), dropped_.size());
    if (!arrived.arrived)
        return false;
    std::string_view const bytes{dropped_.data(), arrived.count};
    // Nothing to see is Ctrl-D at a terminal that stayed canonical.
    dropped_a_key_ = dropped_a_key_ || bytes.empty();
    drop(bytes);
    screen_.input_echoed(key_by_key_->modes(), bytes, echoed_before_output);
    return true;
}

// Counts what bytes hold, which are dropped: line ends and keys.
void EntryReader::drop(std::string_view bytes)
{
    for (char const byte : bytes) {
        typo_line_ended_ = typo_line_ended_ || is_line_end(byte);
        dropped_a_key_ = dropped_a_key_ || !is_entry_space(byte);
        lines_.take(byte);
    }
}

// The line ends in a file on standard input before the point where this run
// began to read it: another run may have read the start of the same file.
// Counted once, at the first message that names a line, and kept: that point
// does not move when another holder of the same open file moves its offset
// later.
std::int64_t EntryReader::lines_before_start()
{
    if (lines_before_start_)
        return *lines_before_start_;
    LineCounter lines;
    std::optional<std::uint64_t> const position = os::input_position();
    if (position && *position > bytes_read_) {
        std::uint64_t const start = *position - bytes_read_;
        std::array<char, 4096> chunk; // only the bytes read are looked at
        std::uint64_t offset = 0;
        while (offset < start) {
            os::ReadResult const read = os::read_input_at(
                offset, chunk.data(),
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), start - offset)));
            if (read.count == 0) // a failure, or a file that shrank: the count stops there
                break;
            for (std::size_t index = 0; index < read.count; ++index)
                lines.take(chunk[index]);
            offset += read.count;
        }
        // The run began between the CR and the LF of one line end, and
        // counted the LF as a line end of its own.
        if (offset == start && lines.after_carriage_return &&
            os::read_input_at(start, chunk.data(), 1).count == 1 && chunk[0] == '\n')
            --lines.line_ends;
    }
    lines_before_start_ = lines.line_ends;
    return lines.line_ends;
}

void EntryReader::give_back_unread() const
{
    if (!terminal_.is_terminal && begin_ < end_)
        os::unread_input(end_ - begin_);
}

bool EntryReader::refill()
{
    begin_ = 0;
    end_ = 0;
    return read_more();
}

// Reads more input after what is buffered.
bool EntryReader::read_more()
{
    if (state_ != State::open)
        return false;
    std::optional<bool> const echoed_before_prompt = show_prompt();
    if (!echoed_before_prompt)
        return false;
    os::ReadResult const read = os::read_input(input_.data() + end_, input_.size() - end_);
    if (read.error != 0) {
        state_ = State::read_failed;
        error_ = read.error;
        return false;
    }
    if (read.count == 0) {
        state_ = State::ended;
        return false;
    }
    std::string_view const bytes{input_.data() + end_, read.count};
    end_ += read.count;
    bytes_read_ += read.count;
    took_from_terminal(bytes, *echoed_before_prompt);
    return true;
}

// Writes what the tied output holds, the prompt the coming read answers;
// nothing when it could not be written, otherwise whether what the read will
// get was typed ahead, and so echoed before the prompt.
inline std::optional<bool> EntryReader::show_prompt()
{
    // Lines typed ahead were echoed before the prompt that is about to be
    // written; lines still to come will be echoed after it.
    bool const typed_ahead = echoes_ && tied_output_.has_pending() && os::input_waiting();
    if (os::Error const error = tied_output_.flush(); error != 0) {
        state_ = State::write_failed;
        error_ = error;
        return std::nullopt;
    }
    return typed_ahead;
}

// What a read at a terminal tells: where a line cut short by Ctrl-D ended,
// and what the echo did to the screen.
inline void EntryReader::took_from_terminal(std::string_view bytes, bool echoed_before_prompt)
{
    // After a Ctrl-D in the middle of a line, what is typed next begins a
    // line of its own.
    if (line_cut_short_)
        line_has_entry_ = false;
    line_cut_short_ = reads_whole_lines_ && !is_line_end(bytes.back());
    typed_ahead_ = echoed_before_prompt;
    echoed(bytes, echoed_before_prompt);
}

// The one place the screen learns what the terminal echoed.
inline void EntryReader::echoed(std::string_view bytes, bool before_prompt)
{
    if (echoes_)
        screen_.input_echoed(terminal_, bytes, before_prompt);
}

// The entry that stands for where reading stopped: the input's end, or the
// failure that ended it.
Entry EntryReader::entry_for(EntryKind kind) const
{
    if (state_ == State::read_failed)
        return {.kind = EntryKind::read_failed, .error = error_};
    if (state_ == State::write_failed)
        return {.kind = EntryKind::write_failed, .error = error_};
    return {.kind = kind};
}
