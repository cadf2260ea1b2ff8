// zarvo-perf's offline subcommands, run in the process as the program runs
// them: exit statuses, the JSON summary against the data layer's own, the
// JUnit report read back by an XML parser.

#include "Cli/cli_app.h"
#include "Data/screen_captures.h"
#include "Data/session_incidents.h"
#include "Data/summary_keys.h"
#include "support/named_rows.h"
#include "support/session_logs.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#if defined(ZARVO_HAVE_PUGIXML)
#include <pugixml.hpp>
#endif

#include <cmath>
#include <regex>
#include <sstream>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names
namespace fs = std::filesystem;

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// A session with a dip: samples 10 to 12 at 40 FPS with invalid frames,
// and no GPU temperature in the log (not a number).
std::vector<ZarvoData> session_with_a_dip()
{
    auto samples = test::steady_samples(200);
    for (int i = 10; i <= 12; ++i) {
        samples[static_cast<std::size_t>(i)].fps = 40;
        samples[static_cast<std::size_t>(i)].invalid_frame = 3;
        samples[static_cast<std::size_t>(i)].frameTime = 25;
    }
    samples[100].cpu_temperature = Temperature::real(51.3);
    for (ZarvoData& sample : samples)
        sample.gpu_temperature = Temperature::real(std::nan(""));
    return samples;
}

class ZarvoPerf : public testing::Test {
protected:
    Ran run(const std::vector<std::string>& args)
    {
        std::ostringstream out;
        std::ostringstream err;
        cli::Streams streams{out, err};
        Ran ran;
        ran.status = cli::run_zarvo_perf(args, streams, cli::offline_commands());
        ran.out = out.str();
        ran.err = err.str();
        return ran;
    }

    std::string write_log(const std::string& name, const std::vector<ZarvoData>& samples)
    {
        const fs::path file = home.path() / name;
        test::write_file(file, test::log_text(samples));
        return file.string();
    }

    test::TempHome home;
    std::string log = write_log("1700000000-com.zarvo.demo-performance.csv", session_with_a_dip());
    std::string baseline = write_log("baseline.csv", test::steady_samples(100));
};

