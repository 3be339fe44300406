// SPDX-License-Identifier: MIT
#include "output.hpp"

// The buffer is filled only up to its end, and emptied by every flush,
// failed or not: a print that needs no more than the buffer holds, as the
// callers' static_asserts make sure, cannot make it overflow.
os::Error Output::flush(char first)
{
    std::size_t const used = used_;
    used_ = 0;
    if (error_ != 0 || used == 0)
        return error_;
    // The byte kept in front takes what comes first, and both go out in one
    // write.
    std::size_t start = 1;
    if (first != '\0') {
        buffer_[0] = first;
        start = 0;
    }
    error_ = os::write_all(streams_, stream_, {buffer_.data() + start, used + 1 - start});
    return error_;
}
