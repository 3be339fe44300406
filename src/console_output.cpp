// SPDX-License-Identifier: MIT
#include "console_output.hpp"

os::Error Output::flush()
{
    std::size_t const used = used_;
    used_ = 0;
    if (error_ != 0 || used == 0)
        return error_;
    // Where the terminal's echo left the cursor behind what was typed, what
    // comes next starts on a line of its own: the byte kept in front takes
    // the line break, and both go out in one write.
    std::size_t start = 1;
    if (screen_ != nullptr && screen_->echo_left_line_open() && os::is_terminal(stream_)) {
        buffer_[0] = '\n';
        start = 0;
    }
    error_ = os::write_all(stream_, {buffer_.data() + start, used + 1 - start});
    if (error_ == 0 && screen_ != nullptr)
        screen_->output_shown(text()[used - 1] != '\n');
    return error_;
}

// Standard output's longest print, the pass rates, is two numbers and 26
// bytes of text; the messages' buffer has its own check, in messages.cpp.
static_assert(OUTPUT_BUFFER_SIZE > 1 + 2 * NUMBER_TEXT_CAPACITY + 26);

// A print makes room for its parts at their longest, which every buffer
// has; the buffer is filled only up to its end and emptied by every flush,
// failed or not, so no print can make it overflow.
void Output::make_room()
{
    static_cast<void>(flush()); // a failure stays, and is told by the next flush
}