TEST_F(ZarvoPerf, SummaryJsonHoldsEveryKeyWithTheShownValueAndTheIncidents)
{
    const Ran ran = run({"summary", log, "--json"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    const auto json = nlohmann::ordered_json::parse(ran.out);
    EXPECT_EQ(json.at("log"), log);

    const auto samples = session_with_a_dip();
    const SessionSummary expected = summarize_session(samples);
    const auto& summary = json.at("summary");
    ASSERT_EQ(summary.size(), summary_row_count);
    std::size_t at = 0;
    for (auto it = summary.begin(); it != summary.end(); ++it, ++at) {
        SCOPED_TRACE(it.key());
        EXPECT_EQ(it.key(), summary_keys[at].key);  // in the documented order
        const SummaryRow row = *summary_row_of(it.key());
        if (!expected[row]) {
            EXPECT_TRUE(it->is_null());
            continue;
        }
        EXPECT_EQ(it->get<double>(), shown_value(row, *expected[row]));
    }
    EXPECT_EQ(summary.at("fps_min"), 40);
    EXPECT_EQ(summary.at("cpu_temp_max"), 51.3);
    EXPECT_EQ(summary.at("invalid_frames_pct"), 1.5);

    const auto incidents = find_incidents(samples);
    const auto& listed = json.at("incidents");
    ASSERT_EQ(listed.size(), incidents.size());
    for (std::size_t i = 0; i < incidents.size(); ++i) {
        EXPECT_EQ(listed[i].at("kind"), incident_kind_key(incidents[i].kind));
        EXPECT_EQ(listed[i].at("first"), incidents[i].first);
        EXPECT_EQ(listed[i].at("length"), incidents[i].length);
        EXPECT_EQ(listed[i].at("worst"), incidents[i].worst);
        EXPECT_EQ(listed[i].at("worst_value"), incidents[i].worst_value);
    }
    EXPECT_EQ(listed[0].at("kind"), "low_fps");
    EXPECT_EQ(listed[0].at("first"), 10);
    EXPECT_EQ(listed[0].at("length"), 3);
}

TEST_F(ZarvoPerf, SummaryTextAlignsKeyValueAndCaption)
{
    const Ran ran = run({"summary", log});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find("\nfps_min                 40  FPS minimum\n"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("\ngpu_temp_max           n/a  GPU temperature maximum"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("\nincidents: 3\n"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("\nlow_fps               10       3      10           40\n"), std::string::npos)
        << ran.out;
}

struct ExitCase {
    const char* name;
    std::vector<std::string> args;  // "@log" and "@ref" stand for the two logs, "@home" for the folder
    int status;
    const char* err;                // a part of standard error
    const char* out = "";           // a part of standard output
};

class ExitStatus : public ZarvoPerf, public testing::WithParamInterface<ExitCase> {};

TEST_P(ExitStatus, SaysWhatHappened)
{
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args)
        args.push_back(arg == "@log" ? log : arg == "@ref" ? baseline : arg == "@home" ? home.path().string() : arg);
    const Ran ran = run(args);
    EXPECT_EQ(ran.status, GetParam().status) << ran.err;
    EXPECT_NE(ran.err.find(GetParam().err), std::string::npos) << ran.err;
    EXPECT_NE(ran.out.find(GetParam().out), std::string::npos) << ran.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExitStatus,
    testing::Values(
        ExitCase{"AllGatesPass", {"check", "@log", "--gate", "fps_avg>=70", "--gate", "refresh_rate==72"}, 0, "",
                 "PASS  fps_avg>=70  value 71.5, limit 70\nPASS  refresh_rate==72  value 72, limit 72\n"},
        ExitCase{"OneGateFails", {"check", "@log", "--gate", "fps_min>=60", "--gate", "samples>=100"}, 1, "",
                 "FAIL  fps_min>=60  value 40, limit 60\nPASS  samples>=100"},
        ExitCase{"AgainstTheReference",
                 {"check", "@log", "--reference", "@ref", "--gate", "frame_time_p99<=ref+5%"}, 1, "",
                 "FAIL  frame_time_p99<=ref+5%  value 25, limit 14.7 (ref 14)"},
        ExitCase{"MissingValueFails", {"check", "@log", "--gate", "gpu_temp_max<60"}, 1, "",
                 "FAIL  gpu_temp_max<60  no value: the log has no finite GPU temperature\n"},
        ExitCase{"BadGateShowsTheCaret", {"check", "@log", "--gate", "fps_avg=>60"}, 2,
                 "zarvo-perf: error: bad gate: expected ==, <, <=, > or >=; a single = is no comparison\n"
                 "  fps_avg=>60\n         ^\n"},
        ExitCase{"UnknownKeyShowsTheCaret", {"check", "@log", "--gate", "fps_avg>=60", "--gate", "fps_p99<20"}, 2,
                 "bad gate: unknown key \"fps_p99\"\n  fps_p99<20\n  ^\n"},
        ExitCase{"RefWithoutReference", {"check", "@log", "--gate", "fps_avg>=ref-2%"}, 2,
                 "the gate compares with ref, but no --reference log was given\n  fps_avg>=ref-2%\n           ^\n"},
        ExitCase{"NoGate", {"check", "@log"}, 2, "--gate is required"},
        ExitCase{"MissingLog", {"check", "no-such.csv", "--gate", "fps_avg>=60"}, 2,
                 "zarvo-perf: error: cannot read no-such.csv: no such file"},
        ExitCase{"FolderForLog", {"summary", "@home"}, 2, "it is a folder"},
        ExitCase{"MissingReference", {"check", "@log", "--reference", "gone.csv", "--gate", "fps_avg>=ref"}, 2,
                 "cannot read gone.csv"},
        ExitCase{"NoCommand", {}, 2, "A subcommand is required"},
        ExitCase{"UnknownCommand", {"sumary", "@log"}, 2, "zarvo-perf: error:"},
        ExitCase{"Help", {"--help"}, 0, "", "summary"},
        ExitCase{"CommandHelp", {"check", "--help"}, 0, "", "--reference"},
        ExitCase{"UnwritableJson", {"check", "@log", "--gate", "samples>0", "--json", "@home"}, 2, "cannot write"}),
    test::row_name);

TEST_F(ZarvoPerf, LogThatIsNotAPerformanceLogIsBadInput)
{
    const fs::path bad = home.path() / "bad.csv";
    test::write_file(bad, "header\n17,72.5\n");
    const Ran ran = run({"summary", bad.string()});
    EXPECT_EQ(ran.status, 2);
    EXPECT_NE(ran.err.find("not a performance log: "), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("line 2, column 2"), std::string::npos) << ran.err;
}

TEST_F(ZarvoPerf, JsonReportHoldsEveryGate)
{
    const fs::path file = home.path() / "gates.json";
    const Ran ran = run({"check", log, "--reference", baseline, "--gate", "fps_1pct_low>=ref-3%", "--gate",
                         "cpu_temp_max<=50", "--json", file.string()});
    ASSERT_EQ(ran.status, 1) << ran.err;
    const auto json = nlohmann::json::parse(test::read_file(file));
    EXPECT_EQ(json.at("log"), log);
    EXPECT_EQ(json.at("reference"), baseline);
    EXPECT_EQ(json.at("passed"), false);
    ASSERT_EQ(json.at("gates").size(), 2u);
    const auto& low = json.at("gates")[0];
    EXPECT_EQ(low.at("gate"), "fps_1pct_low>=ref-3%");
    EXPECT_EQ(low.at("key"), "fps_1pct_low");
    EXPECT_EQ(low.at("op"), ">=");
    EXPECT_EQ(low.at("value"), 40.0);
    EXPECT_EQ(low.at("reference_value"), 72.0);
    EXPECT_EQ(low.at("limit"), 69.84);
    EXPECT_EQ(low.at("passed"), false);
    const auto& hot = json.at("gates")[1];
    EXPECT_EQ(hot.at("value"), 51.3);
    EXPECT_TRUE(hot.at("reference_value").is_null());
    EXPECT_EQ(hot.at("message"), "value 51.3, limit 50");
}

// The report that zarvo-perf writes shows the figures of zarvo-perf summary.
TEST_F(ZarvoPerf, ReportShowsTheSummaryFigures)
{
    const fs::path page_file = home.path() / "report.html";
    const Ran written = run({"report", log, "--reference", baseline, "-o", page_file.string()});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, page_file.string() + "\n");
    const std::string page = test::read_file(page_file);
    EXPECT_NE(page.find("com.zarvo.demo"), std::string::npos);  // the app, from the log's name

    const Ran summarised = run({"summary", log, "--json"});
    const auto summary = nlohmann::json::parse(summarised.out).at("summary");
    for (const SummaryKey& entry : summary_keys) {
        SCOPED_TRACE(entry.key);
        const std::string start = "<tr data-row=\"" + std::to_string(static_cast<int>(entry.row)) + "\">";
        const std::size_t at = page.find(start);
        ASSERT_NE(at, std::string::npos);
        const std::string row = page.substr(at, page.find("</tr>", at) - at);
        std::smatch cell;
        ASSERT_TRUE(std::regex_search(row, cell, std::regex("<td class=\"session\">([^<]*)</td>"))) << row;
        const auto& value = summary.at(std::string(entry.key));
        if (value.is_null())
            EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(cell[1].str().front()))) << cell[1];
        else
            EXPECT_EQ(std::stod(cell[1]), value.get<double>()) << cell[1];
    }
}

