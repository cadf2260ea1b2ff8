// Markers from the headset's log and from the user: the lines they come in,
// the stretches they give, and a summary and a comparison per stretch.

#include "Data/marker_file.h"
#include "Data/session_markers.h"
#include "support/named_rows.h"
#include "support/session_logs.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarvo {
namespace {

using test::PrintTo;

// Base time in epoch seconds; the start, stop and moment helpers add their offsets to it, and
// take() is given it as the session's start so that earlier log lines are dropped.
constexpr double t0 = 1'700'000'000;  // the first steady sample's time

// Builds one line as `logcat -v epoch` prints it: whole seconds, a dot, three-digit milliseconds,
// pid, tid, level, tag and text. For example, seconds_after 2.5 gives "1700000002.500".
std::string logcat_line(double seconds_after, const std::string& text)
{
    // Adding 0.5 before the cast rounds to the nearest millisecond, so an offset whose double
    // lands just below a whole millisecond does not print one millisecond short.
    const auto millis = static_cast<long long>((t0 + seconds_after) * 1000 + 0.5);
    // Pads the millisecond part to three digits. A remainder of 5 becomes "005", because without
    // the padding 1700000000.005 would print as ".5" and parse back as half a second.
    return "  " + std::to_string(millis / 1000) + "." + std::string(3 - std::to_string(millis % 1000).size(), '0') +
           std::to_string(millis % 1000) + "  4321  4350 I ZarvoMarker: " + text + "\n";
}

// One table row: a raw log line and what parse_marker_log_line must give back for it, where
// nullopt means the line is refused.
struct LineCase {
    const char* name;
    std::string line;
    std::optional<MarkerLogLine> parsed;
};

class MarkerLogLines : public testing::TestWithParam<LineCase> {};

TEST_P(MarkerLogLines, GiveTheTimeAndText)
{
    EXPECT_EQ(parse_marker_log_line(GetParam().line), GetParam().parsed);
}

// CR LF is trimmed, the W level is accepted, blanks before the tag's colon are accepted, and
// colons inside the text are kept. Another tag, the buffer banner, a stamp without milliseconds,
// non-UTF-8 bytes and an empty line all give nullopt.
INSTANTIATE_TEST_SUITE_P(
    Table, MarkerLogLines,
    testing::Values(
        LineCase{"epoch_line", "  1700000040.250  4321  4350 I ZarvoMarker: start boss fight",
                 MarkerLogLine{1700000040.25, "start boss fight"}},
        LineCase{"crlf_line", "1700000040.001 1 2 I ZarvoMarker: cut\r\n", MarkerLogLine{1700000040.001, "cut"}},
        LineCase{"padded_tag", "  1700000040.000  12  13 W ZarvoMarker  : x", MarkerLogLine{1700000040, "x"}},
        LineCase{"text_with_colons", "1700000040.500 9 9 I ZarvoMarker: a: b:c", MarkerLogLine{1700000040.5, "a: b:c"}},
        LineCase{"other_tag", "  1700000040.250  4321  4350 I ActivityManager: start x", std::nullopt},
        LineCase{"buffer_banner", "--------- beginning of main", std::nullopt},
        LineCase{"no_millis", "  1700000040  4321  4350 I ZarvoMarker: x", std::nullopt},
        LineCase{"garbage", "\xff\xfe ZarvoMarker: \x01", std::nullopt},
        LineCase{"empty", "", std::nullopt}),
    test::row_name);

// One row: the text after the tag and the marker it must yield, where nullopt means the text names
// no marker.
struct TextCase {
    const char* name;
    std::string text;
    std::optional<Marker> marker;
};

class MarkerTexts : public testing::TestWithParam<TextCase> {};

TEST_P(MarkerTexts, NameAKind)
{
    // The 5 passed as the time must come back unchanged in every expected Marker.
    EXPECT_EQ(marker_from_text(GetParam().text, 5), GetParam().marker);
}

// "start"/"stop" count only as a whole first word ("startled" is a moment). The name is trimmed,
// so "stop  boss fight " gives "boss fight". A start or stop without a name is refused, as is
// blank text. Markup, quotes and non-ASCII characters in a name are kept byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Table, MarkerTexts,
    testing::Values(TextCase{"start", "start boss fight", Marker{"boss fight", MarkerKind::start, 5}},
                    TextCase{"stop", "stop  boss fight ", Marker{"boss fight", MarkerKind::stop, 5}},
                    TextCase{"moment", "checkpoint 3", Marker{"checkpoint 3", MarkerKind::moment, 5}},
                    TextCase{"word_beginning_with_start", "startled", Marker{"startled", MarkerKind::moment, 5}},
                    TextCase{"any_characters", "start <b>\"Boss\" & 龍</b>",
                             Marker{"<b>\"Boss\" & 龍</b>", MarkerKind::start, 5}},
                    TextCase{"start_without_name", "start ", std::nullopt},
                    TextCase{"stop_without_name", "stop", std::nullopt},
                    TextCase{"blank", "   ", std::nullopt}),
    test::row_name);

