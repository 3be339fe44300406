// SPDX-License-Identifier: MIT
#pragma once

#include "system.hpp"

#include <string_view>

// What has to happen around each read of standard input, which may wait
// for a person. The reader calls it and knows nothing of what it does. The
// screen shows standard output before the read, so that the prompt it
// answers is on the screen, and hears after it what the read took, which a
// terminal echoed.
class ReadHook {
  public:
    // 0, or why what had to come first failed; the read is then not made.
    [[nodiscard]] virtual os::Error before_read() = 0;
    virtual void after_read(std::string_view bytes) = 0;

  protected:
    ReadHook() = default;
    ReadHook(ReadHook const&) = default;
    ReadHook& operator=(ReadHook const&) = default;
    ReadHook(ReadHook&&) = default;
    ReadHook& operator=(ReadHook&&) = default;
    ~ReadHook() = default;
};
