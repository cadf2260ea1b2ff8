// Gates on a summary, as automated runs write them: what parses, where a
// gate that does not parse is at fault, and how a summary is judged.

#include "Data/perf_gate.h"
#include "Data/summary_keys.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

#include <set>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names
using Base = GateLimit::Base;
using Offset = GateLimit::Offset;

// Every entry of summary_keys must have a distinct key and a distinct row, and both lookups must
// round-trip. Since both sets reach summary_row_count, no row lacks a key and none has two.
TEST(SummaryKeys, NameEveryRowOnceAndReadBack)
{
    std::set<std::string_view> keys;
    std::set<SummaryRow> rows;
    for (const SummaryKey& entry : summary_keys) {
        keys.insert(entry.key);
        rows.insert(entry.row);
        EXPECT_EQ(summary_row_of(entry.key), entry.row) << entry.key;
        EXPECT_EQ(summary_key(entry.row), entry.key);
    }
    EXPECT_EQ(keys.size(), summary_row_count);
    EXPECT_EQ(rows.size(), summary_row_count);
    // Lookup is exact: the same key in upper case, or with a trailing blank, is not found.
    EXPECT_EQ(summary_row_of("FPS_AVG"), std::nullopt);
    EXPECT_EQ(summary_row_of("fps_avg "), std::nullopt);
}

struct GoodGate {
    const char* name;
    const char* text;
    SummaryRow row;
    GateOp op;
    GateLimit limit;
    // Index of the limit's first character after any blanks. In "fps_1pct_low>=68" the key takes
    // 12 characters and ">=" 2 more, so the limit starts at 14. In "  fps_avg  >=  70.5  " it
    // starts at 15.
    std::size_t limit_position;
};

class GoodGates : public testing::TestWithParam<GoodGate> {};

TEST_P(GoodGates, Parse)
{
    const GoodGate& row = GetParam();
    const Gate gate = parse_gate(row.text);
    // The gate keeps its whole text, blanks included, not just the parsed parts.
    EXPECT_EQ(gate.text, row.text);
    EXPECT_EQ(gate.row, row.row);
    EXPECT_EQ(gate.op, row.op);
    EXPECT_EQ(gate.limit, row.limit);
    EXPECT_EQ(gate.limit_position, row.limit_position);
}

// A plain numeric limit; base, offset and offset_value stay at their defaults.
GateLimit number(double value)
{
    return {.number = value};
}

// A limit taken from the reference summary. Bare "ref" keeps Offset::none with value 0.
GateLimit ref(Offset offset = Offset::none, double value = 0)
{
    return {.base = Base::reference, .offset = offset, .offset_value = value};
}

// The sign after ref goes into offset_value, so "ref-3%" gives percent -3. A leading point or plus
// sign on a number is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoodGates,
    testing::Values(
        GoodGate{"AtLeast", "fps_1pct_low>=68", SummaryRow::fps_one_percent_low, GateOp::greater_equal, number(68), 14},
        GoodGate{"AtMost", "frame_time_p99<=20", SummaryRow::frame_time_p99, GateOp::less_equal, number(20), 16},
        GoodGate{"Below", "cpu_temp_max<50.5", SummaryRow::cpu_temperature_maximum, GateOp::less, number(50.5), 13},
        GoodGate{"Above", "samples>0", SummaryRow::samples, GateOp::greater, number(0), 8},
        GoodGate{"Equal", "refresh_rate==72", SummaryRow::display_refresh_rate, GateOp::equal, number(72), 14},
        GoodGate{"NegativeNumber", "duration_s>-1", SummaryRow::duration, GateOp::greater, number(-1), 11},
        GoodGate{"PlusSign", "fps_min>=+60", SummaryRow::fps_minimum, GateOp::greater_equal, number(60), 9},
        GoodGate{"LeadingPoint", "invalid_frames_pct<=.5", SummaryRow::invalid_frames_share, GateOp::less_equal,
                 number(0.5), 20},
        GoodGate{"Blanks", "  fps_avg  >=  70.5  ", SummaryRow::fps_average, GateOp::greater_equal, number(70.5), 15},
        GoodGate{"Ref", "fps_avg>=ref", SummaryRow::fps_average, GateOp::greater_equal, ref(), 9},
        GoodGate{"RefLessPercent", "fps_1pct_low>=ref-3%", SummaryRow::fps_one_percent_low, GateOp::greater_equal,
                 ref(Offset::percent, -3), 14},
        GoodGate{"RefPlusPercent", "frame_time_p99<=ref+5%", SummaryRow::frame_time_p99, GateOp::less_equal,
                 ref(Offset::percent, 5), 16},
        GoodGate{"RefPlusAbsolute", "gpu_temp_max<=ref+0.5", SummaryRow::gpu_temperature_maximum, GateOp::less_equal,
                 ref(Offset::absolute, 0.5), 14},
        GoodGate{"RefWithBlanks", "used_memory_max <= ref + 10%", SummaryRow::used_memory_maximum,
                 GateOp::less_equal, ref(Offset::percent, 10), 19}),
    test::row_name);