TEST(MarkerLogReader, TakesEachLineOnceAndNoneFromBeforeTheSession)
{
    MarkerLogReader reader;
    // Thirty seconds before t0, this line must never be taken, even though it is a well-formed
    // start.
    const std::string before = logcat_line(-30, "start old session");
    // The banner after the marker line is neither a marker nor an error, as one.errors stays
    // empty.
    const std::string first = before + logcat_line(2, "start menu") + "--------- beginning of main\n";
    const auto one = reader.take(first, t0);
    ASSERT_EQ(one.markers.size(), 1u);
    EXPECT_EQ(one.markers[0], (Marker{"menu", MarkerKind::start, t0 + 2}));
    EXPECT_TRUE(one.errors.empty());

    // The next dump repeats the lines before it and adds one, and a bad one.
    const auto two = reader.take(first + logcat_line(9, "stop menu") + logcat_line(10, "start") + "noise\n", t0);
    // The dump repeats every line of the first one, yet only the new stop line comes back: lines
    // already read are not given twice.
    ASSERT_EQ(two.markers.size(), 1u);
    EXPECT_EQ(two.markers[0], (Marker{"menu", MarkerKind::stop, t0 + 9}));
    // Two errors: "start" with no name and the line "noise". Both are reported, and neither
    // becomes a marker.
    EXPECT_EQ(two.errors.size(), 2u);
    // A dump holding only lines already read yields no markers at all.
    EXPECT_TRUE(reader.take(first + logcat_line(9, "stop menu"), t0).markers.empty());
}

// What a sequence of markers gives on 20 steady samples, one a second.
struct StretchCase {
    // Row name, used by test::row_name.
    const char* name;
    // Markers handed to place_markers, in the order given and not necessarily sorted by time.
    std::vector<Marker> markers;
    // Expected stretches as name, first sample index, last sample index and whether the stretch
    // was never stopped.
    std::vector<Stretch> stretches;
    std::vector<PlacedMarker> moments;
    // How many problems place_markers must report, such as a stop with no start or a stretch with
    // no sample inside.
    std::size_t problems;
};

// Builds a start marker at t0 plus the given offset in seconds.
Marker start(const std::string& name, double at) { return {name, MarkerKind::start, t0 + at}; }
Marker stop(const std::string& name, double at) { return {name, MarkerKind::stop, t0 + at}; }
Marker moment(const std::string& name, double at) { return {name, MarkerKind::moment, t0 + at}; }

class StretchRules : public testing::TestWithParam<StretchCase> {};

TEST_P(StretchRules, GiveTheseStretches)
{
    // Twenty samples, one a second, so sample index i sits at t0 + i.
    const auto samples = test::steady_samples(20);
    const SessionMarkers placed = place_markers(GetParam().markers, samples);
    EXPECT_EQ(placed.stretches, GetParam().stretches);
    EXPECT_EQ(placed.moments, GetParam().moments);
    EXPECT_EQ(placed.problems.size(), GetParam().problems);
}

