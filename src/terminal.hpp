// SPDX-License-Identifier: MIT
#pragma once

#include "system.hpp"
#include "white_space.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// What a terminal does to a run: the modes of the one on standard input,
// read once; where the cursor stands on the screen; which lines it hands
// over are empty, and when Ctrl-D ends the input; what is dropped after a
// typo; and whether what is written next must begin with a line break.

// How long the terminal must have been quiet after a typo before the grade
// is asked for again: a paste, or a burst of typing, can reach the program in
// pieces some way apart, and none of it may answer the prompt asked again.
inline constexpr int QUIET_MILLISECONDS = 500;

// How much of what is dropped after a typo one read may take.
inline constexpr std::size_t DROP_BUFFER_SIZE = 4096;

// What is dropped after a typo, apart from the input, where the typo's own
// text may still lie while its message is written; and what the program
// shows of it, two bytes at most for each.
struct DropBuffer {
    std::array<char, DROP_BUFFER_SIZE> typed;
    std::array<char, 2 * DROP_BUFFER_SIZE> shown;
};

// Where the echo of what is typed leaves the cursor: at the start of a
// fresh row, behind text on its row, on a fresh row but not at its start (a
// line feed echoed without output processing only moves it down), or
// where it was.
enum class Cursor { fresh_line, behind_text, below_text, unmoved };

// Where the cursor stands on a terminal that shows standard output, standard
// error and the echo of what is typed: behind whichever of them reached it
// last.
class Screen {
  public:
    // Standard output wrote text on it; line_open: not ending with a line break.
    void output_shown(bool line_open)
    {
        output_line_open_ = line_open;
        echo_is_last_ = false;
        enter_unseen_ = false;
    }

    // The terminal echoed bytes that were typed, as its modes have it:
    // after what standard output showed last, or, typed ahead, before it.
    void input_echoed(os::InputTerminal const& terminal, std::string_view bytes, bool before_output = false);

    // The program showed what was typed itself, which left the cursor so.
    void echo_written(Cursor cursor);

    // Enter was pressed at a terminal that showed nothing of it: the cursor
    // still stands where the last text left it.
    void enter_unseen() { enter_unseen_ = true; }

    void message_shown()
    {
        output_line_open_ = false;
        echo_cursor_ = Cursor::fresh_line;
        echo_is_last_ = false;
        enter_unseen_ = false;
    }

    // Whether the cursor stands behind text on its line, or at the start of
    // one that text stands on. When standard output goes elsewhere, only the
    // echo and the messages reach the screen, whatever order they came in.
    [[nodiscard]] bool line_open(bool output_on_screen) const
    {
        return echo_decides(output_on_screen) ? echo_line_open() : output_line_open_;
    }

    // Whether the echo decides where the cursor stands: it came last, or
    // standard output goes elsewhere.
    [[nodiscard]] bool echo_decides(bool output_on_screen) const
    {
        return echo_is_last_ || !output_on_screen;
    }

    // Whether the echo left the cursor behind text on its line.
    [[nodiscard]] bool echo_line_open() const { return echo_cursor_ == Cursor::behind_text; }

    // What a text written where the echo left the cursor must begin with to
    // start a row of its own at its start: a line feed, a carriage return,
    // or nothing ('\0').
    [[nodiscard]] char echo_line_start() const
    {
        return echo_cursor_ == Cursor::behind_text ? '\n' : echo_cursor_ == Cursor::below_text ? '\r' : '\0';
    }

    // Whether the last thing on the screen is an echo that did not end its line.
    [[nodiscard]] bool echo_left_line_open() const { return echo_is_last_ && echo_line_open(); }

    // Whether what standard output wrote last did not end its line.
    [[nodiscard]] bool output_line_open() const { return output_line_open_; }

    [[nodiscard]] bool enter_was_unseen() const { return enter_unseen_; }

  private:
    bool output_line_open_ = false;
    Cursor echo_cursor_ = Cursor::fresh_line;
    bool echo_is_last_ = false;
    bool enter_unseen_ = false;
};

class Terminal {
  public:
    // Where the white space that a terminal handed over stops the reading
    // of an entry: not at all, at a line with nothing else on it, so that
    // the prompt can be asked again, or at a Ctrl-D that ends the input.
    enum class SpaceEnd { entry_or_more, blank_line, end_of_input };
    struct Space {
        std::size_t length = 0; // the white space taken
        SpaceEnd end = SpaceEnd::entry_or_more;
    };

    explicit Terminal(DropBuffer& dropped) : modes_(os::input_terminal()), dropped_(dropped) {}

    // Whether standard input is a terminal.
    [[nodiscard]] bool is_input() const { return modes_.is_terminal; }

    // Whether stream is a terminal; asked once.
    [[nodiscard]] bool shows(os::Stream stream);

