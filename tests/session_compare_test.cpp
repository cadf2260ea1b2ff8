// This session against a reference log, row by row, and the text of both.

#include "Data/session_compare.h"
#include "Data/session_text.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

// One row of the table: the summary row under test, what the session and the reference hold there
// (nullopt for no value), and the change expected back. relative is in percent of the reference:
// 72 against 60 is +12, and 12 / 60 is 20.
struct ChangeCase {
    const char* name;
    SummaryRow row;
    std::optional<double> session;
    std::optional<double> reference;
    std::optional<double> absolute;
    std::optional<double> relative;
    bool worse;
};

class RowChanges : public testing::TestWithParam<ChangeCase> {};

TEST_P(RowChanges, FollowTheRowsDirection)
{
    // Only c.row is set in otherwise default summaries, so each case sees that one row with
    // nothing else around it.
    const ChangeCase& c = GetParam();
    SessionSummary session;
    SessionSummary reference;
    session[c.row] = c.session;
    reference[c.row] = c.reference;
    const RowChange& change = compare_sessions(session, reference)[c.row];
    // absolute is compared exactly, relative only to within a few ULPs, since quotients such as
    // -100.0 / 6 need not come out bit for bit.
    EXPECT_EQ(change.absolute, c.absolute);
    // ASSERT stops the test before the dereference below when one side has a relative and the
    // other has none.
    ASSERT_EQ(change.relative.has_value(), c.relative.has_value());
    if (c.relative) {
        EXPECT_DOUBLE_EQ(*change.relative, *c.relative);
    }
    // worse follows the row's direction: lower is worse for FPS and available memory, higher for
    // frame time, temperatures and invalid frames, and samples and refresh rate are never worse
    // either way.
    EXPECT_EQ(change.worse, c.worse);
}

// The rounding cases take the change between the values as shown at the row's decimals: 71.96 and
// 72.04 both show as 72.0, so nothing changed; 71.96 against 71.94 is 72.0 against 71.9, a change
// of 0.1. Temperatures and refresh rate carry no percent, a reference of 0 gives none, and a
// missing value on either side gives no change at all.
INSTANTIATE_TEST_SUITE_P(
    Table, RowChanges,
    testing::Values(
        ChangeCase{.name = "higher_fps_is_better",
                   .row = SummaryRow::fps_average,
                   .session = 72,
                   .reference = 60,
                   .absolute = 12,
                   .relative = 20,
                   .worse = false},
        ChangeCase{.name = "lower_fps_is_worse",
                   .row = SummaryRow::fps_one_percent_low,
                   .session = 60,
                   .reference = 72,
                   .absolute = -12,
                   .relative = -100.0 / 6,
                   .worse = true},
        ChangeCase{.name = "higher_frame_time_is_worse",
                   .row = SummaryRow::frame_time_p99,
                   .session = 20,
                   .reference = 16,
                   .absolute = 4,
                   .relative = 25,
                   .worse = true},
        ChangeCase{.name = "less_available_memory_is_worse",
                   .row = SummaryRow::available_memory_minimum,
                   .session = 1500,
                   .reference = 2000,
                   .absolute = -500,
                   .relative = -25,
                   .worse = true},
        ChangeCase{.name = "hotter_is_worse_in_degrees_not_percent",
                   .row = SummaryRow::gpu_temperature_maximum,
                   .session = 52.3,
                   .reference = 50.1,
                   .absolute = 2.2,
                   .relative = std::nullopt,
                   .worse = true},
        ChangeCase{.name = "more_samples_is_neither_better_nor_worse",
                   .row = SummaryRow::samples,
                   .session = 300,
                   .reference = 600,
                   .absolute = -300,
                   .relative = -50,
                   .worse = false},
        ChangeCase{.name = "other_refresh_rate_is_neither_better_nor_worse",
                   .row = SummaryRow::display_refresh_rate,
                   .session = 72,
                   .reference = 90,
                   .absolute = -18,
                   .relative = std::nullopt,
                   .worse = false},
        // Both show as 72.0: no change, whatever lies beyond the shown decimal.
        ChangeCase{.name = "change_hidden_by_rounding_is_no_change",
                   .row = SummaryRow::fps_average,
                   .session = 71.96,
                   .reference = 72.04,
                   .absolute = 0,
                   .relative = 0,
                   .worse = false},
        // Shown as 72.0 and 71.9: the change agrees with them, not with 0.02.
        ChangeCase{.name = "change_is_between_the_shown_values",
                   .row = SummaryRow::fps_average,
                   .session = 71.96,
                   .reference = 71.94,
                   .absolute = 0.1,
                   .relative = 0.1 / 71.9 * 100,
                   .worse = false},
        ChangeCase{.name = "no_relative_change_from_a_reference_of_0",
                   .row = SummaryRow::invalid_frames_total,
                   .session = 5,
                   .reference = 0,
                   .absolute = 5,
                   .relative = std::nullopt,
                   .worse = true},
        ChangeCase{.name = "no_value_in_this_session_is_no_change",
                   .row = SummaryRow::cpu_temperature_maximum,
                   .session = std::nullopt,
                   .reference = 48,
                   .absolute = std::nullopt,
                   .relative = std::nullopt,
                   .worse = false},
        ChangeCase{.name = "no_value_in_the_reference_is_no_change",
                   .row = SummaryRow::fps_minimum,
                   .session = 20,
                   .reference = std::nullopt,
                   .absolute = std::nullopt,
                   .relative = std::nullopt,
                   .worse = false}),
    test::row_name);