// A start takes the first sample at or after it, and a stop takes the last sample at or before it,
// so 2.5 to 7.5 gives samples 3 to 7. A moment goes to the next sample: 4.2 gives 5, and 40 gives
// the last sample, 19. Markers are ordered by time first. A repeated name gets " (2)". A stop
// closes the innermost open start, so the nested "a" gives 2–5 and 1–9. An open start runs to
// sample 19, is flagged never stopped and counts one problem. A stretch with no sample inside is
// dropped as a problem.
INSTANTIATE_TEST_SUITE_P(
    Table, StretchRules,
    testing::Values(
        StretchCase{"start_stop", {start("boss", 3), stop("boss", 8)}, {{"boss", 3, 8, false}}, {}, 0},
        StretchCase{"between_samples", {start("boss", 2.5), stop("boss", 7.5)}, {{"boss", 3, 7, false}}, {}, 0},
        StretchCase{"out_of_order", {stop("boss", 8), start("boss", 3)}, {{"boss", 3, 8, false}}, {}, 0},
        StretchCase{"moment", {moment("Mark 1", 4.2)}, {}, {{"Mark 1", MarkerKind::moment, 5, 5}}, 0},
        StretchCase{"moment_after_the_end", {moment("late", 40)}, {}, {{"late", MarkerKind::moment, 19, 19}}, 0},
        StretchCase{"stop_without_start", {stop("boss", 8)}, {}, {}, 1},
        StretchCase{"never_stopped", {start("cut scene", 15)}, {{"cut scene", 15, 19, true}}, {}, 1},
        StretchCase{"same_name_twice",
                    {start("fight", 1), stop("fight", 4), start("fight", 10), stop("fight", 12)},
                    {{"fight", 1, 4, false}, {"fight (2)", 10, 12, false}},
                    {},
                    0},
        StretchCase{"nested_same_name",
                    {start("a", 1), start("a", 2), stop("a", 5), stop("a", 9)},
                    {{"a", 1, 9, false}, {"a (2)", 2, 5, false}},
                    {},
                    0},
        StretchCase{"overlapping_names",
                    {start("menu", 0), start("tutorial", 5), stop("menu", 7), stop("tutorial", 19)},
                    {{"menu", 0, 7, false}, {"tutorial", 5, 19, false}},
                    {},
                    0},
        StretchCase{"no_sample_inside", {start("blink", 3.2), stop("blink", 3.7)}, {}, {}, 1},
        StretchCase{"after_the_last_sample", {start("later", 30), stop("later", 35)}, {}, {}, 1}),
    test::row_name);

TEST(StretchSummaries, EqualTheSummaryOfTheirSamples)
{
    auto samples = test::steady_samples(30);
    // Samples 10 to 19 get their own fps and frame time, so a summary of that stretch differs from
    // the whole session's.
    for (int i = 10; i < 20; ++i) {
        samples[static_cast<std::size_t>(i)].fps = 40 + i;
        samples[static_cast<std::size_t>(i)].frameTime = 30 + i;
    }
    // "rest" is never stopped, so it runs from sample 20 to the last sample, 29.
    const std::vector<Marker> markers{start("boss fight", 10), stop("boss fight", 19), start("rest", 20)};
    const auto stretches = summarize_stretches(place_markers(markers, samples), samples);
    ASSERT_EQ(stretches.size(), 2u);
    // The stretch covers samples 10 to 19 inclusive, which is subspan(10, 10).
    EXPECT_EQ(stretches[0].summary, summarize_session(std::span(samples).subspan(10, 10)));
    EXPECT_EQ(stretches[1].summary, summarize_session(std::span(samples).subspan(20)));
    // Guards against the equalities above holding only because every summary is the same.
    EXPECT_NE(stretches[0].summary, summarize_session(samples));
}

TEST(StretchComparisons, PairStretchesByName)
{
    auto session = test::steady_samples(30);
    auto reference = test::steady_samples(40);
    // Samples 12 to 19, the boss stretch, drop from the steady 72 fps to 60.
    for (int i = 12; i < 20; ++i)
        session[static_cast<std::size_t>(i)].fps = 60;
    const auto ours = summarize_stretches(
        place_markers(std::vector{start("menu", 0), stop("menu", 9), start("boss", 12), stop("boss", 19),
                                  start("only here", 20)},
                      session),
        session);
    // The reference's boss fight comes later and lasts longer.
    const auto theirs = summarize_stretches(
        place_markers(std::vector{start("boss", 25), stop("boss", 39), start("menu", 0), stop("menu", 9)}, reference),
        reference);
    // Output follows our stretches' order: menu, boss, only here. The reference lists boss first,
    // which does not change the order.
    const auto compared = compare_stretches(ours, theirs);
    ASSERT_EQ(compared.size(), 3u);
    EXPECT_EQ(compared[0].name, "menu");
    ASSERT_TRUE(compared[0].comparison);
    // Both menus are steady samples, so the change is not marked worse.
    EXPECT_FALSE((*compared[0].comparison)[SummaryRow::fps_average].worse);
    EXPECT_EQ(compared[1].name, "boss");
    ASSERT_TRUE(compared[1].comparison);
    // Boss averages 60 here against 72 in the reference: 60 − 72 = −12.
    EXPECT_EQ((*compared[1].comparison)[SummaryRow::fps_average].absolute, -12);
    EXPECT_TRUE((*compared[1].comparison)[SummaryRow::fps_average].worse);
    // Sample counts: 8 here (samples 12 to 19) against 15 in the reference (25 to 39), a
    // difference of −7.
    EXPECT_EQ((*compared[1].comparison)[SummaryRow::samples].absolute, -7);
    EXPECT_EQ(compared[2].name, "only here");
    // A stretch with no namesake in the reference is still listed, but with no comparison.
    EXPECT_FALSE(compared[2].comparison);
}

