// SPDX-License-Identifier: MIT
#pragma once

#include "reader.hpp"
#include "screen.hpp"
#include "system.hpp"

// The wait after a typo at a terminal, from the typo's message to the
// prompt asked again. Whatever was typed or pasted after the refused entry
// would answer the wrong prompt, so it is dropped: the rest of the typo's
// line, what was typed ahead, and everything typed until the terminal has
// been quiet for QUIET_MILLISECONDS after the end of a line. A line begun
// in the wait is dropped through its end (Enter, or Ctrl-D), however long
// the pauses inside it, so that no pause inside a grade can split it. What
// is dropped is shown as it comes, in a form that moves the cursor only on
// along its row or to the next. The terminal's own modes come back however
// the wait ends.

// How long the terminal must have been quiet after a typo before the grade
// is asked for again. A paste, or a burst of typing, can reach the program
// in pieces some way apart, and none of it may answer the prompt.
inline constexpr int QUIET_MILLISECONDS = 500;

// The message printed on the screen, the wait, and then, when a key was
// dropped, the note that says so. False when standard output could not be
// written before the message, whose failure is told instead: the run has
// to end.
[[nodiscard]] bool wait_after_typo(os::Streams const& streams, Reader& reader, Screen& screen);

// Before a console window of the run's own closes: what was typed after the
// last entry read is dropped, as after a typo, through the end of any line
// begun and until the terminal has been quiet. An Enter pressed twice after
// the last grade then cannot close the window before the report is read.
void wait_until_quiet(os::Streams const& streams, Reader& reader, Screen& screen);