// A comparison carries both input summaries unchanged beside the per-row changes, unset rows
// included.
TEST(SessionComparison, KeepsBothSummariesWhole)
{
    SessionSummary session;
    session[SummaryRow::samples] = 10;
    session[SummaryRow::fps_average] = 70;
    SessionSummary reference;
    reference[SummaryRow::samples] = 20;
    const SessionComparison comparison = compare_sessions(session, reference);
    EXPECT_EQ(comparison.session, session);
    EXPECT_EQ(comparison.reference, reference);
}

// change is built with designated initializers, so any field not named keeps its default; text is
// the expected cell, with "n/a" passed as the no-value text.
struct CellCase {
    const char* name;
    SummaryRow row;
    RowChange change;
    const char* text;
};

class ChangeCells : public testing::TestWithParam<CellCase> {};

TEST_P(ChangeCells, WriteSignDecimalsAndPercent)
{
    const CellCase& c = GetParam();
    EXPECT_EQ(change_cell(c.row, c.change, "n/a"), c.text);
}

// A positive change gets a plus, the absolute takes the row's decimals (one for FPS, none for
// memory and samples) and the percent takes one decimal, so 2.0833 becomes +2.1%. A zero change
// and a percent of -0.01 both print as 0.0% with no sign. With no relative the parenthesis is left
// off; with no absolute the whole cell is the no-value text.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangeCells,
    testing::Values(
        CellCase{.name = "gain_with_percent",
                 .row = SummaryRow::fps_average,
                 .change = {.absolute = 1.5, .relative = 2.0833},
                 .text = "+1.5 (+2.1%)"},
        CellCase{.name = "loss_without_percent",
                 .row = SummaryRow::cpu_temperature_maximum,
                 .change = {.absolute = -3},
                 .text = "-3.0"},
        CellCase{.name = "whole_row_has_no_decimals",
                 .row = SummaryRow::used_memory_maximum,
                 .change = {.absolute = 250, .relative = 10},
                 .text = "+250 (+10.0%)"},
        CellCase{.name = "no_change_has_no_sign",
                 .row = SummaryRow::fps_minimum,
                 .change = {.absolute = 0, .relative = 0},
                 .text = "0 (0.0%)"},
        CellCase{.name = "tiny_percent_shows_as_zero",
                 .row = SummaryRow::samples,
                 .change = {.absolute = -1, .relative = -0.01},
                 .text = "-1 (0.0%)"},
        CellCase{.name = "no_change_at_all", .row = SummaryRow::fps_minimum, .change = {}, .text = "n/a"}),
    test::row_name);

// One decimal for FPS, where 0.25 shows as 0.3, so an exact half goes up; none for memory. A small
// negative temperature prints as 0.0 without a minus, 2^64 prints in full digits rather than in
// exponent form, and a missing value is the no-value text.
TEST(SummaryCells, ValuesUseTheRowsDecimals)
{
    EXPECT_EQ(value_cell(SummaryRow::fps_average, 71.96, "n/a"), "72.0");
    EXPECT_EQ(value_cell(SummaryRow::fps_average, 0.25, "n/a"), "0.3");
    EXPECT_EQ(value_cell(SummaryRow::used_memory_maximum, 2900, "n/a"), "2900");
    EXPECT_EQ(value_cell(SummaryRow::cpu_temperature_maximum, -0.04, "n/a"), "0.0");
    EXPECT_EQ(value_cell(SummaryRow::duration, 0x1p64, "n/a"), "18446744073709551616");
    EXPECT_EQ(value_cell(SummaryRow::duration, std::nullopt, "n/a"), "n/a");
}