TEST(MarkNames, CountOnFromTheHighest)
{
    // With no markers, numbering starts at 1.
    EXPECT_EQ(next_mark_name({}), "Mark 1");
    const std::vector<Marker> markers{moment("Mark 1", 1), moment("Mark 7", 2), moment("Mark x", 3),
                                      moment("boss", 4)};
    // The next name is one past the highest "Mark N"; "Mark x" and "boss" are not numbers and are
    // ignored.
    EXPECT_EQ(next_mark_name(markers), "Mark 8");
}

TEST(MarkersFile, KeepsEveryMarkerWhateverItsName)
{
    const test::TempHome home;
    const auto log = home.path() / "1700000000-com.zarvo.skyrace-performance.csv";
    const auto file = markers_file_beside(log);
    // The markers file is the log's file name with ".markers.json" appended.
    EXPECT_EQ(file.filename().string(), "1700000000-com.zarvo.skyrace-performance.csv.markers.json");
    // Markup, quotes, non-ASCII text and a fractional time must survive the write and the read
    // unchanged.
    const std::vector<Marker> markers{start("<script>\"boss\"</script> & 龍", 3.25), stop("x", 8), moment("Mark 1", 9)};
    write_markers_file(file, markers);
    std::vector<std::string> errors;
    EXPECT_EQ(read_markers_file(file, errors), markers);
    EXPECT_TRUE(errors.empty());
    // Kinds are stored as words in the JSON, not as numbers.
    EXPECT_NE(test::read_file(file).find("\"kind\": \"start\""), std::string::npos);
    // A file that does not exist gives an empty list rather than throwing.
    EXPECT_TRUE(read_markers_file(home.path() / "none.markers.json", errors).empty());
}

struct FileCase {
    const char* name;
    std::string text;
    std::size_t markers;
    std::size_t errors;
    bool throws;
};

class MarkersFileText : public testing::TestWithParam<FileCase> {};

TEST_P(MarkersFileText, IsReadOrRefused)
{
    std::vector<std::string> errors;
    if (GetParam().throws) {
        // Faults in the whole file throw ValueError. Faults in single entries do not throw; they
        // are collected in errors instead.
        EXPECT_THROW(parse_markers_json(GetParam().text, errors), ValueError);
        return;
    }
    EXPECT_EQ(parse_markers_json(GetParam().text, errors).size(), GetParam().markers);
    EXPECT_EQ(errors.size(), GetParam().errors);
}

// Each bad entry costs one error and is left out: the unknown kind "begin", the bare number 3, the
// empty name and the timeStamp "x", which gives 1 marker and 4 errors. Text that is not JSON, a
// file without a "markers" key, and a top-level array all throw.
INSTANTIATE_TEST_SUITE_P(
    Table, MarkersFileText,
    testing::Values(FileCase{"empty_list", R"({"markers": []})", 0, 0, false},
                    FileCase{"bad_entries_left_out",
                             R"({"markers": [{"name": "a", "kind": "start", "timeStamp": 1},
                                 {"name": "b", "kind": "begin", "timeStamp": 2}, 3,
                                 {"name": "", "kind": "moment", "timeStamp": 2},
                                 {"name": "c", "kind": "stop", "timeStamp": "x"}]})",
                             1, 4, false},
                    FileCase{"not_json", "{\"markers\": [", 0, 0, true},
                    FileCase{"no_list", R"({"marks": []})", 0, 0, true},
                    FileCase{"a_list_alone", "[]", 0, 0, true}),
    test::row_name);

}  // namespace
}  // namespace zarvo
