// zarvo-perf with markers: the file beside the log or the one --markers names,
// the summary's "markers" and "stretches", a gate on one stretch, and the
// report's bands and stretch table with names of any characters.

#include "Cli/cli_app.h"
#include "Data/marker_file.h"
#include "Data/summary_keys.h"
#include "support/named_rows.h"
#include "support/session_logs.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#if defined(ZARVO_HAVE_PUGIXML)
#include <pugixml.hpp>
#endif

namespace zarvo {
namespace {

using test::PrintTo;
namespace fs = std::filesystem;

// Marker times are t0 plus seconds, and the summary maps t0 to sample 0 and t0 + 29 to sample 29,
// so the test logs run one sample a second from t0.
constexpr double t0 = 1'700'000'000;
// The name mixes a closing script tag, markup, quotes, an ampersand and a non-ASCII character, so
// each report must escape it yet keep it whole as a JSON key, a table header and a gate argument.
const std::string odd_name = "boss </script><b>\"fight\"</b> & 龍";

// The result of one in-process run; status stays -1 only if run never assigns it.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

class PerfMarkers : public testing::Test {
protected:
    // Builds a 100-sample log with a dip, plus its markers: "menu" over samples 0 to 29, the odd
    // name over 40 to 59 (exactly the dip), a moment at 70, and a second "menu" start at 80 that
    // is never stopped, so it becomes "menu (2)" and runs to sample 99.
    PerfMarkers()
    {
        auto samples = test::steady_samples(100);
        // Twenty samples at 50 FPS: the span the boss stretch covers, which the first test
        // summarises with subspan(40, 20).
        for (int i = 40; i < 60; ++i)
            samples[static_cast<std::size_t>(i)].fps = 50;
        test::write_file(log, test::log_text(samples));
        // Written where the command looks when --markers is not given, so most tests pass only the
        // log.
        write_markers_file(markers_file_beside(log),
                           std::vector<Marker>{{"menu", MarkerKind::start, t0},
                                               {"menu", MarkerKind::stop, t0 + 29},
                                               {odd_name, MarkerKind::start, t0 + 40},
                                               {odd_name, MarkerKind::stop, t0 + 59},
                                               {"Mark 1", MarkerKind::moment, t0 + 70},
                                               {"menu", MarkerKind::start, t0 + 80}});
        // The reference: the same stretch names, a steady boss fight.
        test::write_file(reference, test::log_text(test::steady_samples(100)));
        // The reference's boss stretch covers steady samples 10 to 39, so its fps_avg is 72 and a
        // ref-5% gate gets a limit of 72 × 0.95 = 68.4.
        write_markers_file(markers_file_beside(reference),
                           std::vector<Marker>{{odd_name, MarkerKind::start, t0 + 10},
                                               {odd_name, MarkerKind::stop, t0 + 39}});
        // Kept so a test can summarise the same samples directly and compare the command's output
        // with that.
        samples_ = samples;
    }

    // Arguments are taken by value because the placeholders are rewritten in place before the run.
    Ran run(std::vector<std::string> args)
    {
        for (std::string& arg : args)
            arg = arg == "@log" ? log.string() : arg == "@ref" ? reference.string() : arg;
        std::ostringstream out;
        std::ostringstream err;
        cli::Streams streams{out, err};
        Ran ran;
        ran.status = cli::run_zarvo_perf(args, streams, cli::offline_commands());
        ran.out = out.str();
        ran.err = err.str();
        return ran;
    }

