// The session report's writer: what the page holds (header, summary, charts'
// data, incidents), that nothing from outside can break it, the reduction of
// long sessions, and that a failed write leaves no file behind.

#include "support/named_rows.h"
#include "support/session_logs.h"
#include "support/temp_dir.h"
#include "support/temp_home.h"

#include "Data/session_compare.h"
#include "Data/session_incidents.h"
#include "Data/session_summary.h"
#include "Data/session_text.h"
#include "Data/utf8.h"
#include "Report/report_series.h"
#include "Report/session_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

#if defined(__linux__)
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names
using testing::HasSubstr;
using testing::Not;

namespace fs = std::filesystem;

// Counts the occurrences of part in text. Each search restarts one past the last hit, so
// overlapping hits count: "aa" occurs twice in "aaa".
std::size_t count(std::string_view text, std::string_view part)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// The JSON data of a page, parsed.
nlohmann::json page_data(const std::string& page)
{
    // Takes the text between the report-data script tag and the next "</script>" and parses it as
    // JSON. This works only while the data never holds a raw "</script>", which the hostile rows
    // check.
    const std::string open = "<script type=\"application/json\" id=\"report-data\">";
    const std::size_t start = page.find(open);
    EXPECT_NE(start, std::string::npos);
    const std::size_t from = start + open.size();
    const std::size_t end = page.find("</script>", from);
    return nlohmann::json::parse(page.substr(from, end - from));
}