    // What stream must write first for what it writes next to stand on a
    // line of its own, at its start: a line feed ('\n'), a carriage return
    // ('\r') or nothing ('\0'). On a terminal, it follows where the cursor
    // stands behind an echo or behind what the other stream wrote, or behind
    // a prompt after an Enter that the terminal did not show; in a file or a
    // pipe that standard error shares with standard output, a line break
    // comes behind a prompt. What standard output wrote leaves a line open
    // for standard output to go on.
    [[nodiscard]] char line_start(os::Stream stream);

    // Whether a read made now would get what was typed ahead, echoed before
    // the output that is about to be written.
    [[nodiscard]] bool typed_ahead(bool output_pending) const
    {
        return echoes_ && output_pending && os::input_waiting();
    }

    // A read took bytes from standard input, typed ahead or not.
    void took(std::string_view bytes, bool typed_ahead);

    // Whether the last read ended an entry where it ended: a line cut short
    // by Ctrl-D at a canonical terminal.
    [[nodiscard]] bool read_ended_entry() const { return line_cut_short_; }

    // Takes the white space at the start of bytes, counting its lines in
    // lines. A line with nothing else on it stops there: a person who
    // pressed Enter alone would otherwise face a screen with no prompt on it.
    // In raw mode, Ctrl-D on a line with nothing typed on it ends the input,
    // as the terminal itself makes it do in canonical mode.
    [[nodiscard]] Space take_space(std::string_view bytes, LineCounter& lines);

    // An entry was taken from the current line.
    void entry_taken()
    {
        line_has_entry_ = true;
        at_line_start_ = false;
    }

    void output_shown(bool line_open) { screen_.output_shown(line_open); }
    void message_shown() { screen_.message_shown(); }
    [[nodiscard]] Screen const& screen() const { return screen_; }

    // The wait after a typo, in two steps. Before its message: has the
    // terminal hand over each key as it is typed, and drops rest, what was
    // read after the typo, and what has come since, all of it echoed by the
    // terminal already, so that where the echo left the cursor is known.
    void start_wait(std::string_view rest, LineCounter& lines);

    // After the message: drops what comes until the terminal has been quiet
    // for QUIET_MILLISECONDS after the end of a line: a line begun is
    // dropped through its end (Enter, or Ctrl-D), however long the pauses in
    // it, so that no part of it can answer the prompt asked again. Shows what
    // it drops as it comes, in a form that moves the cursor only on along
    // its row or to the next; puts the terminal's modes back. Returns whether
    // a key other than white space was dropped.
    [[nodiscard]] bool finish_wait(LineCounter& lines);

    // Ends the wait at once, the modes put back: the run ends.
    void abandon_wait() { key_by_key_.reset(); }

    // Drops what was typed ahead, which is no answer to a question not asked
    // yet.
    static void drop_typed_ahead() { os::discard_typed_input(); }

    // Waits for Enter, or for the input to end or fail.
    static void wait_for_enter();

  private:
    // Who showed what is dropped: the terminal before the wait began, echoed
    // before or after what standard output wrote last, or the wait itself.
    enum class Shown { before_output, after_output, in_the_wait };

    [[nodiscard]] bool drop_arriving(int milliseconds, LineCounter& lines, Shown shown);
    [[nodiscard]] std::string_view drop(std::string_view bytes, LineCounter& lines, os::Echo echo);
    void show(std::string_view shown, Cursor cursor);

    os::InputTerminal modes_;
    // Whether the terminal shows anything of what is typed.
    bool echoes_ = modes_.echoes || (modes_.canonical && modes_.echoes_line_ends);
    // A canonical terminal hands over a line whole, or what came before a
    // Ctrl-D typed in it: either way, the end of a read is the end of a line.
    bool reads_whole_lines_ = modes_.is_terminal && modes_.canonical;
    std::optional<bool> output_is_terminal_;
    std::optional<bool> errors_is_terminal_;
    std::optional<bool> output_shares_errors_;
    Screen screen_;
    // Whether the current line has had an entry, whether nothing at all has
    // been typed on it yet, and whether the last read ended in the middle of
    // a line, with Ctrl-D.
    bool line_has_entry_ = false;
    bool at_line_start_ = true;
    bool line_cut_short_ = false;
    // Whether what the last read took was typed ahead of the prompt it
    // answers, and so echoed before it.
    bool typed_ahead_ = false;
    // While input is dropped after a typo: the terminal's modes for it,
    // whether a line is open, begun and not ended yet (the typo's own, or
    // one typed since), and whether a key other than white space has been
    // dropped.
    std::optional<os::KeyByKey> key_by_key_;
    bool line_open_ = false;
    bool dropped_a_key_ = false;
    DropBuffer& dropped_;
};