// A number past the range of doubles.
const std::string huge_gate = "samples<" + std::string(400, '9');

struct BadGate {
    const char* name;
    const char* text;
    std::size_t position;  // of the fault
    const char* reason;    // a part of the message
};

class BadGates : public testing::TestWithParam<BadGate> {};

TEST_P(BadGates, PointAtTheFault)
{
    const BadGate& row = GetParam();
    try {
        parse_gate(row.text);
        // Reached only when parse_gate returns instead of throwing.
        FAIL() << "parsed";
    } catch (const GateSyntaxError& error) {
        EXPECT_EQ(error.position(), row.position);
        EXPECT_NE(error.reason().find(row.reason), std::string::npos) << error.reason();
        EXPECT_EQ(error.gate(), row.text);
    }
}

// Each position points at the first offending character. For "fps_avg 60" that is 8, the '6' after
// the blank. For "fps_avg>=6e1" it is 10, the 'e', because exponents are not read. For
// "fps_avg>=68%" it is 11, because '%' follows only a ref offset. An out-of-range number is blamed
// at its start, 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadGates,
    testing::Values(BadGate{"Empty", "", 0, "expected a key, found the end"},
                    BadGate{"UnknownKey", "fps_average>=60", 0, "unknown key \"fps_average\""},
                    BadGate{"UnknownKeyAfterBlanks", "  fps>=60", 2, "unknown key \"fps\""},
                    BadGate{"NoKey", ">=60", 0, "expected a key"},
                    BadGate{"NoOperator", "fps_avg 60", 8, "expected one of < <= > >= =="},
                    BadGate{"SingleEquals", "fps_avg=60", 7, "a single = is no comparison"},
                    BadGate{"ReversedOperator", "fps_avg=>60", 7, "a single = is no comparison"},
                    BadGate{"NotEquals", "fps_avg!=60", 7, "expected one of"},
                    BadGate{"NothingAfterOperator", "fps_avg>=", 9, "expected a number, found the end"},
                    BadGate{"Word", "fps_avg>=fast", 9, "expected a number or ref"},
                    BadGate{"Exponent", "fps_avg>=6e1", 10, "unexpected text after the value"},
                    BadGate{"Unit", "frame_time_p99<=20ms", 18, "unexpected text after the value"},
                    BadGate{"TwoPoints", "fps_avg>=1.2.3", 12, "unexpected text after the value"},
                    BadGate{"LonePoint", "fps_avg>=.", 9, "expected a number"},
                    BadGate{"RefWithoutSign", "fps_avg>=ref3%", 12, "expected + or - after ref"},
                    BadGate{"RefTimes", "fps_avg>=ref*2", 12, "expected + or - after ref"},
                    BadGate{"RefSignOnly", "fps_avg>=ref-", 13, "expected a number, found the end"},
                    BadGate{"RefDoubleSign", "fps_avg>=ref--3", 13, "expected a number"},
                    BadGate{"PercentTwice", "fps_avg>=ref-3%%", 15, "unexpected text after the value"},
                    BadGate{"PercentOnNumber", "fps_avg>=68%", 11, "unexpected text after the value"},
                    BadGate{"HugeNumber", huge_gate.c_str(), 8, "too large"}),
    test::row_name);

// The text is indented by two spaces, and the next line repeats that indent with a caret under the
// given index. For index 7 the caret follows 9 spaces, and an index equal to the length puts it
// just past the end. Characters before the index are copied when they are tabs, so that "\tfps>1"
// at 1 keeps the caret aligned.
TEST(CaretLines, PointUnderTheCharacterAndPastTheEnd)
{
    EXPECT_EQ(caret_lines("fps_avg=60", 7), "  fps_avg=60\n         ^\n");
    EXPECT_EQ(caret_lines("fps_avg>=", 9), "  fps_avg>=\n           ^\n");
    EXPECT_EQ(caret_lines("\tfps>1", 1), "  \tfps>1\n  \t^\n");
}

// Samples is set to 100 so that only the gate's row varies. A nullopt value leaves that row empty,
// and a gate on samples overwrites the 100.
SessionSummary summary_with(SummaryRow row, std::optional<double> value)
{
    SessionSummary summary;
    summary[SummaryRow::samples] = 100;
    summary[row] = value;
    return summary;
}