std::string read_text(const fs::path& file)
{
    // Opened in binary so that the bytes compare exactly with render_report's output, with no
    // newline translation on any platform.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<fs::path> files_in(const fs::path& folder)
{
    // Collects only the file names, never full paths, so they compare directly with literal names.
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        found.push_back(entry.path().filename());
    return found;
}

// Local time is UTC in every test, whatever the machine's zone.
class ReportTest : public testing::Test {
protected:
    // Runs once per suite, before any page is rendered, so that "(local time)" strings come out
    // the same on every machine. tzset makes the C library re-read TZ after it is changed.
    static void SetUpTestSuite()
    {
#if defined(_WIN32)
        _putenv_s("TZ", "UTC");
        _tzset();
#else
        setenv("TZ", "UTC", 1);
        tzset();
#endif
    }

    // A minimal input of app, log path, samples and tool version. Each test changes only the
    // fields it examines.
    ReportInput input_for(const std::vector<ZarvoData>& samples)
    {
        ReportInput input;
        input.app = "com.example.game";
        input.log_file = "/logs/1700000000-com.example.game-performance.csv";
        input.samples = samples;
        input.tool_version = "1.1.0";
        return input;
    }
};

// ---- escaping --------------------------------------------------------------

struct HostileRow {
    const char* name;
    std::string text;
    // A row whose text cannot be stored as given (ill-formed bytes, controls) states what the data
    // must return instead.
    std::string read_back = {};  // what the page's data gives back; empty: the text itself
};

class HostileTextTest : public ReportTest, public testing::WithParamInterface<HostileRow> {};

TEST_P(HostileTextTest, CannotBreakThePageAndReadsBackFromItsData)
{
    const std::string hostile = GetParam().text;
    const std::vector<ZarvoData> samples = test::steady_samples(20);
    const std::vector<ZarvoData> reference = test::steady_samples(10);
    ReportInput input = input_for(samples);
    // Every free-text field of the header, the reference and the device carries the hostile text
    // at once.
    input.app = hostile;
    input.log_file = hostile;
    input.reference = ReportReference{hostile, reference};
    input.device = ReportDevice{hostile, hostile};
    input.tool_version = hostile;
    const std::string page = render_report(input);

    // Same shape as the hostile page, with a reference and a device, so the tag counts compare
    // like with like.
    ReportInput plain = input_for(samples);
    plain.reference = ReportReference{"ref.csv", reference};
    plain.device = ReportDevice{"Zarvo One", "ZV123"};
    const std::string plain_page = render_report(plain);

    // Every element the template opens is still there, and no more.
    for (const char* tag : {"<script", "</script", "<style", "</style", "<table", "</table", "<tr", "<!--"})
        EXPECT_EQ(count(page, tag), count(plain_page, tag)) << tag;
    // The hostile text never stands raw in the page; the data, which must be
    // UTF-8 JSON, gives it back whole, with U+FFFD for ill-formed bytes and
    // without the controls that XML forbids.
    EXPECT_THAT(page, Not(HasSubstr(hostile)));
    // The data block must still parse as JSON, which shows the hostile text could not end it
    // early.
    const nlohmann::json data = page_data(page);
    const std::string read_back = GetParam().read_back.empty() ? hostile : GetParam().read_back;
    // Each field must read back as the exact text that went in, or as the row's stated
    // replacement.
    for (const char* field : {"app", "log_file", "reference_log_file"})
        EXPECT_EQ(data[field], read_back) << field;
    // Every byte of the page, data block included, must be well-formed UTF-8.
    EXPECT_FALSE(first_invalid_utf8(page));
}

// The rows cover a closing tag in upper case with a blank before the bracket, an HTML comment
// opener, and JSON breakers including U+2028 and U+2029. Each ill-formed byte (FF, C0) becomes one
// U+FFFD. The control row passes length 14 so that the NUL stays inside the std::string, and both
// controls are dropped on reading back.
INSTANTIATE_TEST_SUITE_P(
    Names, HostileTextTest,
    testing::Values(HostileRow{"script_end", "</script><script>alert(1)</script>"},
                    HostileRow{"script_end_upper", "x</SCRIPT ><img src=x onerror=alert(1)>"},
                    HostileRow{"comment_open", "<!--<script>"},
                    HostileRow{"quotes_and_ampersands", "a\"b'c&amp;d</style>"},
                    HostileRow{"json_breakers", "\\\"},\"x\":1,\u2028\u2029\n\t"},
                    HostileRow{"ill_formed_utf8", "app\xFF\xC0</script>", "app\uFFFD\uFFFD</script>"},
                    HostileRow{"control_characters", std::string("a\x01" "b\x00" "c</script>", 14), "abc</script>"}),
    test::row_name);

// ---- header ----------------------------------------------------------------

TEST_F(ReportTest, HeaderNamesTheAppLogTimesDurationHeadsetAndVersion)
{
    // The duration is last minus first, 99 s, also shown as 0:01:39.
    std::vector<ZarvoData> samples = test::steady_samples(100);  // 1700000000 to +99
    ReportInput input = input_for(samples);
    input.device = ReportDevice{"Zarvo One", "ZV-000123"};
    // An fps_share of 0.8 is printed as "80 %", and the temperature keeps its decimal.
    input.thresholds = IncidentThresholds{.fps_share = 0.8, .temperature = 45.5};
    const std::string page = render_report(input);

    EXPECT_THAT(page, HasSubstr("<th scope=\"row\">App</th><td>com.example.game</td>"));
    EXPECT_THAT(page, HasSubstr("<td>/logs/1700000000-com.example.game-performance.csv</td>"));
    EXPECT_THAT(page, HasSubstr("First sample</th><td>2023-11-14 22:13:20 (local time)"));
    EXPECT_THAT(page, HasSubstr("Last sample</th><td>2023-11-14 22:14:59 (local time)"));
    EXPECT_THAT(page, HasSubstr("Duration</th><td>99 s (0:01:39)"));
    EXPECT_THAT(page, HasSubstr("Headset</th><td>Zarvo One, serial number ZV-000123"));
    // The degree-Celsius sign is written as an HTML character reference.
    EXPECT_THAT(page, HasSubstr("FPS below 80 % of the refresh rate; temperature at or above 45.5 &#8451;"));
    EXPECT_THAT(page, HasSubstr("Tool version</th><td>1.1.0"));
    EXPECT_THAT(page, HasSubstr("<title>Session report \u2014 com.example.game</title>"));

    const nlohmann::json data = page_data(page);
    // The thresholds also go into the page's data unchanged, for the charts' script.
    EXPECT_EQ(data["thresholds"]["fps_share"], 0.8);
    EXPECT_EQ(data["thresholds"]["temperature"], 45.5);
}

// The page draws the limits the incidents apply, looked up by each row's
// refresh rate, once per rate: no sum of its own in the page.
TEST_F(ReportTest, ChartLimitsAreTheIncidentsOwn)
{
    std::vector<ZarvoData> samples = test::steady_samples(4);
    // Rates 100, 72, 0 and 100 give the distinct sorted list 0, 72, 100, each listed once.
    samples[0].display_refresh_rate = 100;
    samples[1].display_refresh_rate = 72;
    samples[2].display_refresh_rate = 0;
    samples[3].display_refresh_rate = 100;
    ReportInput input = input_for(samples);
    input.thresholds = IncidentThresholds{.fps_share = 0.07, .temperature = 50};
    const nlohmann::json data = page_data(render_report(input));

    const nlohmann::json& limits = data["limits"];
    EXPECT_EQ(limits["refresh_rate"], (nlohmann::json{0, 72, 100}));
    // At rate 100 the limit is exactly 7, although 0.07 * 100 computes as 7.000000000000001 in
    // double.
    EXPECT_EQ(limits["fps_limit"], (nlohmann::json{0, low_fps_limit(0.07, 72), 7}));  // not 7.000000000000001
    // Rate 0 has no frame budget (null). 1000/72 is rounded to six decimals, 13.888889. 1000/100
    // gives 10.
    EXPECT_EQ(limits["frame_budget"], (nlohmann::json{nullptr, 13.888889, 10}));
    // The page's value is frame_budget's own, already rounded, not a separate calculation.
    EXPECT_EQ(*frame_budget(72), 13.888889);
}

TEST_F(ReportTest, HeaderWithoutHeadsetOrSamplesSaysSo)
{
    // No samples and no device: the header leaves out the rows that need them.
    const std::vector<ZarvoData> none;
    const std::string page = render_report(input_for(none));
    EXPECT_THAT(page, Not(HasSubstr("Headset</th>")));
    EXPECT_THAT(page, HasSubstr("Samples</th><td>none</td>"));
    EXPECT_THAT(page, Not(HasSubstr("First sample")));
    // An empty incident table still gets one row spanning all six columns.
    EXPECT_THAT(page, HasSubstr("<tr><td colspan=\"6\">No incidents.</td></tr>"));
    EXPECT_EQ(page_data(page)["x"].size(), 0u);
}

// The same hundred seconds written in each unit give the same header, and
// say the unit when it is not seconds.
struct UnitRow {
    const char* name;
    // The multiplier that converts the steady samples' seconds into this row's unit.
    std::int64_t per_second;
    const char* said;  // the "Time stamps" fact; empty for none
};

class HeaderUnitTest : public ReportTest, public testing::WithParamInterface<UnitRow> {};

TEST_P(HeaderUnitTest, ReadsTheStampsInTheirUnit)
{
    std::vector<ZarvoData> samples = test::steady_samples(100);
    // The same hundred seconds are written in a finer unit, and the report must detect the unit
    // and show the same times.
    for (ZarvoData& s : samples)
        s.timeStamp *= GetParam().per_second;
    const ReportInput input = input_for(samples);
    const std::string page = render_report(input);
    EXPECT_THAT(page, HasSubstr("First sample</th><td>2023-11-14 22:13:20 (local time)"));
    EXPECT_THAT(page, HasSubstr("Last sample</th><td>2023-11-14 22:14:59 (local time)"));
    EXPECT_THAT(page, HasSubstr("Duration</th><td>99 s (0:01:39)"));
    // An empty said string means no "Time stamps" row is expected.
    if (*GetParam().said)
        EXPECT_THAT(page, HasSubstr(std::string("Time stamps</th><td>") + GetParam().said + "</td>"));
    else
        EXPECT_THAT(page, Not(HasSubstr("Time stamps</th>")));
    // The file name uses the first sample's local time, with dashes in place of colons.
    EXPECT_EQ(suggested_report_name(input), "com.example.game 2023-11-14 22-13-20.html");
}

INSTANTIATE_TEST_SUITE_P(Units, HeaderUnitTest,
                         testing::Values(UnitRow{"seconds", 1, ""}, UnitRow{"milliseconds", 1000, "in milliseconds"},
                                         UnitRow{"microseconds", 1'000'000, "in microseconds"},
                                         UnitRow{"nanoseconds", 1'000'000'000, "in nanoseconds"}),
                         test::row_name);

TEST_F(ReportTest, StampThatIsNoDateIsShownAsWritten)
{
    std::vector<ZarvoData> samples = test::steady_samples(2);
    // A negative stamp cannot be a date, so it is shown raw with "(not a date)".
    samples[0].timeStamp = -5;
    const std::string page = render_report(input_for(samples));
    EXPECT_THAT(page, HasSubstr("First sample</th><td>-5 (not a date) (local time)"));
}

// ---- summary and reference --------------------------------------------------

// The cells of the page's summary row `row`, by their class.
std::map<std::string, std::string> summary_cells(const std::string& page, SummaryRow row)
{
    // Finds the row by its data-row number (the SummaryRow's value) and cuts up to the row's
    // "</tr>". Each cell is keyed by its class, with "|worse" appended when the cell also has the
    // worse class.
    const std::string start = "<tr data-row=\"" + std::to_string(static_cast<int>(row)) + "\">";
    const std::size_t at = page.find(start);
    EXPECT_NE(at, std::string::npos);
    const std::string line = page.substr(at, page.find("</tr>", at) - at);
    std::map<std::string, std::string> cells;
    const std::regex cell("<td class=\"(session|reference|change)( worse)?\">(.*?)</td>");
    for (std::sregex_iterator it(line.begin(), line.end(), cell), end; it != end; ++it)
        cells[(*it)[1]] = std::string((*it)[3]) + ((*it)[2].matched ? "|worse" : "");
    return cells;
}

TEST_F(ReportTest, SummaryWithReferenceShowsBothSidesAndMarksWorseChanges)
{
    std::vector<ZarvoData> samples = test::steady_samples(50);
    for (int i = 0; i < 10; ++i)
        samples[static_cast<std::size_t>(i)].fps = 50;  // a worse FPS average than the reference
    const std::vector<ZarvoData> reference = test::steady_samples(40);
    ReportInput input = input_for(samples);
    input.reference = ReportReference{"/exports/earlier.csv", reference};
    const std::string page = render_report(input);

    EXPECT_THAT(page, HasSubstr("<th>Summary</th><th>This session</th><th>Reference</th><th>Change</th>"));
    EXPECT_THAT(page, HasSubstr("Reference log file</th><td>/exports/earlier.csv"));
    const auto fps = summary_cells(page, SummaryRow::fps_average);
    EXPECT_EQ(fps.at("session"), "67.6");
    EXPECT_EQ(fps.at("reference"), "72.0");
    EXPECT_EQ(fps.at("change"), "-4.4 (-6.1%)<span class=\"mark\">worse</span>|worse");
    const auto samples_row = summary_cells(page, SummaryRow::samples);
    // 50 samples against 40 gives +10 and +25.0 %. A sample count is neither better nor worse, so
    // it gets no mark.
    EXPECT_EQ(samples_row.at("change"), "+10 (+25.0%)");  // neither better nor worse

    const nlohmann::json data = page_data(page);
    EXPECT_EQ(data["reference_samples"], 40);
    ASSERT_TRUE(data["columns"].contains("reference_fps"));
    // Aligned at the first samples: the reference ends where its samples do.
    EXPECT_EQ(data["columns"]["reference_fps"][39], 72);
    EXPECT_TRUE(data["columns"]["reference_fps"][40].is_null());
    EXPECT_EQ(data["columns"]["fps"][49], 72);
}

TEST_F(ReportTest, SummaryWithoutReferenceHasOnlyThisSession)
{
    const std::vector<ZarvoData> samples = test::steady_samples(30);
    const std::string page = render_report(input_for(samples));
    EXPECT_THAT(page, HasSubstr("<th>Summary</th><th>This session</th></tr>"));
    EXPECT_THAT(page, Not(HasSubstr("Reference log file")));
    const auto cells = summary_cells(page, SummaryRow::frame_time_p95);
    EXPECT_EQ(cells.size(), 1u);
    // The 95th percentile of the steady samples' frame time is 14.
    EXPECT_EQ(cells.at("session"), "14");
    const nlohmann::json data = page_data(page);
    EXPECT_TRUE(data["reference_log_file"].is_null());
    EXPECT_FALSE(data["columns"].contains("reference_fps"));
}

TEST_F(ReportTest, ReferenceAloneIsSummarisedWhenTheSessionHasNoSamples)
{
    const std::vector<ZarvoData> none;
    const std::vector<ZarvoData> reference = test::steady_samples(40);
    ReportInput input = input_for(none);
    input.reference = ReportReference{"earlier.csv", reference};
    const std::string page = render_report(input);
    // With no session samples, the session column is dropped and the reference column alone
    // remains.
    EXPECT_THAT(page, HasSubstr("<th>Summary</th><th>Reference</th></tr>"));
    EXPECT_EQ(summary_cells(page, SummaryRow::samples).at("reference"), "40");
}

TEST_F(ReportTest, IncidentRowsCarryTheirSpan)
{
    std::vector<ZarvoData> samples = test::steady_samples(40);
    for (int i = 10; i < 14; ++i) {
        // Samples 10 to 13 run at 40 to 43 fps with GPU utilization 96, which gives one Low FPS
        // incident of 4 samples with the cause GPU-bound.
        samples[static_cast<std::size_t>(i)].fps = 30 + i;
        samples[static_cast<std::size_t>(i)].gpu_utilization = 96;
    }
    // A single hot sample gives a one-sample GPU temperature incident at index 20.
    samples[20].gpu_temperature = Temperature::real(52.5);
    const std::string page = render_report(input_for(samples));
    EXPECT_THAT(page, HasSubstr("<tr tabindex=\"0\" data-first=\"10\" data-last=\"13\"><td>Low FPS</td><td>10</td>"
                                "<td>4</td><td>40 FPS</td><td class=\"cause\">GPU-bound</td>"
                                "<td class=\"evidence\">GPU utilization 96 % at GPU level 3</td></tr>"));
    // Heat is a temperature incident's own cause: its cells stay empty.
    EXPECT_THAT(page, HasSubstr("data-first=\"20\" data-last=\"20\"><td>GPU temperature</td><td>20</td><td>1</td>"
                                "<td>52.5 \u2103</td><td class=\"cause\"></td><td class=\"evidence\"></td></tr>"));
    // The cause tally counts the Low FPS incident only; the temperature incident adds no cause.
    EXPECT_THAT(page, HasSubstr("<p class=\"causes\">Causes: 1 GPU-bound</p>"));
}

// The markers' bands and lines sit where the charts draw their samples: on a
// clock in milliseconds with a 40 s pause, a stretch after the pause spans
// its samples' times, and a moment lies at its sample's time.
TEST_F(ReportTest, MarkersArePlacedOnTheLogsClock)
{
    std::vector<ZarvoData> samples = test::steady_samples(40);
    // Stamps are in milliseconds, and every sample from index 20 on is shifted 40 s later, so
    // sample 25 lies 65 s after the first sample.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i].timeStamp = 1'700'000'000'000 + static_cast<std::int64_t>((i < 20 ? i : i + 40) * 1000);
    const auto stamp = [&](std::size_t i) { return static_cast<double>(samples[i].timeStamp); };
    const std::vector<Marker> markers{{"boss", MarkerKind::start, stamp(25)},
                                      {"boss", MarkerKind::stop, stamp(30)},
                                      {"Mark 1", MarkerKind::moment, stamp(35)}};
    ReportInput input = input_for(samples);
    input.markers = markers;
    const nlohmann::json data = page_data(render_report(input));
    // The band runs from half a second before sample 25 (65 s) to half a second after sample 30
    // (70 s): 64.5 to 70.5. The moment lies at sample 35's time, 75 s.
    EXPECT_EQ(data["markers"], nlohmann::json::parse(R"({"stretches": [{"name": "boss", "first": 25, "last": 30,
        "never_stopped": false, "from": 64.5, "to": 70.5}], "moments": [{"name": "Mark 1", "at": 35, "time": 75}]})"));
}

// Each log on its own clock: the session in milliseconds with a pause, the
// reference in seconds; rows at the same time are one, and the pause is a row
// with no value of the session halfway through it.
TEST_F(ReportTest, ChartsPlaceEachLogOnItsOwnClockWithPausesAsGaps)
{
    std::vector<ZarvoData> samples = test::steady_samples(6);
    // In seconds from the first stamp: 0, 1, 2, then a 40 s pause, then 42, 43 and 44.
    const std::vector<std::int64_t> stamps = {5000, 6000, 7000, 47000, 48000, 49000};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i].timeStamp = stamps[i];
        samples[i].fps = 70 + static_cast<std::int64_t>(i);
    }
    // Samples 3 and 4, just after the pause, drop to 30 fps and form a Low FPS incident.
    samples[3].fps = 30;
    samples[4].fps = 30;
    const std::vector<ZarvoData> reference = test::steady_samples(4);
    ReportInput input = input_for(samples);
    input.reference = ReportReference{"earlier.csv", reference};
    const std::string page = render_report(input);

    const nlohmann::json data = page_data(page);
    // Session times 0, 1, 2, 42, 43, 44 are merged with the reference's 0 to 3. Row 22 is the gap
    // row, halfway between 2 and 42.
    EXPECT_EQ(data["x"], nlohmann::json::parse("[0,1,2,3,22,42,43,44]"));
    // 1 the session's, 2 the reference's, 3 both.
    EXPECT_EQ(data["owners"], nlohmann::json::parse("[3,3,3,2,1,1,1,1]"));
    // Null at time 3, where only the reference has a sample, and null at the gap row 22.
    EXPECT_EQ(data["columns"]["fps"], nlohmann::json::parse("[70,71,72,null,null,30,30,75]"));
    // The reference's four samples fill times 0 to 3. From the gap row on, its column is null.
    EXPECT_EQ(data["columns"]["reference_fps"], nlohmann::json::parse("[72,72,72,72,null,null,null,null]"));
    // The incident after the pause starts at its time, 42 s.
    EXPECT_THAT(page, HasSubstr("data-first=\"42\" data-last=\"43\"><td>Low FPS</td><td>42</td><td>2</td>"));
    // The duration runs from the first stamp to the last, 44 s, with the pause included.
    EXPECT_THAT(page, HasSubstr("Duration</th><td>44 s"));
    EXPECT_THAT(page, HasSubstr("Time stamps</th><td>in milliseconds</td>"));
}

