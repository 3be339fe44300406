// SPDX-License-Identifier: MIT
// The messages on simulated streams: each failure's reason in the program's
// own words, and the advice.

#include "message_texts.hpp"
#include "messages.hpp"
#include "reader_fixture.hpp"
#include "simulated_system.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The messages, written through a screen on simulated streams.
using Messages = Reading;

// Cases are built as aggregates, by position: the name, the failure, the reason of a read and,
// where it differs, the reason of a write. A change in the order of the members changes what each
// case in the list below means.
struct ReasonCase {
    std::string name;
    std::optional<os::Failure> failure;  // none: a failure without words of its own
    std::string reason;                  // of a read
    // Starts as a copy of `reason`, so it has to be declared after it: members are initialized in
    // the order of their declaration. The no_space case gives three values and expects "disco
    // cheio" both ways; reader_gone gives four, since the program at the other end wrote the input
    // but read the output.
    std::string written_reason = reason; // of a write
};

// GoogleTest finds this by the type of its argument and uses it to print the parameter, so it has
// to stay in the namespace of ReasonCase. Without it a failing case would be printed as raw bytes.
void PrintTo(ReasonCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

// Messages is already a GoogleTest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class Reasons : public Messages, public testing::WithParamInterface<ReasonCase> {};

// Both messages gather in one string of errors, so the write failure has to be printed before the
// read failure: the expected text joins them in that order.
TEST_P(Reasons, AreTheProgramsOwnWords)
{
    ReasonCase const& expected = GetParam();
    // The case without a failure of its own runs as `other`, and its expected words then come from
    // the system instead of from `reason`.
    simulated_streams.failure = expected.failure.value_or(os::Failure::other);
    // Each case passes the same ENOMEM, so a reason such as "disco cheio" can come only from the
    // kind of failure set on the streams, not from the error number.
    show_message([](Output& errors) { print_write_failure(errors, ENOMEM); });
    EXPECT_TRUE(show_output_and_message([](Output& errors) { print_read_failure(errors, ENOMEM); }));
    // Copied into a string, because a later call of strerror may overwrite the text it returned.
    std::string const system_words = std::strerror(ENOMEM);
    EXPECT_EQ(simulated_streams.errors,
              write_failure(expected.failure ? expected.written_reason : system_words) +
                  read_failure(expected.failure ? expected.reason : system_words));
}

// The last argument turns each case's name into the end of its test's name, so names have to be
// unique here and hold only ASCII letters, digits and underscores. The same goes for the other
// lists below.
INSTANTIATE_TEST_SUITE_P(
    Failures, Reasons,
    testing::Values(ReasonCase{"no_space", os::Failure::no_space, reason_text::NO_SPACE},
                    ReasonCase{"quota_exceeded", os::Failure::quota_exceeded, reason_text::QUOTA_EXCEEDED},
                    ReasonCase{"file_too_large", os::Failure::file_too_large, reason_text::FILE_TOO_LARGE},
                    ReasonCase{"reader_gone", os::Failure::reader_gone, reason_text::WRITER_GONE,
                               reason_text::READER_GONE},
                    ReasonCase{"not_open", os::Failure::not_open, reason_text::NOT_OPEN},
                    ReasonCase{"open_the_other_way", os::Failure::open_the_other_way,
                               reason_text::OPEN_FOR_WRITING, reason_text::OPEN_FOR_READING},
                    ReasonCase{"directory", os::Failure::directory, reason_text::DIRECTORY},
                    ReasonCase{"permission", os::Failure::permission, reason_text::PERMISSION},
                    ReasonCase{"device", os::Failure::device, reason_text::DEVICE},
                    ReasonCase{"unsuitable", os::Failure::unsuitable, reason_text::NOT_FOR_READING,
                               reason_text::NOT_FOR_WRITING},
                    ReasonCase{"any_other", std::nullopt, ""}),
    [](auto const& info) { return info.param.name; });

// An entry is a part of the line read: what follows it in memory is no part
// of the advice.
TEST_F(Messages, AdviceLooksOnlyAtTheEntry)
{
    // The byte after the entry is a digit on purpose. The entry is "5,", which ends in its comma
    // and gets the general advice; code that looked one byte further would see "5,5" and offer
    // "5.5" instead.
    std::string_view const line = "5,5";
    EXPECT_TRUE(show_output_and_message(
        [&](Output& errors) { print_invalid_entry(errors, false, 0, 1, line.substr(0, 2), 1); }));
    EXPECT_EQ(simulated_streams.errors, invalid_in_file(1, 0, 1, "5,"));
}

// The advice for a decimal comma: given only where points in place of the
// commas make a grade of the entry, where a digit follows the comma, and
// where the whole entry is shown; from a file as at a terminal, where
// without it the message says "Digite" for "Use".
struct AdviceCase {
    std::string name;
    std::string entry;
    // Differs from `entry` where the message cuts it: the first 40 bytes of these entries, then
    // "...".
    std::string shown;
    std::optional<std::string> corrected; // none: no advice of its own
    int line = 3;
    int student = 1;
    int grade_number = 1;
};

void PrintTo(AdviceCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class DecimalComma : public Messages, public testing::WithParamInterface<AdviceCase> {};

// Each entry is reported twice, as from a file and then as typed, and the two messages are
// compared as one text. The order of the loop therefore has to match the order of the expected
// parts.
TEST_P(DecimalComma, GetsAdviceOnlyWhereAPointMakesAGrade)
{
    AdviceCase const& expected = GetParam();
    for (bool const at_terminal : {false, true}) {
        // The line number is passed for the terminal as well, where the expected message has no
        // place for it.
        show_message([&](Output& errors) {
            print_invalid_entry(errors, at_terminal, expected.student, expected.grade_number, expected.entry,
                                expected.line);
        });
    }
    // A correction is worded alike in both messages. Without one, each falls back to its own
    // general advice, which is why the choice is left open here and made with value_or below.
    std::optional<std::string> const advice =
        expected.corrected ? std::optional{decimal_point_advice(*expected.corrected)} : std::nullopt;
    EXPECT_EQ(simulated_streams.errors,
              invalid_in_file(expected.line, expected.student, expected.grade_number, expected.shown,
                              advice.value_or(number_advice())) +
                  invalid_at_terminal(expected.student, expected.grade_number, expected.shown,
                                      advice.value_or(typed_number_advice())));
}

// The length cases sit on both sides of the cut. "7," and 38 fives make 40 bytes, shown whole and
// corrected; with 39 fives the entry has 41 bytes, is cut to 40 and "...", and gets the general
// advice, though a point would still make a number of it.
INSTANTIATE_TEST_SUITE_P(
    Entries, DecimalComma,
    testing::Values(AdviceCase{"decimal_comma", "7,5", "7,5", "7.5", 1, 0, 1},
                    AdviceCase{"decimal_comma_at_the_second_grade", "8,5", "8,5", "8.5", 2, 0, 2},
                    AdviceCase{"decimal_comma_at_a_later_student", "10,25", "10,25", "10.25"},
                    AdviceCase{"decimal_comma_with_sign_and_exponent", "-1,5e1", "-1,5e1", "-1.5e1"},
                    AdviceCase{"decimal_comma_before_the_first_digit", ",5", ",5", ".5"},
                    AdviceCase{"decimal_comma_before_a_zero", "10,0", "10,0", "10.0"},
                    AdviceCase{"decimal_comma_before_a_nine", "0,9", "0,9", "0.9"},
                    AdviceCase{"two_commas_get_no_advice", "7,5,5", "7,5,5", std::nullopt},
                    AdviceCase{"letters_with_a_comma_get_no_advice", "a,b", "a,b", std::nullopt},
                    AdviceCase{"a_lone_comma_gets_no_advice", ",", ",", std::nullopt},
                    AdviceCase{"a_comma_that_ends_the_entry_gets_no_advice", "5,", "5,", std::nullopt},
                    AdviceCase{"a_comma_before_a_letter_gets_no_advice", "5,a", "5,a", std::nullopt},
                    AdviceCase{"a_comma_before_a_point_gets_no_advice", "5,.5", "5,.5", std::nullopt},
                    AdviceCase{"a_comma_that_a_point_would_not_mend_gets_no_advice", "7,5x", "7,5x",
                               std::nullopt},
                    AdviceCase{"a_comma_before_an_exponent_gets_no_advice", "5,e1", "5,e1", std::nullopt},
                    AdviceCase{"a_comma_in_forty_bytes_gets_advice", "7," + std::string(38, '5'),
                               "7," + std::string(38, '5'), "7." + std::string(38, '5')},
                    AdviceCase{"a_comma_in_a_longer_entry_gets_no_advice", "7," + std::string(39, '5'),
                               "7," + std::string(38, '5') + "...", std::nullopt},
                    AdviceCase{"a_comma_in_a_much_longer_entry_gets_no_advice", "7," + std::string(3000, '5'),
                               "7," + std::string(38, '5') + "...", std::nullopt}),
    [](auto const& info) { return info.param.name; });

// The other advice: for a space other than the plain one, given where the
// entry would be grades, or nothing at all, were each such space a plain
// one; and for an entry longer than any grade, whatever it holds. Each is
// worded for a file or a pipe and for a terminal.
enum class Advised { number, other_space, too_long };

struct OtherAdviceCase {
    std::string name;
    std::string entry;
    // Bytes of the special spaces are expected as visible escapes: the two bytes c2 a0 appear as
    // the eight characters \xc2\xa0.
    std::string shown;
    Advised advised;
};

void PrintTo(OtherAdviceCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

class Advice : public Messages, public testing::WithParamInterface<OtherAdviceCase> {};

TEST_P(Advice, SaysWhatIsWrongWithTheEntry)
{
    OtherAdviceCase const& expected = GetParam();
    // In room of its own size, so that a sanitizer sees a look past its end.
    std::vector<char> const bytes(expected.entry.begin(), expected.entry.end());
    // The view ends where the vector does. A std::string keeps a null after its last character, so
    // a read one past the entry would go unnoticed there.
    std::string_view const entry{bytes.data(), bytes.size()};
    for (bool const at_terminal : {false, true})
        show_message([&](Output& errors) { print_invalid_entry(errors, at_terminal, 2, 2, entry, 7); });
    // Picks the expected text for one of the two places. `number` leaves the switch for the
    // general advice at the end, and `too_long` has the same words in both places.
    auto const advice = [&](bool at_terminal) {
        switch (expected.advised) {
        case Advised::other_space:
            return at_terminal ? typed_other_space_advice() : other_space_advice();
        case Advised::too_long:
            return too_long_advice();
        case Advised::number:
            break;
        }
        return at_terminal ? typed_number_advice() : number_advice();
    };
    EXPECT_EQ(simulated_streams.errors, invalid_in_file(7, 2, 2, expected.shown, advice(false)) +
                                            invalid_at_terminal(2, 2, expected.shown, advice(true)));
}

// Repeats a whole text, which the fill constructor of std::string cannot do, as it repeats a
// single character. A count of 0 gives an empty string.
std::string repeated(std::string const& text, std::size_t count)
{
    std::string result;
    for (std::size_t index = 0; index < count; ++index)
        result += text;
    return result;
}

std::string const NO_BREAK_SPACE = "\xc2\xa0";
// The backslashes are doubled, so this holds the escapes as text and not the bytes they stand for.
std::string const SHOWN_NO_BREAK_SPACE = "\\xc2\\xa0";

// Some literals are split because a hex escape takes in every hex digit after it: "\xaf" followed
// directly by 8 would be read as one longer escape. At the length limit, 4095 ones and an x make
// 4096 bytes and get the general advice, while 4097 ones are too long; 1366 repeats of a
// three-byte pair make 4098. The cut shows 20 such pairs, which are 40 characters but 60 bytes.
INSTANTIATE_TEST_SUITE_P(
    Entries, Advice,
    testing::Values(
        OtherAdviceCase{"a_no_break_space_after_a_grade", "7" + NO_BREAK_SPACE, "7" + SHOWN_NO_BREAK_SPACE,
                        Advised::other_space},
        OtherAdviceCase{"a_narrow_no_break_space_between_grades",
                        "7\xe2\x80\xaf"
                        "8.5",
                        "7\\xe2\\x80\\xaf"
                        "8.5",
                        Advised::other_space},
        OtherAdviceCase{"a_thin_space_before_a_grade",
                        "\xe2\x80\x89"
                        "7",
                        "\\xe2\\x80\\x89"
                        "7",
                        Advised::other_space},
        OtherAdviceCase{"spaces_in_a_row",
                        "7" + NO_BREAK_SPACE +
                            "\xe3\x80\x80"
                            "8",
                        "7" + SHOWN_NO_BREAK_SPACE +
                            "\\xe3\\x80\\x80"
                            "8",
                        Advised::other_space},
        OtherAdviceCase{"nothing_but_a_space", "\xe3\x80\x80", "\\xe3\\x80\\x80", Advised::other_space},
        OtherAdviceCase{"a_braille_blank", "6\xe2\xa0\x80", "6\\xe2\\xa0\\x80", Advised::other_space},
        OtherAdviceCase{"grades_and_spaces_longer_than_shown", repeated("1" + NO_BREAK_SPACE, 30),
                        repeated("1" + SHOWN_NO_BREAK_SPACE, 20) + "...", Advised::other_space},
        OtherAdviceCase{"a_space_beside_a_letter_gets_none", "7" + NO_BREAK_SPACE + "x",
                        "7" + SHOWN_NO_BREAK_SPACE + "x", Advised::number},
        OtherAdviceCase{"a_letter_before_a_space_gets_none", "x" + NO_BREAK_SPACE + "7",
                        "x" + SHOWN_NO_BREAK_SPACE + "7", Advised::number},
        OtherAdviceCase{"a_space_beside_a_decimal_comma_gets_none", "7,5" + NO_BREAK_SPACE,
                        "7,5" + SHOWN_NO_BREAK_SPACE, Advised::number},
        OtherAdviceCase{"a_hidden_space_gets_none", "7\xe2\x80\x8b", "7\\xe2\\x80\\x8b", Advised::number},
        OtherAdviceCase{"a_space_cut_short_gets_none", "7\xc2", "7\\xc2", Advised::number},
        OtherAdviceCase{"an_entry_of_4096_bytes_is_not_too_long", std::string(4095, '1') + "x",
                        std::string(40, '1') + "...", Advised::number},
        OtherAdviceCase{"an_entry_of_4097_bytes_is_too_long", std::string(4097, '1'),
                        std::string(40, '1') + "...", Advised::too_long},
        OtherAdviceCase{"too_long_with_a_decimal_comma", "7," + std::string(4095, '5'),
                        "7," + std::string(38, '5') + "...", Advised::too_long},
        OtherAdviceCase{"too_long_with_spaces", repeated("1" + NO_BREAK_SPACE, 1366),
                        repeated("1" + SHOWN_NO_BREAK_SPACE, 20) + "...", Advised::too_long}),
    [](auto const& info) { return info.param.name; });

// The advice for what a spreadsheet saves as CSV: a row that would be
// grades were each semicolon a space, and each decimal comma a point, from
// a file as at a terminal, shown corrected while the entry is shown whole;
// and a header row, the names of the columns separated by semicolons or
// commas, only on a file's first line.
struct SpreadsheetCase {
    std::string name;
    std::string entry;
    std::string shown;
    int line;
    // Kept apart from the terminal's advice because a header row has advice of its own only in a
    // file.
    std::string file_advice;
    std::string terminal_advice;
};

void PrintTo(SpreadsheetCase const& test_case, std::ostream* out)
{
    *out << test_case.name;
}

// A row that can be corrected, with the same advice in both places. `entry` also serves as the
// shown text, so this helper and the two below suit only entries that are neither cut nor escaped;
// the others are spelled out as a SpreadsheetCase.
SpreadsheetCase row(std::string name, std::string const& entry, std::string const& advice)
{
    return {std::move(name), entry, entry, 2, advice, advice};
}

SpreadsheetCase no_row(std::string name, std::string const& entry)
{
    return {std::move(name), entry, entry, 2, number_advice(), typed_number_advice()};
}

// `is_header` changes only the file's advice; at a terminal the general advice is expected even
// for a true header.
SpreadsheetCase header(std::string name, std::string const& entry, int line, bool is_header)
{
    return {std::move(name),      entry, entry, line, is_header ? header_row_advice() : number_advice(),
            typed_number_advice()};
}

class Spreadsheet : public Messages, public testing::WithParamInterface<SpreadsheetCase> {};

TEST_P(Spreadsheet, RowsAndHeadersGetAdviceOfTheirOwn)
{
    SpreadsheetCase const& expected = GetParam();
    for (bool const at_terminal : {false, true}) {
        show_message([&](Output& errors) {
            print_invalid_entry(errors, at_terminal, 0, 1, expected.entry, expected.line);
        });
    }
    EXPECT_EQ(simulated_streams.errors,
              invalid_in_file(expected.line, 0, 1, expected.shown, expected.file_advice) +
                  invalid_at_terminal(0, 1, expected.shown, expected.terminal_advice));
}

// Empty cells leave no space behind: ";7;;8;" becomes "7 8". Twenty times "1;" is 40 bytes, shown
// whole and corrected without its last semicolon; one more "1" makes 41, and the entry is cut and
// gets the general advice. The characters @, [, ` and { are the ASCII neighbours of A, Z, a and z,
// so a test for letters that is off by one at either end fails here.
INSTANTIATE_TEST_SUITE_P(
    Entries, Spreadsheet,
    testing::Values(
        row("two_grades", "7;8", semicolon_advice("7 8")),
        row("decimal_commas", "7,5;8", semicolon_advice("7.5 8", true)),
        row("signs_and_exponents", "-1,5e1;+2;.5", semicolon_advice("-1.5e1 +2 .5", true)),
        row("empty_cells_left_out", ";7;;8;", semicolon_advice("7 8")),
        row("one_grade_and_a_semicolon", "7,5;", semicolon_advice("7.5", true)),
        row("a_grade_of_one_character", "7;", semicolon_advice("7")),
        row("forty_bytes", repeated("1;", 20), semicolon_advice(repeated("1 ", 19) + "1")),
        SpreadsheetCase{"longer_than_shown", repeated("1;", 20) + "1", repeated("1;", 20) + "...", 2,
                        number_advice(), typed_number_advice()},
        no_row("a_cell_that_is_no_grade", "7;x"), no_row("a_comma_that_ends_a_cell", "7,;8"),
        no_row("two_commas_in_a_cell", "7,5,5;8"), no_row("semicolons_alone", ";;"),
        no_row("commas_without_semicolons", "7,5,8"), header("a_header_row", "Nome;P1;P2", 1, true),
        header("separated_by_commas", "Nome,P1,P2", 1, true),
        header("with_accents", "Média;Situação", 1, true), header("with_empty_cells", ";Nome;;P2;", 1, true),
        header("not_on_the_first_line", "Nome;P1;P2", 2, false), header("one_word", "Nome", 1, false),
        header("a_grade_among_the_words", "Nome;7", 1, false),
        header("an_exponent_is_a_grade", "P1;1e5", 1, false),
        header("a_cell_without_a_letter", "Nome;--", 1, false),
        header("capital_letters_at_the_ends", "A;Z", 1, true),
        header("small_letters_at_the_ends", "a;z", 1, true),
        header("characters_beside_the_letters", "@[;`{", 1, false),
        SpreadsheetCase{"a_delete_is_no_letter", "Nome;\x7f", "Nome;\\x7f", 1, number_advice(),
                        typed_number_advice()}),
    [](auto const& info) { return info.param.name; });

} // namespace