struct Judged {
    const char* name;
    const char* gate;
    std::optional<double> value;          // this session's raw value of the gate's row
    std::optional<double> reference;      // the reference's raw value; no reference summary when empty
    bool passed;
    std::optional<double> limit;
    const char* reason = "";
};

class Judging : public testing::TestWithParam<Judged> {};

TEST_P(Judging, ComparesShownValuesWithTheLimit)
{
    const Judged& row = GetParam();
    const Gate gate = parse_gate(row.gate);
    const SessionSummary session = summary_with(gate.row, row.value);
    const SessionSummary reference = summary_with(gate.row, row.reference);
    // An empty reference in the row means no reference summary is passed at all.
    const GateResult result = judge_gate(gate, session, row.reference ? &reference : nullptr);
    EXPECT_EQ(result.passed, row.passed);
    EXPECT_EQ(result.limit, row.limit);
    EXPECT_NE(result.reason.find(row.reason), std::string::npos) << result.reason;
    if (row.value) {
        // The reported value is the rounded one the tab shows, not the raw one.
        EXPECT_EQ(result.value, shown_value(gate.row, *row.value));
    }
    // An ordinary pass or fail carries no reason; only a missing value or reference gives one.
    EXPECT_EQ(result.reason.empty(), std::string(row.reason).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Judging,
    testing::Values(
        Judged{"AtTheLimitPasses", "fps_1pct_low>=68", 68.0, {}, true, 68.0},
        Judged{"BelowFails", "fps_1pct_low>=68", 67.9, {}, false, 68.0},
        // 67.96 shows as 68.0: the gate sees what the Session tab shows.
        Judged{"ShownValueCounts", "fps_1pct_low>=68", 67.96, {}, true, 68.0},
        Judged{"StrictBelowAtLimitFails", "cpu_temp_max<50", 50.0, {}, false, 50.0},
        Judged{"EqualOnWholeRow", "refresh_rate==72", 72.0, {}, true, 72.0},
        Judged{"EqualRoundsFirst", "frame_time_p99==14", 14.4, {}, true, 14.0},
        Judged{"RefPercentLimitExact", "frame_time_p99<=ref+5%", 21.0, 20.0, true, 21.0},
        Judged{"RefPercentBeyond", "frame_time_p99<=ref+5%", 22.0, 20.0, false, 21.0},
        Judged{"RefLessPercent", "fps_1pct_low>=ref-3%", 69.9, 72.0, true, 69.84},
        Judged{"RefLessPercentFails", "fps_1pct_low>=ref-3%", 69.8, 72.0, false, 69.84},
        Judged{"RefAbsolute", "gpu_temp_max<=ref+0.5", 42.5, 42.0, true, 42.5},
        Judged{"RefOfShownValue", "fps_avg>=ref", 71.96, 72.04, true, 72.0},
        Judged{"RefPercentOfNegative", "duration_s>=ref+10%", -9.0, -10.0, true, -9.0},
        Judged{"NoValue", "cpu_temp_max<=50", std::nullopt, {}, false, 50.0,
               "no value: the log has no finite CPU temperature"},
        Judged{"RefWithoutReference", "gpu_temp_max<=ref", 40.0, std::nullopt, false, std::nullopt,
               "no reference log was given"},
        Judged{"RefPlusWithoutReference", "fps_avg>=ref+1", 72.0, {}, false, std::nullopt,
               "no reference log was given"}),
    test::row_name);

// A reference whose row has no value, while the session has one.
TEST(Judging, ReferenceWithoutTheValueFails)
{
    // A reference is given, but its row is empty. The gate fails with no limit, and the reason
    // names the reference.
    const Gate gate = parse_gate("gpu_temp_max<=ref+1");
    const SessionSummary session = summary_with(gate.row, 40.0);
    const SessionSummary reference = summary_with(gate.row, std::nullopt);
    const GateResult result = judge_gate(gate, session, &reference);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.reason, "no reference value: the log has no finite GPU temperature");
    EXPECT_FALSE(result.limit);
}

// An empty log still has a samples value of 0, so "samples>0" fails as an ordinary comparison with
// no reason. Every other row has no value, and the reason says so.
TEST(Judging, EmptyLogHasNoValueButSamples)
{
    const SessionSummary empty = summarize_session({});
    const GateResult samples = judge_gate(parse_gate("samples>0"), empty, nullptr);
    EXPECT_FALSE(samples.passed);
    EXPECT_EQ(samples.value, 0.0);
    EXPECT_TRUE(samples.reason.empty());
    const GateResult fps = judge_gate(parse_gate("fps_avg>0"), empty, nullptr);
    EXPECT_EQ(fps.reason, "no value: the log has no samples");
}

}  // namespace
}  // namespace zarvo