TEST(ReportSeriesTest, ReducedBucketsEndAtAPause)
{
    // Past the limit, with a pause after sample 100,000: no bucket holds both sides.
    std::vector<ZarvoData> samples(report_whole_sample_limit + 10);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i].timeStamp = static_cast<std::int64_t>(i + (i >= 100'000 ? 600 : 0));
    const ChartData data = chart_data(samples, std::nullopt, 0.9);
    ASSERT_TRUE(data.reduced());
    // ceil(100,010 / 50,000) gives a bucket of 3 samples.
    ASSERT_EQ(data.bucket, 3u);
    const auto gap = std::find_if(data.columns[0].begin(), data.columns[0].end(),
                                  [](double v) { return std::isnan(v); });
    ASSERT_NE(gap, data.columns[0].end());
    const auto row = static_cast<std::size_t>(gap - data.columns[0].begin());
    // The gap row lies halfway between the last time before the pause and the first time after it.
    EXPECT_DOUBLE_EQ(data.x[row], (99'999.0 + 100'600.0) / 2);
    // Buckets restart at the pause. 100,000 = 3·33,333 + 1, so the last bucket before it holds
    // only sample 99,999.
    EXPECT_DOUBLE_EQ(data.x[row - 1], 99'999);
    EXPECT_DOUBLE_EQ(data.x[row + 1], 100'600);
    // 33,334 buckets on the samples before the pause and 4 on the 10 after it, two rows each, plus
    // the one gap row.
    EXPECT_EQ(data.x.size(), 2 * (33'334 + 4) + 1);
}

// ---- long sessions ----------------------------------------------------------

TEST(ReportSeriesTest, KeepsEverySampleUpToTheLimit)
{
    std::vector<ZarvoData> samples(report_whole_sample_limit);
    // The fps values cycle from 0 to 90 so that any misplaced row would show a wrong value.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i].fps = static_cast<std::int64_t>(i % 91);
    const ChartData data = chart_data(samples, std::nullopt, 0.9);
    // Exactly at the limit the data is not reduced: each sample keeps its own row.
    EXPECT_FALSE(data.reduced());
    ASSERT_EQ(data.x.size(), samples.size());
    EXPECT_EQ(data.x.back(), static_cast<double>(samples.size() - 1));
    EXPECT_EQ(data[ChartColumn::fps][12345], 12345 % 91);
}

TEST(ReportSeriesTest, PastTheLimitKeepsTheLowestAndHighestOfEveryBucketInOrder)
{
    const std::size_t n = 250'003;
    std::vector<ZarvoData> samples(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Multiplying by 7919 modulo 1000 scatters the fps values, so a bucket's lowest and
        // highest values fall at varying positions.
        samples[i].fps = static_cast<std::int64_t>((i * 7919) % 1000);
        // Every odd sample has a NaN CPU temperature.
        samples[i].cpu_temperature = Temperature::real(i % 2 ? NAN : 40.0 + static_cast<double>(i % 13));
    }
    // Planted extremes that the reduction must keep.
    samples[77'777].fps = -1;     // one lowest value
    samples[200'001].fps = 5000;  // one highest
    const ChartData data = chart_data(samples, std::nullopt, 0.9);
    ASSERT_TRUE(data.reduced());
    const std::size_t bucket = data.bucket;
    EXPECT_EQ(bucket, 6u);  // ceil(250003 / 50000)
    // ceil(n / bucket). The last bucket holds 250,003 − 6·41,667 = 1 sample.
    const std::size_t buckets = (n + bucket - 1) / bucket;
    ASSERT_EQ(data.x.size(), 2 * buckets);
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::size_t first = b * bucket, end = std::min(n, first + bucket);
        std::int64_t low = samples[first].fps, high = low;
        std::size_t low_at = first, high_at = first;
        for (std::size_t i = first; i < end; ++i) {
            // Strict comparisons keep the earliest position of a repeated lowest or highest value.
            if (samples[i].fps < low) {
                low = samples[i].fps;
                low_at = i;
            }
            if (samples[i].fps > high) {
                high = samples[i].fps;
                high_at = i;
            }
        }
        // The two values of a bucket appear in time order: whichever came first goes first. When
        // both are the same sample, the low value goes first.
        const double earlier = low_at <= high_at ? low : high;
        const double later = low_at <= high_at ? high : low;
        ASSERT_EQ(data[ChartColumn::fps][2 * b], earlier) << "bucket " << b;
        ASSERT_EQ(data[ChartColumn::fps][2 * b + 1], later) << "bucket " << b;
        // The x of each pair is the first and the last sample index of its bucket.
        ASSERT_EQ(data.x[2 * b], static_cast<double>(first));
        ASSERT_EQ(data.x[2 * b + 1], static_cast<double>(end - 1));
    }
    // Temperatures that are not numbers count for neither end.
    EXPECT_FALSE(std::isnan(data[ChartColumn::cpu_temperature][0]));
    const auto& fps = data[ChartColumn::fps];
    EXPECT_EQ(*std::min_element(fps.begin(), fps.end()), -1);
    EXPECT_EQ(*std::max_element(fps.begin(), fps.end()), 5000);
}

TEST_F(ReportTest, ReducedPageSaysSoAndCountsEverySampleInTheSummary)
{
    std::vector<ZarvoData> samples(report_whole_sample_limit + 1);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = test::steady_sample(static_cast<int>(i % 1000));
        samples[i].timeStamp = 1'700'000'000 + static_cast<std::int64_t>(i);
    }
    const std::string page = render_report(input_for(samples));
    // One sample past the limit gives a bucket of 3, and the page says so.
    EXPECT_THAT(page, HasSubstr("100001 samples are too many to draw one by one: the charts show the lowest and the "
                                "highest value of every 3 samples."));
    // The summary counts every sample, not only the rows that the charts keep.
    EXPECT_EQ(summary_cells(page, SummaryRow::samples).at("session"), "100001");
    const nlohmann::json data = page_data(page);
    EXPECT_EQ(data["bucket"], 3);
    // ceil(100,001 / 3) = 33,334 buckets, two rows each.
    EXPECT_EQ(data["x"].size(), 2u * 33'334u);

    const std::vector<ZarvoData> few = test::steady_samples(10);
    EXPECT_THAT(render_report(input_for(few)), Not(HasSubstr("too many to draw")));
}

// ---- file names ---------------------------------------------------------------

struct NameRow {
    const char* name;
    std::string app;
    bool with_samples;
    std::string expected;
};

class SuggestedNameTest : public ReportTest, public testing::WithParamInterface<NameRow> {};

TEST_P(SuggestedNameTest, HoldsTheAppAndStartTimeSafelyForEveryFileSystem)
{
    const std::vector<ZarvoData> samples = GetParam().with_samples ? test::steady_samples(3) : std::vector<ZarvoData>{};
    ReportInput input = input_for(samples);
    input.app = GetParam().app;
    EXPECT_EQ(suggested_report_name(input), GetParam().expected);
}

// Each forbidden character, including control \x01, becomes "_". The device name "con" gets a
// leading "_". Blanks and dots are trimmed from the ends. A name that is empty, or empty after
// trimming, falls back to "session". Without samples the name has no time.
INSTANTIATE_TEST_SUITE_P(
    Names, SuggestedNameTest,
    testing::Values(
        NameRow{"plain", "com.example.game", true, "com.example.game 2023-11-14 22-13-20.html"},
        NameRow{"no_samples", "com.example.game", false, "com.example.game.html"},
        NameRow{"no_app", "", true, "session 2023-11-14 22-13-20.html"},
        NameRow{"forbidden_characters", "a/b\\c:d*e?f\"g<h>i|j\x01k", true, "a_b_c_d_e_f_g_h_i_j_k 2023-11-14 22-13-20.html"},
        NameRow{"device_name", "con", false, "_con.html"},
        NameRow{"dots_and_blanks_at_the_ends", " ..app.. ", false, "app.html"},
        NameRow{"only_dots", "...", false, "session.html"}),
    test::row_name);

// ---- writing ------------------------------------------------------------------

class ReportWriteTest : public ReportTest {
protected:
    void TearDown() override
    {
        // A test may have taken away the right to write; the folder goes all the same.
        std::error_code ignored;
        // Gives back the owner's rights so the folder can be removed after the read-only test. The
        // error_code overload never throws in TearDown.
        fs::permissions(folder_, fs::perms::owner_all, ignored);
    }
    const test::TempDir temp_{"zarvo-report"};
    // Members are initialized in declaration order, so temp_ already exists when folder_ reads its
    // path.
    const fs::path folder_ = temp_.path();
    std::vector<ZarvoData> samples_ = test::steady_samples(500);
};

TEST_F(ReportWriteTest, WritesThePageAndLeavesNothingElse)
{
    const fs::path file = folder_ / "report.html";
    write_report(file, input_for(samples_));
    // The file holds exactly the rendered page, byte for byte.
    EXPECT_EQ(read_text(file), render_report(input_for(samples_)));
    EXPECT_EQ(files_in(folder_), std::vector<fs::path>{"report.html"});
}

TEST_F(ReportWriteTest, FullDiskNamesTheFileAndKeepsWhatWasThere)
{
    const fs::path file = folder_ / "report.html";
    { std::ofstream(file) << "the earlier report"; }
    // Half the page goes in, then the disk is full.
    bool full = false;
    // The first call writes half of what it is given and returns that short count. Every later
    // call sets errno to ENOSPC and writes nothing.
    const WriteBytes half_then_full = [&](const char* bytes, std::size_t size, std::FILE* out) -> std::size_t {
        if (full) {
            errno = ENOSPC;
            return 0;
        }
        full = true;
        return std::fwrite(bytes, 1, size / 2, out);
    };
    try {
        write_report(file, input_for(samples_), half_then_full);
        FAIL() << "no error";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.path(), file);
        // The reason is the system's message for the errno left by the failed write.
        EXPECT_EQ(error.reason(), std::generic_category().message(ENOSPC));
        EXPECT_THAT(error.what(), HasSubstr(file.string()));
        EXPECT_THAT(error.what(), HasSubstr("No space left on device"));
    }
    // The earlier report's bytes are unchanged, so the failed page never overwrote the file.
    EXPECT_EQ(read_text(file), "the earlier report");
    EXPECT_EQ(files_in(folder_), std::vector<fs::path>{"report.html"});  // no temporary left
}

TEST_F(ReportWriteTest, MissingFolderNamesTheFile)
{
    const fs::path file = folder_ / "gone" / "report.html";
    try {
        write_report(file, input_for(samples_));
        FAIL() << "no error";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.path(), file);
        EXPECT_THAT(error.what(), HasSubstr(file.string()));
        EXPECT_THAT(error.what(), HasSubstr("No such file or directory"));
    }
    // The failure leaves nothing behind in the parent folder.
    EXPECT_TRUE(files_in(folder_).empty());
}

#if defined(__linux__)
// Root may write into any folder; in a user namespace of its own a process
// loses that right over the folders outside it, so the folder's mode counts.
TEST_F(ReportWriteTest, ReadOnlyFolderNamesTheFileAndLeavesNothing)
{
    // Read and search only: no file can be created in the folder.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path file = folder_ / "report.html";
    const ReportInput input = input_for(samples_);
    // The fork keeps unshare from touching the test process. The child reports back only through
    // its exit code.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only root needs its own user namespace. Any other user is already bound by the folder's
        // mode. Exit code 3 means the namespace could not be made.
        if (geteuid() == 0 && unshare(CLONE_NEWUSER) != 0)
            _exit(3);
        try {
            write_report(file, input);
            // _exit skips the copied gtest state and atexit handlers. Code 1 means the write
            // wrongly succeeded.
            _exit(1);
        } catch (const FileWriteError& error) {
            const std::string what = error.what();
            _exit(error.path() == file && what.find(file.string()) != std::string::npos &&
                          what.find("Permission denied") != std::string::npos
                      ? 0
                      : 2);
        } catch (...) {
            _exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Without a user namespace, root would write into the folder anyway, so the test is skipped.
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "no user namespace here, and root may write into any folder";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written, 2: the error does not name the file and the reason, 4: "
                                         "another error";
    // The refused write must leave no temporary file in the folder either.
    EXPECT_TRUE(files_in(folder_).empty());
}
#endif

}  // namespace
}  // namespace zarvo