    test::TempHome home;
    fs::path log = home.path() / "1700000000-com.zarvo.demo-performance.csv";
    fs::path reference = home.path() / "1690000000-com.zarvo.demo-performance.csv";
    std::vector<ZarvoData> samples_;
};

TEST_F(PerfMarkers, SummaryJsonListsMarkersAndSummarisesEachStretch)
{
    const Ran ran = run({"summary", "@log", "--json"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    // The unstopped second "menu" earns a warning on standard error but no failing status, and
    // takes the suffix " (2)" to stay apart from the first.
    EXPECT_NE(ran.err.find("\"menu (2)\" was never stopped; it runs to the end"), std::string::npos) << ran.err;
    const auto json = nlohmann::ordered_json::parse(ran.out);
    // Markers are listed in the file's order, stretches and the moment alike; a moment's first and
    // last are the same sample.
    const auto expected_markers = nlohmann::ordered_json::parse(R"j([
        {"name": "menu", "kind": "stretch", "first": 0, "last": 29},
        {"name": "boss </script><b>\"fight\"</b> & 龍", "kind": "stretch", "first": 40, "last": 59},
        {"name": "Mark 1", "kind": "moment", "first": 70, "last": 70},
        {"name": "menu (2)", "kind": "stretch", "first": 80, "last": 99}])j");
    EXPECT_EQ(json.at("markers"), expected_markers);
    const auto& stretches = json.at("stretches");
    // Three stretches among four markers: the moment appears only in the marker list.
    ASSERT_EQ(stretches.size(), 3u);
    // The data layer's own summary of the dip samples is the oracle for every key of the boss
    // stretch.
    const auto boss = summarize_session(std::span(samples_).subspan(40, 20));
    for (const SummaryKey& entry : summary_keys) {
        SCOPED_TRACE(entry.key);
        // The stretch is looked up by its raw name, so once parsed the JSON key holds the
        // characters unescaped.
        const auto& value = stretches.at(odd_name).at(std::string(entry.key));
        // A key with no value in the summary must be null in the JSON, never a number.
        if (boss[entry.row])
            EXPECT_EQ(value.get<double>(), shown_value(entry.row, *boss[entry.row]));
        else
            EXPECT_TRUE(value.is_null());
    }
    EXPECT_EQ(stretches.at(odd_name).at("fps_avg"), 50);
    EXPECT_EQ(stretches.at("menu").at("fps_avg"), 72);
    // A stretch that is never stopped counts samples 80 through 99, which is 20.
    EXPECT_EQ(stretches.at("menu (2)").at("samples"), 20);
}

TEST_F(PerfMarkers, MarkersOptionNamesAnotherFile)
{
    const fs::path other = home.path() / "other.json";
    // The named file replaces the one beside the log entirely, so only "intro" appears, and t0 + 1
    // to t0 + 5 inclusive is 5 samples.
    write_markers_file(other, std::vector<Marker>{{"intro", MarkerKind::start, t0 + 1}, {"intro", MarkerKind::stop, t0 + 5}});
    const Ran ran = run({"summary", "@log", "--json", "--markers", other.string()});
    ASSERT_EQ(ran.status, 0) << ran.err;
    const auto json = nlohmann::ordered_json::parse(ran.out);
    ASSERT_EQ(json.at("stretches").size(), 1u);
    EXPECT_EQ(json.at("stretches").at("intro").at("samples"), 5);

    // A log with no markers file has none.
    fs::remove(markers_file_beside(log));
    // With the beside file removed, the "markers" and "stretches" keys are still present, just
    // empty.
    const auto bare = nlohmann::ordered_json::parse(run({"summary", "@log", "--json"}).out);
    EXPECT_TRUE(bare.at("markers").empty());
    EXPECT_TRUE(bare.at("stretches").empty());
}

// One row: name titles the case through test::row_name, and out and err are parts of the streams
// to find; the empty err default matches any standard error, since finding an empty string
// succeeds at 0.
struct StretchExit {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err = "";
};

// The gate rows reuse the fixture's log, reference and marker files.
class StretchGate : public PerfMarkers, public testing::WithParamInterface<StretchExit> {};

TEST_P(StretchGate, JudgesOneStretch)
{
    const Ran ran = run(GetParam().args);
    EXPECT_EQ(ran.status, GetParam().status) << ran.err;
    EXPECT_NE(ran.out.find(GetParam().out), std::string::npos) << ran.out;
    EXPECT_NE(ran.err.find(GetParam().err), std::string::npos) << ran.err;
}

// The whole log averages (80 × 72 + 20 × 50) / 100 = 67.6, so it passes fps_avg>=60 where the boss
// stretch's 50 fails. A stretch missing from the log or from the reference fails its gate with
// status 1, while an unreadable markers file is bad input with status 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, StretchGate,
    testing::Values(
        StretchExit{"StretchPasses", {"check", "@log", "--stretch", "menu", "--gate", "fps_avg>=72"}, 0,
                    "PASS  fps_avg>=72  value 72.0, limit 72"},
        StretchExit{"StretchFails", {"check", "@log", "--stretch", odd_name, "--gate", "fps_avg>=60"}, 1,
                    "FAIL  fps_avg>=60  value 50.0, limit 60"},
        StretchExit{"WholeLogPassesWhereTheStretchFails", {"check", "@log", "--gate", "fps_avg>=60"}, 0,
                    "PASS  fps_avg>=60"},
        StretchExit{"AgainstTheReferencesStretch",
                    {"check", "@log", "--reference", "@ref", "--stretch", odd_name, "--gate", "fps_avg>=ref-5%"}, 1,
                    "FAIL  fps_avg>=ref-5%  value 50.0, limit 68.4 (ref 72.0)"},
        StretchExit{"MissingStretchFails", {"check", "@log", "--stretch", "cut scene", "--gate", "samples>0"}, 1,
                    "FAIL  samples>0  no stretch \"cut scene\" in "},
        StretchExit{"MissingInTheReference",
                    {"check", "@log", "--reference", "@ref", "--stretch", "menu", "--gate", "fps_avg>=ref"}, 1,
                    "FAIL  fps_avg>=ref  no stretch \"menu\" in the reference "},
        StretchExit{"MissingMarkersFile",
                    {"check", "@log", "--markers", "gone.json", "--stretch", "menu", "--gate", "samples>0"}, 2, "",
                    "cannot read the markers file gone.json: no such file"},
        StretchExit{"NumberedStretch", {"check", "@log", "--stretch", "menu (2)", "--gate", "samples==20"}, 0,
                    "PASS  samples==20", "never stopped"}),
    test::row_name);

// A stretch name of any characters stays whole and well-formed in the JSON
// and the JUnit report.
TEST_F(PerfMarkers, OddStretchNamesAreEscapedInTheReports)
{
    const fs::path json_file = home.path() / "check.json";
    const fs::path junit_file = home.path() / "check.xml";
    // The name holds markup, quotes and a CDATA terminator; since no such stretch exists, it
    // reaches the reports through the failure message.
    const std::string missing = "<a & \"b\">]]>";
    std::vector<std::string> args{"check", "@log", "--stretch", missing, "--gate", "samples>0", "--json",
                                  json_file.string()};
#if defined(ZARVO_HAVE_PUGIXML)
    // The JUnit file is asked for only when pugixml is there to read it back.
    args.insert(args.end(), {"--junit", junit_file.string()});
#endif
    const Ran ran = run(args);
    EXPECT_EQ(ran.status, 1) << ran.err;
    const auto json = nlohmann::ordered_json::parse(test::read_file(json_file));
    // After parsing, the message holds the name exactly, followed by the log's path.
    EXPECT_EQ(json.at("gates").at(0).at("message").get<std::string>(),
              "no stretch \"" + missing + "\" in " + log.string());
#if defined(ZARVO_HAVE_PUGIXML)
    pugi::xml_document junit;
    ASSERT_TRUE(junit.load_file(junit_file.c_str()));
    const std::string failure = junit.select_node("//failure").node().attribute("message").value();
    // pugixml unescapes the attribute, so finding the raw name shows it was escaped rather than
    // cut or mangled.
    EXPECT_NE(failure.find(missing), std::string::npos) << failure;
#endif
}

TEST_F(PerfMarkers, BadMarkersFileIsBadInput)
{
    // "markers" as a number rather than a list is refused with status 2 like any other bad input,
    // even for a plain summary.
    test::write_file(markers_file_beside(log), "{\"markers\": 3}");
    const Ran ran = run({"summary", "@log"});
    EXPECT_EQ(ran.status, 2);
    EXPECT_NE(ran.err.find("not a markers file"), std::string::npos) << ran.err;
}

TEST_F(PerfMarkers, ReportDrawsTheMarkersAndComparesStretchesByName)
{
    const fs::path page = home.path() / "report.html";
    const Ran ran = run({"report", "@log", "--reference", "@ref", "-o", page.string()});
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::string html = test::read_file(page);
    // The raw sequence must never appear, so the odd name cannot close a script element or open
    // markup in the page.
    EXPECT_EQ(html.find("</script><b>"), std::string::npos);
    EXPECT_NE(html.find("<h2>Stretches</h2>"), std::string::npos);
    // The stretch table heads each column with the escaped name and a note that its values are set
    // against the reference.
    EXPECT_NE(html.find("<th>boss &lt;/script&gt;&lt;b&gt;&quot;fight&quot;&lt;/b&gt; &amp; 龍<br>"
                        "<span class=\"note\">vs reference</span></th>"),
              std::string::npos);
    // The boss stretch's 50 against the reference stretch's 72 gives 50 − 72 = −22 and −22 / 72 ≈
    // −30.6%, marked worse.
    EXPECT_NE(html.find("50.0 (-22.0 (-30.6%))<span class=\"mark\">worse</span>"), std::string::npos);
    // The samples, and where the charts draw them on the log's clock (one a second here).
    EXPECT_NE(html.find("\"markers\":{\"stretches\":[{\"name\":\"menu\",\"first\":0,\"last\":29,\"never_stopped\":false,"
                        "\"from\":-0.5,\"to\":29.5}"),
              std::string::npos);
    // The moment keeps its sample, 70, and its time on the log's clock, also 70 at one sample a
    // second.
    EXPECT_NE(html.find("\"moments\":[{\"name\":\"Mark 1\",\"at\":70,\"time\":70}]"), std::string::npos);
}

}  // namespace
}  // namespace zarvo
