// SPDX-License-Identifier: MIT
#pragma once

#include "messages.hpp"
#include "reader.hpp"
#include "screen.hpp"
#include "system.hpp"

#include <optional>
#include <string_view>

// The wait after a typo at a terminal, from the typo's message to the
// prompt asked again. Whatever was typed or pasted after the refused entry
// would answer the wrong prompt, so it is dropped: the rest of the typo's
// line, what was typed ahead, and everything typed until the terminal has
// been quiet for QUIET_MILLISECONDS after the end of a line. A line begun
// in the wait is dropped through its end (Enter, or Ctrl-D), however long
// the pauses inside it, so that no pause inside a grade can split it. What
// is dropped is shown as it comes, in a form that moves the cursor only on
// along its row or to the next; the terminal's own modes come back however
// the wait ends.

// How long the terminal must have been quiet after a typo before the grade
// is asked for again: a paste, or a burst of typing, can reach the program in
// pieces some way apart, and none of it may answer the prompt asked again.
inline constexpr int QUIET_MILLISECONDS = 500;

class TypoWait {
  public:
    // Before the typo's message: drops the rest of the typo's read, and what
    // the terminal holds by now, all of it echoed by the terminal already,
    // so that where the echo left the cursor is known when the message is
    // written.
    TypoWait(Reader& reader, Screen& screen);

    // After the message: drops what comes until the terminal is quiet.
    // Whether a key other than white space was dropped. The terminal's own
    // modes come back when the wait goes.
    [[nodiscard]] bool finish();

  private:
    // Who showed what is dropped: the terminal before the wait began, echoed
    // before or after what standard output wrote last, or the wait itself.
    enum class Shown { before_output, after_output, in_the_wait };

    [[nodiscard]] bool drop_arriving(int milliseconds, Shown shown);
    [[nodiscard]] std::string_view drop(std::string_view bytes, os::Echo echo);

    Reader& reader_;
    Screen& screen_;
    std::optional<os::KeyByKey> key_by_key_;
    // Whether a line is open, begun and not ended yet (the typo's own, or
    // one typed since), and whether a key other than white space has been
    // dropped.
    bool line_open_ = true;
    bool dropped_a_key_ = false;
};

// The message printed on the screen, the wait, and then, when a key was
// dropped, the note that says so. False when standard output could not be
// written before the message, whose failure is told instead: the run has
// to end. The terminal's modes are its own again either way.
[[nodiscard]] bool wait_after_typo(Reader& reader, Screen& screen);