// Splits the text into lines and each line at its tabs, so a line with n tabs gives n + 1 cells
// and empty cells survive; getline yields no extra empty line after the final line feed.
std::vector<std::vector<std::string>> table_of(const std::string& text)
{
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::size_t from = 0;
        // Each pass takes the cell before the next tab and moves past that tab; the rest of the
        // line after the last tab is pushed below.
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            cells.push_back(line.substr(from, tab - from));
        cells.push_back(line.substr(from));
        lines.push_back(cells);
    }
    return lines;
}

// Captions as a translator hands them over: with a line feed at the end.
SummaryTexts texts()
{
    // Every caption and heading ends in a line feed, so the tests below pass only if the text
    // functions strip it; left in, it would break each row over two lines.
    SummaryTexts t;
    for (SummaryRow row : summary_rows)
        t.captions[static_cast<std::size_t>(row)] = std::string(summary_row_info(row).caption) + "\n";
    t.row_heading = "Row\n";
    t.session = "This session\n";
    t.reference = "Reference\n";
    t.change = "Change\n";
    t.no_value = "-\n";
    return t;
}

TEST(SummaryText, HasAHeadingAndOneLinePerRow)
{
    SessionSummary summary;
    summary[SummaryRow::samples] = 3;
    summary[SummaryRow::fps_average] = 71.25;
    // One heading line, then one line per row in summary_rows order: Samples first, FPS average
    // third with 71.25 shown as 71.3, refresh rate last, and rows without a value show the
    // no-value text.
    const auto lines = table_of(summary_text(summary, "Reference\n", texts()));
    ASSERT_EQ(lines.size(), 1 + summary_row_count);
    EXPECT_EQ(lines[0], (std::vector<std::string>{"Row", "Reference"}));
    EXPECT_EQ(lines[1], (std::vector<std::string>{"Samples", "3"}));
    EXPECT_EQ(lines[3], (std::vector<std::string>{"FPS average", "71.3"}));
    EXPECT_EQ(lines[summary_row_count], (std::vector<std::string>{"Display refresh rate (Hz)", "-"}));
}

TEST(SummaryText, ComparisonHasSessionReferenceAndChange)
{
    SessionSummary session;
    session[SummaryRow::fps_minimum] = 60;
    session[SummaryRow::gpu_temperature_maximum] = 51.2;
    SessionSummary reference;
    reference[SummaryRow::fps_minimum] = 64;
    // FPS minimum 60 against 64 is -4, and -4 / 64 is -6.25%, shown as -6.3%. The reference has no
    // GPU temperature, so both its cell and the change cell show the no-value text.
    const auto lines = table_of(comparison_text(compare_sessions(session, reference), texts()));
    ASSERT_EQ(lines.size(), 1 + summary_row_count);
    EXPECT_EQ(lines[0], (std::vector<std::string>{"Row", "This session", "Reference", "Change"}));
    EXPECT_EQ(lines[4], (std::vector<std::string>{"FPS minimum", "60", "64", "-4 (-6.3%)"}));
    EXPECT_EQ(lines[16], (std::vector<std::string>{"GPU temperature maximum (\u2103)", "51.2", "-", "-"}));
    // Four cells on every line shows that no value or caption carried a tab into the text.
    for (const auto& line : lines)
        EXPECT_EQ(line.size(), 4u);
}

TEST(SummaryText, TabsAndBreaksInCaptionsCannotSplitCells)
{
    SummaryTexts t = texts();
    // As the expected cells show, the ends are trimmed and each tab, carriage return or line feed
    // inside becomes one space, so \r\n turns into two spaces; a heading of just a tab ends up
    // empty, and the column heading a\nb becomes a b.
    t.captions[0] = "  Sam\tples\r\nin all ";
    t.row_heading = "\t";
    const auto lines = table_of(summary_text(SessionSummary{}, "a\nb", t));
    ASSERT_EQ(lines.size(), 1 + summary_row_count);
    EXPECT_EQ(lines[0], (std::vector<std::string>{"", "a b"}));
    EXPECT_EQ(lines[1], (std::vector<std::string>{"Sam ples  in all", "-"}));
}

}  // namespace
}  // namespace zarvo
