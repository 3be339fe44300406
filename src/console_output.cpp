// SPDX-License-Identifier: MIT
#include "console_output.hpp"

#include "number_text.hpp"

#include <algorithm>
#include <cstring>

os::Error Output::flush()
{
    std::string_view const pending{buffer_.data(), used_};
    used_ = 0;
    if (error_ != 0 || pending.empty())
        return error_;
    // Where the terminal's echo left the cursor behind what was typed, what
    // comes next starts on a line of its own.
    if (screen_ != nullptr && screen_->echo_left_line_open() && os::is_terminal(stream_))
        error_ = os::write_all(stream_, "\n");
    if (error_ == 0)
        error_ = os::write_all(stream_, pending);
    if (error_ == 0 && screen_ != nullptr)
        screen_->output_shown(pending.back() != '\n');
    return error_;
}

// The buffer is filled only up to its end and emptied by every flush, failed
// or not, so no caller can make it overflow.
void Output::put(std::string_view text)
{
    while (!text.empty()) {
        if (used_ == buffer_.size() && flush() != 0)
            return;
        std::size_t const count = std::min(buffer_.size() - used_, text.size());
        std::memcpy(buffer_.data() + used_, text.data(), count);
        used_ += count;
        text.remove_prefix(count);
    }
}

void Output::put(std::int64_t number)
{
    put(integer_text(number).view());
}

void Output::put(float number)
{
    put(fixed_text(number).view());
}