// The pictures zarvo-perf record kept in DIR/Screens go into the page;
// a folder without their list is bad input.
TEST_F(ZarvoPerf, ReportEmbedsTheRecordsScreenPictures)
{
    const fs::path dir = home.path() / "out";
    const fs::path screens = dir / "Screens";
    fs::create_directories(screens);
    CaptureList list{"1700000000-com.zarvo.demo-performance.csv", {}};
    for (std::size_t sample : {5, 11, 50}) {
        const std::string name = "screen-" + std::to_string(sample) + ".jpg";
        test::write_file(screens / name, "\xff\xd8\xff\xe0 picture " + std::to_string(sample));
        list.captures.push_back({name, sample, 0});
    }
    write_captures(screens, list);
    for (const fs::path& given : {dir, screens}) {
        SCOPED_TRACE(given.string());
        const fs::path page_file = home.path() / "report.html";
        const Ran written = run({"report", log, "--screens", given.string(), "-o", page_file.string()});
        ASSERT_EQ(written.status, 0) << written.err;
        const std::string page = test::read_file(page_file);
        EXPECT_NE(page.find("3 pictures of the headset's screen"), std::string::npos);
        EXPECT_NE(page.find("data-sample=\"11\"><img id=\"screen-1\" src=\"data:image/jpeg;base64,"), std::string::npos);
        // The dip's worst sample is 10: the picture at 11 is its nearest.
        EXPECT_NE(page.find("data-picture=\"screen-1\""), std::string::npos);
    }
    const Ran missing = run({"report", log, "--screens", home.path().string(), "-o", (home.path() / "r.html").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no captures.json in"), std::string::npos) << missing.err;
}

TEST_F(ZarvoPerf, ReportThatCannotBeWrittenIsBadInput)
{
    const Ran ran = run({"report", log, "-o", (home.path() / "no-such-folder" / "r.html").string()});
    EXPECT_EQ(ran.status, 2);
    EXPECT_NE(ran.err.find("zarvo-perf: error: "), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("r.html"), std::string::npos) << ran.err;
}

#if defined(ZARVO_HAVE_PUGIXML)
TEST_F(ZarvoPerf, JUnitReportHasATestcasePerGateWithTheFailure)
{
    const fs::path file = home.path() / "perf.xml";
    const Ran ran = run({"check", log, "--reference", baseline, "--gate", "fps_1pct_low>=ref-3%", "--gate",
                         "refresh_rate==72", "--gate", "cpu_util_max<=ref", "--junit", file.string()});
    ASSERT_EQ(ran.status, 1) << ran.err;
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(file.c_str()));
    const auto suite = document.child("testsuites").child("testsuite");
    EXPECT_STREQ(suite.attribute("tests").value(), "3");
    EXPECT_STREQ(suite.attribute("failures").value(), "1");
    std::vector<std::string> names;
    for (const auto& testcase : suite.children("testcase"))
        names.push_back(testcase.attribute("name").value());
    EXPECT_EQ(names, (std::vector<std::string>{"fps_1pct_low>=ref-3%", "refresh_rate==72", "cpu_util_max<=ref"}));
    const auto failure = suite.find_child_by_attribute("testcase", "name", "fps_1pct_low>=ref-3%").child("failure");
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure.attribute("message").value(), "fps_1pct_low>=ref-3%  value 40.0, limit 69.84 (ref 72.0)");
    EXPECT_FALSE(suite.find_child_by_attribute("testcase", "name", "refresh_rate==72").child("failure"));
    EXPECT_STREQ(suite.child("properties").find_child_by_attribute("property", "name", "log").attribute("value").value(),
                 log.c_str());
}
#endif

}  // namespace
}  // namespace zarvo
