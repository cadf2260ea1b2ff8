// zarvo-perf's offline subcommands, run in the process as the program runs
// them: exit statuses, the JSON summary against the data layer's own, the
// JUnit report read back by an XML parser.

#include "Cli/cli_app.h"
#include "Cli/session_input.h"
#include "Cli/summary_command.h"
#include "Data/incident_cause.h"
#include "Data/screen_captures.h"
#include "Data/session_incidents.h"
#include "Data/summary_keys.h"
#include "Data/utf8.h"
#include "support/named_rows.h"
#include "support/session_logs.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#if defined(ZARVO_HAVE_PUGIXML)
#include <pugixml.hpp>
#endif

#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#if !defined(_WIN32)
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names
namespace fs = std::filesystem;

// What one in-process run gave back: its exit status and the text of both streams.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// A session with a dip: samples 10 to 12 at 40 FPS with invalid frames,
// and no GPU temperature in the log (not a number).
std::vector<ZarvoData> session_with_a_dip()
{
    // Starts from 200 steady samples; the three dip samples, the one hot CPU sample and the NaN
    // GPU temperature give the summary a low minimum, an incident without a cause and keys with no
    // value.
    auto samples = test::steady_samples(200);
    for (int i = 10; i <= 12; ++i) {
        samples[static_cast<std::size_t>(i)].fps = 40;
        samples[static_cast<std::size_t>(i)].invalid_frame = 3;
        samples[static_cast<std::size_t>(i)].frameTime = 25;
    }
    // This single hot sample yields the cpu_temperature incident at 100, which the tests expect to
    // carry no cause.
    samples[100].cpu_temperature = Temperature::real(51.3);
    // NaN in every sample leaves the GPU temperature keys with no finite value, so they come out
    // null in JSON and n/a in text.
    for (ZarvoData& sample : samples)
        sample.gpu_temperature = Temperature::real(std::nan(""));
    return samples;
}

// Each test gets its own temporary home holding the two logs.
class ZarvoPerf : public testing::Test {
protected:
    Ran run(const std::vector<std::string>& args)
    {
        std::ostringstream out;
        std::ostringstream err;
        cli::Streams streams{out, err};
        Ran ran;
        // Runs the program's entry point in this process, with string streams in place of the
        // standard ones.
        ran.status = cli::run_zarvo_perf(args, streams, cli::offline_commands());
        ran.out = out.str();
        ran.err = err.str();
        return ran;
    }

    // Writes the samples as log text into the home folder and returns the path as a string, the
    // form the command line takes.
    std::string write_log(const std::string& name, const std::vector<ZarvoData>& samples)
    {
        const fs::path file = home.path() / name;
        test::write_file(file, test::log_text(samples));
        return file.string();
    }

    test::TempHome home;
    // Member order matters: home is declared before these initialisers call home.path(), so the
    // folder exists when the logs are written.
    std::string log = write_log("1700000000-com.zarvo.demo-performance.csv", session_with_a_dip());
    // The steady reference against which the ref gates are set.
    std::string baseline = write_log("baseline.csv", test::steady_samples(100));
};

TEST_F(ZarvoPerf, SummaryJsonHoldsEveryKeyWithTheShownValueAndTheIncidents)
{
    const Ran ran = run({"summary", log, "--json"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    // Summarising a good log writes nothing to standard error.
    EXPECT_EQ(ran.err, "");
    const auto json = nlohmann::ordered_json::parse(ran.out);
    EXPECT_EQ(json.at("log"), log);

    const auto samples = session_with_a_dip();
    const SessionSummary expected = summarize_session(samples);
    const auto& summary = json.at("summary");
    // The JSON holds exactly one entry per summary row.
    ASSERT_EQ(summary.size(), summary_row_count);
    std::size_t at = 0;
    for (auto it = summary.begin(); it != summary.end(); ++it, ++at) {
        SCOPED_TRACE(it.key());
        EXPECT_EQ(it.key(), summary_keys[at].key);  // in the documented order
        // Dereferenced without a check because every emitted key must map back to a row; an
        // unknown key would fail here.
        const SummaryRow row = *summary_row_of(it.key());
        if (!expected[row]) {
            EXPECT_TRUE(it->is_null());
            continue;
        }
        // The JSON carries the value as shown, rounded as the text rounds it, rather than the raw
        // double.
        EXPECT_EQ(it->get<double>(), shown_value(row, *expected[row]));
    }
    // The dip's 40 FPS is the minimum, and the hot sample's 51.3 is the CPU maximum.
    EXPECT_EQ(summary.at("fps_min"), 40);
    EXPECT_EQ(summary.at("cpu_temp_max"), 51.3);
    EXPECT_EQ(summary.at("invalid_frames_pct"), 1.5);

    // The data layer's incidents and causes are the oracle; the JSON lists them in the same order,
    // one entry per incident.
    const auto incidents = find_incidents(samples);
    const auto causes = find_causes(samples, incidents);
    const auto& listed = json.at("incidents");
    ASSERT_EQ(listed.size(), incidents.size());
    for (std::size_t i = 0; i < incidents.size(); ++i) {
        EXPECT_EQ(listed[i].at("kind"), incident_kind_key(incidents[i].kind));
        EXPECT_EQ(listed[i].at("first"), incidents[i].first);
        EXPECT_EQ(listed[i].at("length"), incidents[i].length);
        EXPECT_EQ(listed[i].at("worst"), incidents[i].worst);
        EXPECT_EQ(listed[i].at("worst_value"), incidents[i].worst_value);
        // Where the cause finder gives none, cause and evidence are both null rather than absent.
        if (causes[i]) {
            EXPECT_EQ(listed[i].at("cause"), cause_key(causes[i]->cause));
            EXPECT_EQ(listed[i].at("evidence"), evidence_text(*causes[i]));
        } else {
            EXPECT_TRUE(listed[i].at("cause").is_null());
            EXPECT_TRUE(listed[i].at("evidence").is_null());
        }
    }
    // The dip starts at sample 10 and lasts 3 samples; its cause is reported as unknown.
    EXPECT_EQ(listed[0].at("kind"), "low_fps");
    EXPECT_EQ(listed[0].at("first"), 10);
    EXPECT_EQ(listed[0].at("length"), 3);
    EXPECT_EQ(listed[0].at("cause"), "unknown");
    // The third incident is the hot sample, and temperature incidents get no cause.
    EXPECT_EQ(listed[2].at("kind"), "cpu_temperature");
    EXPECT_TRUE(listed[2].at("cause").is_null());
}

// The JSON is written as it goes, incident by incident, and reads as the
// whole document would: with incidents, and with none.
TEST_F(ZarvoPerf, SummaryJsonWrittenAsItGoesIsTheWholeDocument)
{
    const fs::path quiet = home.path() / "quiet.csv";
    // One data row under a one-word header: a log the summary accepts, the case without incidents.
    test::write_file(quiet, "h\n1,72,3,3,1440,1584,72,0,14,4,9,1,1,40,50,2000,3000,41.5,42.0,1.2.0\n");
    for (const std::string& file : {log, quiet.string()}) {
        SCOPED_TRACE(file);
        const cli::SessionInput input = cli::read_session(file);
        std::ostringstream written;
        // The streamed writer must produce, byte for byte, what dumping the whole document with an
        // indent of 2 gives.
        cli::write_summary_json(written, input);
        EXPECT_EQ(written.str(), cli::summary_json(input).dump(2));
    }
}

TEST_F(ZarvoPerf, SummaryTextAlignsKeyValueAndCaption)
{
    const Ran ran = run({"summary", log});
    ASSERT_EQ(ran.status, 0) << ran.err;
    // The key is padded to a column and the value right-aligned before the caption; a missing
    // value shows as n/a.
    EXPECT_NE(ran.out.find("\nfps_min                 40  FPS minimum\n"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("\ngpu_temp_max           n/a  GPU temperature maximum"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("\nincidents: 3\n"), std::string::npos) << ran.out;
    // Two of the three incidents got the cause unknown; the temperature incident has none.
    EXPECT_NE(ran.out.find("\ncauses: 2 unknown\n"), std::string::npos) << ran.out;
    // The start in seconds on the log's clock, then the cause and its evidence.
    EXPECT_NE(ran.out.find("\nlow_fps               10       3      10           40        10  unknown            No cause "
                           "stands out: GPU utilization 50 %, CPU utilization 40 %, CPU frame time 9 ms\n"),
              std::string::npos)
        << ran.out;
    // A temperature incident has no cause: its line ends at its start.
    EXPECT_NE(ran.out.find("\ncpu_temperature      100       1     100         51.3       100\n"), std::string::npos)
        << ran.out;
}

// A log stamped in milliseconds, paused for a minute before the dip: the
// summary names the unit, counts the duration in seconds and starts the
// incident at its time on the log's clock.
TEST_F(ZarvoPerf, SummaryReadsAMillisecondClock)
{
    auto samples = session_with_a_dip();
    // Stamps are whole seconds times 1000; from sample 5 on they jump 60 s, so sample 10 sits at
    // 70 s and sample 199 at 199 + 60 = 259 s.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i].timeStamp = (1'700'000'000 + static_cast<std::int64_t>(i) + (i >= 5 ? 60 : 0)) * 1000;
    const std::string stamped = write_log("stamped-in-ms.csv", samples);

    const Ran text = run({"summary", stamped});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("log: " + stamped + "\ntime stamps in milliseconds\n\n"), std::string::npos) << text.out;
    // The dip still starts at sample 10, but its start on the clock is 70 s.
    EXPECT_NE(text.out.find("\nlow_fps               10       3      10           40        70  "), std::string::npos)
        << text.out;
    const Ran json_run = run({"summary", stamped, "--json"});
    ASSERT_EQ(json_run.status, 0) << json_run.err;
    const auto json = nlohmann::json::parse(json_run.out);
    EXPECT_EQ(json.at("time_stamps"), "ms");
    // The duration is counted in seconds, 259, even though the stamps are in milliseconds.
    EXPECT_EQ(json.at("summary").at("duration_s"), 259);
    EXPECT_EQ(json.at("incidents").at(0).at("start_s"), 70);

    // In seconds nothing is said, and the start is the sample's second.
    const Ran plain = run({"summary", log});
    // A log in seconds prints no note about stamps, while the JSON always names the unit.
    EXPECT_EQ(plain.out.find("time stamps"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(run({"summary", log, "--json"}).out).at("time_stamps"), "s");
}

// What stands at an output path or a log's path besides regular files, made
// in the test's own folder.
enum class Needs { nothing, posix, root };

struct ExitCase {
    const char* name;
    // "@log" and "@ref" stand for the two logs, "@home" for the folder and
    // "@home/NAME" for a file in it; "@loglink" is the log by another name,
    // "@empty", "@prose", "@nul", "@binary" files that are no log, "@fifo" a
    // FIFO, "@zero" and "@null" character devices like /dev/zero and /dev/null,
    // "@block" a block device and "@socket" a socket.
    std::vector<std::string> args;
    // The rows follow one convention: 0 when all gates pass or the output is written, 1 when a
    // gate fails, 2 for bad input or usage.
    int status;
    const char* err;                // a part of standard error
    const char* out = "";           // a part of standard output
    Needs needs = Needs::nothing;
    // A placeholder such as "@home/NAME", resolved through place, that must be missing after the
    // run.
    const char* absent = nullptr;   // a path that must not exist afterwards
};

class ExitStatus : public ZarvoPerf, public testing::WithParamInterface<ExitCase> {
protected:
    // The path a placeholder stands for, made on first use.
    std::string place(const std::string& arg)
    {
        // Placeholders for the fixture's paths return at once, without creating anything.
        if (arg == "@log")
            return log;
        if (arg == "@ref")
            return baseline;
        if (arg == "@home")
            return home.path().string();
        // substr(6) drops the six characters of "@home/", leaving the file name.
        if (arg.starts_with("@home/"))
            return (home.path() / arg.substr(6)).string();
        // Each other placeholder maps to "special-" plus its name in home, so "@fifo" becomes
        // special-fifo; an argument that is no placeholder still gets a path computed here, but is
        // returned unchanged below.
        const fs::path file = home.path() / ("special-" + arg.substr(1));
        // A hard link is the same file under a second name, so the command must recognise the log
        // by identity, not by its path string; the exists check matters because creating a link
        // over an existing name throws.
        if (arg == "@loglink") {
            if (!fs::exists(file))
                fs::create_hard_link(log, file);
        } else if (arg == "@empty") {
            test::write_file(file, "");
        } else if (arg == "@prose") {
            test::write_file(file, "This is a note about the session, not a performance log.\n");
        } else if (arg == "@nul") {
            // Past the longest row a log may hold, and without a line break.
            test::write_file(file, std::string((std::size_t{16} << 20) + 4096, '\0'));
        } else if (arg == "@binary") {
            // A fixed seed makes the 4 MiB of random bytes the same on every run.
            std::mt19937 bytes(7);
            std::string content(std::size_t{4} << 20, '\0');
            for (char& byte : content)
                byte = static_cast<char>(bytes());
            test::write_file(file, content);
        }
#if !defined(_WIN32)
        else if (arg == "@fifo") {
            if (!fs::exists(file)) {
                EXPECT_EQ(::mkfifo(file.c_str(), 0600), 0);
            }
            // Each special file is recorded so the test can check afterwards that it still has its
            // type and was not replaced by a regular file.
            specials.push_back({file, fs::file_type::fifo});
        } else if (arg == "@zero" || arg == "@null") {
            // The system's own numbers for these devices, in a node of our own.
            if (!fs::exists(file)) {
                // Making a character device node needs privileges, which is why the rows that use
                // it are marked root.
                EXPECT_EQ(::mknod(file.c_str(), S_IFCHR | 0666, makedev(1, arg == "@zero" ? 5 : 3)), 0);
            }
            specials.push_back({file, fs::file_type::character});
        } else if (arg == "@block") {
            if (!fs::exists(file)) {
                // A block device node, only created here; the row that uses it expects the command
                // to refuse it.
                EXPECT_EQ(::mknod(file.c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
            }
            specials.push_back({file, fs::file_type::block});
        } else if (arg == "@socket") {
            if (!fs::exists(file)) {
                // Binding a Unix socket to the path leaves a socket file behind after the
                // descriptor is closed, and that file is all the test needs.
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                // sun_path has a fixed size, so a deep temporary folder would not fit; the
                // expectation reports that rather than binding a cut path.
                EXPECT_LT(file.string().size(), sizeof address.sun_path);
                std::snprintf(address.sun_path, sizeof address.sun_path, "%s", file.c_str());
                EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
                ::close(fd);
            }
            specials.push_back({file, fs::file_type::socket});
        }
#endif
        else {
            // An argument that is no placeholder reaches the command as written.
            return arg;
        }
        return file.string();
    }

    std::vector<std::pair<fs::path, fs::file_type>> specials;
};

TEST_P(ExitStatus, SaysWhatHappened)
{
    const ExitCase& row = GetParam();
#if defined(_WIN32)
    if (row.needs != Needs::nothing)
        GTEST_SKIP() << "no FIFOs or device nodes here";
#else
    // Rows that must make device nodes are skipped for non-root users; posix rows run as any user.
    if (row.needs == Needs::root && ::geteuid() != 0)
        GTEST_SKIP() << "only root may make a device node";
#endif
    // The log is read before the run so its bytes can be compared afterwards.
    const std::string log_before = test::read_file(log);
    std::vector<std::string> args;
    for (const std::string& arg : row.args)
        args.push_back(place(arg));
    const Ran ran = run(args);
    EXPECT_EQ(ran.status, row.status) << ran.err;
    EXPECT_NE(ran.err.find(row.err), std::string::npos) << ran.err;
    EXPECT_NE(ran.out.find(row.out), std::string::npos) << ran.out;
    // Nothing a command does changes a log it reads, or replaces what is no file.
    EXPECT_EQ(test::read_file(log), log_before);
    // symlink_status looks at the entry itself, so a special file replaced by a link or a regular
    // file would show a different type.
    for (const auto& [file, type] : specials)
        EXPECT_EQ(fs::symlink_status(file).type(), type) << file;
    if (row.absent) {
        // For "@home/NAME", place only builds the path, so calling it again creates nothing.
        EXPECT_FALSE(fs::exists(place(row.absent))) << row.absent;
    }
}

// fps_avg is (197 × 72 + 3 × 40) / 200 = 71.52, shown as 71.5; the reference's p99 of 14 ms plus
// 5% gives the 14.7 limit that the dip's 25 ms breaks. The caret sits under the first character
// the parser rejects: the = at offset 7 of "fps_avg=>60", the key's start for an unknown key, and
// the r of ref when no reference is given. Rows with an absent path show that a refusal comes
// before any earlier output is written.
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
        // Frames at 14 ms leave -0.8 % of the 13.9 ms budget; the last 40
        // samples run as fast as the first 40.
        ExitCase{"WarmAndHeadroomGates",
                 {"check", "@log", "--gate", "warm_fps_drop_pct<=5", "--gate", "headroom_p5>=0"}, 1, "",
                 "PASS  warm_fps_drop_pct<=5  value 0.0, limit 5\nFAIL  headroom_p5>=0  value -0.8, limit 0\n"},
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
        ExitCase{"UnknownCommand", {"sumary", "@log"}, 2,
                 "zarvo-perf: error: unknown command 'sumary'; the commands are summary, check, report\n"},
        ExitCase{"Help", {"--help"}, 0, "", "summary"},
        ExitCase{"CommandHelp", {"check", "--help"}, 0, "", "--reference"},
        ExitCase{"UnwritableJson", {"check", "@log", "--gate", "samples>0", "--json", "@home"}, 2, "cannot write"},
        // Outputs that exist and are not regular files are never replaced.
        ExitCase{"OutputFolderIsRefused", {"report", "@log", "-o", "@home"}, 2,
                 "is a folder; name a file"},
        ExitCase{"OutputDeviceIsWrittenThrough", {"report", "@log", "-o", "@null"}, 0,
                 "(a character device): written to, not replaced", "",
                 Needs::root},
        ExitCase{"JUnitDeviceIsWrittenThrough", {"check", "@log", "--gate", "samples>0", "--junit", "@null"}, 0,
                 "wrote through", "PASS  samples>0", Needs::root},
        ExitCase{"OutputSocketIsRefused", {"report", "@log", "-o", "@socket"}, 2,
                 "it is a socket, not a regular file, a character device or a FIFO; it is not replaced", "",
                 Needs::posix},
        ExitCase{"JsonBlockDeviceIsRefused", {"check", "@log", "--gate", "samples>0", "--json", "@block"}, 2,
                 "it is a block device, not a regular file", "", Needs::root},
        ExitCase{"OutputFifoWithoutReaderFailsAtOnce", {"report", "@log", "-o", "@fifo"}, 2,
                 "no one reads from it", "", Needs::posix},
        // An output that is a log being read is refused before anything is written.
        ExitCase{"OutputThatIsTheLogIsRefused", {"report", "@log", "-o", "@log"}, 2, "itself; name another file"},
        ExitCase{"OutputThatIsTheLogByAnotherNameIsRefused", {"report", "@log", "-o", "@loglink"}, 2,
                 "itself; name another file"},
        ExitCase{"JUnitThatIsTheReferenceIsRefused",
                 {"check", "@log", "--reference", "@ref", "--gate", "samples>0", "--junit", "@ref"}, 2,
                 "itself; name another file"},
        ExitCase{"JsonThatIsTheLogIsRefused", {"check", "@log", "--gate", "samples>0", "--json", "@log"}, 2,
                 "itself; name another file"},
        ExitCase{"JUnitThatIsTheLogIsRefusedBeforeTheJsonIsWritten",
                 {"check", "@log", "--gate", "samples>0", "--json", "@home/gates.json", "--junit", "@loglink"}, 2,
                 "itself; name another file", "", Needs::nothing, "@home/gates.json"},
        // Logs are read as the reference reader reads them; what is no log is bad input.
        ExitCase{"EmptyLogIsRefused", {"summary", "@empty"}, 2, "holds no samples: it has no row after the header"},
        ExitCase{"ProseLogIsRefused", {"report", "@prose", "-o", "@home/prose.html"}, 2,
                 "holds no samples", "", Needs::nothing, "@home/prose.html"},
        ExitCase{"NulBytesLogIsRefused", {"summary", "@nul"}, 2,
                 "a line is longer than any row of a performance log"},
        ExitCase{"BinaryLogIsRefused", {"check", "@binary", "--gate", "samples>0"}, 2, "not a performance log: "},
        ExitCase{"FifoLogIsRefused", {"summary", "@fifo"}, 2, "it is not a regular file", "", Needs::posix},
        ExitCase{"FifoReferenceIsRefused", {"check", "@log", "--reference", "@fifo", "--gate", "samples>ref"}, 2,
                 "it is not a regular file", "", Needs::posix},
        ExitCase{"DeviceLogIsRefused", {"summary", "@zero"}, 2, "it is not a regular file", "", Needs::root},
        ExitCase{"EmptyReferenceIsRefused", {"report", "@log", "--reference", "@empty", "-o", "@home/r.html"}, 2,
                 "holds no samples", "", Needs::nothing, "@home/r.html"}),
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

TEST_F(ZarvoPerf, LoneDoubleQuoteSwallowsTheRestOfTheLogIsBadInput)
{
    const fs::path bad = home.path() / "quote.csv";
    std::string text = "header\n";
    for (int i = 0; i < 100; ++i)
        text += (i == 10 ? "1,\"," : "1,72,") + std::string("3,3,1440,1584,72,0,14,4,9,1,1,40,50,2000,3000,41.5,42.0,1.2.0\n");
    test::write_file(bad, text);
    const Ran ran = run({"summary", bad.string()});
    EXPECT_EQ(ran.status, 2);
    // Column 2 is the fps cell, and the message quotes the cell as it was read.
    EXPECT_NE(ran.err.find("line 12, column 2 (fps): the cell \"\","), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("never closed"), std::string::npos) << ran.err;
}

TEST_F(ZarvoPerf, JsonReportHoldsEveryGate)
{
    const fs::path file = home.path() / "gates.json";
    // One gate against the reference and one fixed gate both fail, so the status is 1 and passed
    // is false.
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
    // The limit is the reference's 72 less 3%: 72 × 0.97 = 69.84, which the dip's 40 does not
    // reach.
    EXPECT_EQ(low.at("limit"), 69.84);
    EXPECT_EQ(low.at("passed"), false);
    const auto& hot = json.at("gates")[1];
    EXPECT_EQ(hot.at("value"), 51.3);
    // A gate without ref carries a null reference value rather than leaving the key out.
    EXPECT_TRUE(hot.at("reference_value").is_null());
    // This message has no PASS or FAIL prefix and no ref part, unlike the line on standard output.
    EXPECT_EQ(hot.at("message"), "value 51.3, limit 50");
}

// The report that zarvo-perf writes shows the figures of zarvo-perf summary.
TEST_F(ZarvoPerf, ReportShowsTheSummaryFigures)
{
    const fs::path page_file = home.path() / "report.html";
    const Ran written = run({"report", log, "--reference", baseline, "-o", page_file.string()});
    ASSERT_EQ(written.status, 0) << written.err;
    // With a regular file as output, standard output holds only its path and a newline.
    EXPECT_EQ(written.out, page_file.string() + "\n");
    const std::string page = test::read_file(page_file);
    // The app name is taken from the log's file name.
    EXPECT_NE(page.find("com.zarvo.demo"), std::string::npos);  // the app, from the log's name

    const Ran summarised = run({"summary", log, "--json"});
    const auto summary = nlohmann::json::parse(summarised.out).at("summary");
    for (const SummaryKey& entry : summary_keys) {
        SCOPED_TRACE(entry.key);
        // Each summary row is found by its numeric SummaryRow value in data-row, and its session
        // cell is compared with the summary JSON.
        const std::string start = "<tr data-row=\"" + std::to_string(static_cast<int>(entry.row)) + "\">";
        const std::size_t at = page.find(start);
        ASSERT_NE(at, std::string::npos);
        const std::string row = page.substr(at, page.find("</tr>", at) - at);
        std::smatch cell;
        ASSERT_TRUE(std::regex_search(row, cell, std::regex("<td class=\"session\">([^<]*)</td>"))) << row;
        const auto& value = summary.at(std::string(entry.key));
        // A key with no value shows in the page as text that does not begin with a digit.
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
    // The capture list names the log and three pictures, taken at samples 5, 11 and 50.
    CaptureList list{"1700000000-com.zarvo.demo-performance.csv", {}};
    for (std::size_t sample : {5, 11, 50}) {
        const std::string name = "screen-" + std::to_string(sample) + ".jpg";
        test::write_file(screens / name, "\xff\xd8\xff\xe0 picture " + std::to_string(sample));
        list.captures.push_back({name, sample, 0});
    }
    write_captures(screens, list);
    // The report accepts either the record's output folder or its Screens folder.
    for (const fs::path& given : {dir, screens}) {
        SCOPED_TRACE(given.string());
        const fs::path page_file = home.path() / "report.html";
        const Ran written = run({"report", log, "--screens", given.string(), "-o", page_file.string()});
        ASSERT_EQ(written.status, 0) << written.err;
        const std::string page = test::read_file(page_file);
        EXPECT_NE(page.find("3 pictures of the headset's screen"), std::string::npos);
        // Pictures are numbered from 0 in list order, so the one at sample 11 is screen-1,
        // embedded as base64 data.
        EXPECT_NE(page.find("data-sample=\"11\"><img id=\"screen-1\" src=\"data:image/jpeg;base64,"), std::string::npos);
        // The dip's worst sample is 10: the picture at 11 is its nearest.
        EXPECT_NE(page.find("data-picture=\"screen-1\""), std::string::npos);
    }
    // The home folder holds no captures.json, so naming it is bad input with status 2.
    const Ran missing = run({"report", log, "--screens", home.path().string(), "-o", (home.path() / "r.html").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no captures.json in"), std::string::npos) << missing.err;
}

TEST_F(ZarvoPerf, ReportThatCannotBeWrittenIsBadInput)
{
    // The output's folder does not exist, so the write fails with status 2 and the message names
    // the file.
    const Ran ran = run({"report", log, "-o", (home.path() / "no-such-folder" / "r.html").string()});
    EXPECT_EQ(ran.status, 2);
    EXPECT_NE(ran.err.find("zarvo-perf: error: "), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("r.html"), std::string::npos) << ran.err;
}

#if !defined(_WIN32)
// A pipe is written through to its reader, and stays a pipe.
TEST_F(ZarvoPerf, OutputFifoIsWrittenThroughToItsReader)
{
    const fs::path fifo = home.path() / "page.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string read_back;
    // The reader blocks in open until a writer opens the FIFO, then reads until the writer closes
    // and read returns 0.
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buffer[65536];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            read_back.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    });
    // The reader may open after the writer looks: the write waits for it.
    Ran ran;
    // While no reader has opened, the command fails at once; up to 500 tries 10 ms apart give the
    // thread about 5 s to open, and the last result is kept.
    for (int tries = 0; tries < 500; ++tries) {
        ran = run({"report", log, "-o", fifo.string()});
        // Any other outcome, success or a different error, ends the retries.
        if (ran.status == 0 || ran.err.find("no one reads from it") == std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reader.join();
    ASSERT_EQ(ran.status, 0) << ran.err;
    // The note about writing through goes to standard error.
    EXPECT_NE(ran.err.find("wrote through " + fifo.string() + " (a FIFO)"), std::string::npos) << ran.err;
    EXPECT_EQ(ran.out, "");  // the page's name is not mixed into what may be the page
    // The FIFO is still a FIFO afterwards, and its reader received the whole page from the doctype
    // on.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(read_back.starts_with("<!DOCTYPE html>")) << read_back.substr(0, 40);
    EXPECT_NE(read_back.find("com.zarvo.demo"), std::string::npos);
}

// With no room for the new file, the earlier JSON and JUnit reports stay
// whole and nothing is left beside them. The file size limit stands for a
// full disk, also for root.
TEST_F(ZarvoPerf, JsonAndJUnitOnAFullDiskLeaveTheEarlierFiles)
{
    const fs::path json = home.path() / "gates.json";
    const fs::path junit = home.path() / "gates.xml";
    test::write_file(json, "{\"earlier\": true}\n");
    test::write_file(junit, "<earlier/>\n");
    for (const fs::path& file : {json, junit}) {
        SCOPED_TRACE(file.string());
        // SIGXFSZ is ignored so that a write past the limit fails with EFBIG, "File too large",
        // instead of ending the test process.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old_limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        rlimit small = old_limit;
        // 64 bytes is less than either report needs, so writing the new file fails partway
        // through.
        small.rlim_cur = 64;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // Only this run sees the 64-byte limit; the limit and the signal handler are restored
        // right after it.
        const Ran ran = run({"check", log, "--gate", "samples>0", file == json ? "--json" : "--junit", file.string()});
        ::setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_EQ(ran.status, 2);
        // The error names the file and the system's message, with status 2 like any failed write.
        EXPECT_NE(ran.err.find("cannot write " + file.string() + ": File too large"), std::string::npos) << ran.err;
    }
    EXPECT_EQ(test::read_file(json), "{\"earlier\": true}\n");
    EXPECT_EQ(test::read_file(junit), "<earlier/>\n");
    // Neither failed write leaves a file ending in .tmp in the home folder.
    for (const auto& entry : fs::directory_iterator(home.path()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

// Names with a byte that is not UTF-8, control characters and markup: every
// file the command line writes still parses, with the name as text.
TEST_F(ZarvoPerf, NamesThatAreNotTextStillMakeFilesThatParse)
{
    // The log's name holds a byte that is not UTF-8, control characters, markup and quotes; the
    // reference's name holds another control character, a broken two-byte sequence and a CDATA
    // terminator.
    const std::string hostile_log =
        write_log("1700000000-com.zarvo.\xFF\x01" "demo<&\"'>\x1B-performance.csv", session_with_a_dip());
    const std::string hostile_ref = write_log("ref\x02\xC3\x28]]>.csv", test::steady_samples(100));
    const fs::path xml = home.path() / "perf.xml";
    const fs::path json = home.path() / "perf.json";
    const Ran checked = run({"check", hostile_log, "--reference", hostile_ref, "--gate", "samples>0", "--gate",
                             "fps_min>=ref", "--junit", xml.string(), "--json", json.string()});
    // The dip's fps_min of 40 is below the reference's, so one gate fails and the status is 1.
    ASSERT_EQ(checked.status, 1) << checked.err;

#if defined(ZARVO_HAVE_PUGIXML)
    pugi::xml_document document;
    const std::string xml_text = test::read_file(xml);
    const pugi::xml_parse_result parsed = document.load_string(xml_text.c_str());
    ASSERT_TRUE(parsed) << parsed.description() << " at " << parsed.offset << "\n" << xml_text;
    const auto properties = document.child("testsuites").child("testsuite").child("properties");
    // markup_text gives the expected form of a name: the parsed attribute must equal it, not the
    // raw path.
    EXPECT_EQ(std::string(properties.find_child_by_attribute("property", "name", "log").attribute("value").value()),
              markup_text(hostile_log));
    EXPECT_EQ(
        std::string(properties.find_child_by_attribute("property", "name", "reference").attribute("value").value()),
        markup_text(hostile_ref));
#endif
    const auto gates = nlohmann::json::parse(test::read_file(json));
    EXPECT_EQ(gates.at("log"), markup_text(hostile_log));
    EXPECT_EQ(gates.at("reference"), markup_text(hostile_ref));
    // The control character does not survive into the text form.
    EXPECT_EQ(markup_text(hostile_log).find('\x01'), std::string::npos);

    const Ran summarised = run({"summary", hostile_log, "--json"});
    ASSERT_EQ(summarised.status, 0) << summarised.err;
    EXPECT_EQ(nlohmann::json::parse(summarised.out).at("log"), markup_text(hostile_log));

    const fs::path page_file = home.path() / "page.html";
    const Ran reported = run({"report", hostile_log, "--reference", hostile_ref, "-o", page_file.string()});
    ASSERT_EQ(reported.status, 0) << reported.err;
    const std::string page = test::read_file(page_file);
    // The whole page is valid UTF-8 and holds no \x01 byte.
    EXPECT_FALSE(first_invalid_utf8(page));
    EXPECT_EQ(page.find('\x01'), std::string::npos);
    // In the page the invalid byte appears as the three bytes given, and each markup character as
    // an entity.
    EXPECT_NE(page.find("com.zarvo.\xEF\xBF\xBD" "demo&lt;&amp;&quot;&#39;&gt;"), std::string::npos);
}
#endif

#if defined(ZARVO_HAVE_PUGIXML)
TEST_F(ZarvoPerf, JUnitReportHasATestcasePerGateWithTheFailure)
{
    const fs::path file = home.path() / "perf.xml";
    // Of the three gates, the ref-3% one fails, while refresh_rate==72 and cpu_util_max<=ref pass.
    const Ran ran = run({"check", log, "--reference", baseline, "--gate", "fps_1pct_low>=ref-3%", "--gate",
                         "refresh_rate==72", "--gate", "cpu_util_max<=ref", "--junit", file.string()});
    ASSERT_EQ(ran.status, 1) << ran.err;
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(file.c_str()));
    const auto suite = document.child("testsuites").child("testsuite");
    // There is one testcase per gate, and the failure count matches the one failing gate.
    EXPECT_STREQ(suite.attribute("tests").value(), "3");
    EXPECT_STREQ(suite.attribute("failures").value(), "1");
    std::vector<std::string> names;
    for (const auto& testcase : suite.children("testcase"))
        names.push_back(testcase.attribute("name").value());
    // Testcases keep the order of the gates on the command line.
    EXPECT_EQ(names, (std::vector<std::string>{"fps_1pct_low>=ref-3%", "refresh_rate==72", "cpu_util_max<=ref"}));
    const auto failure = suite.find_child_by_attribute("testcase", "name", "fps_1pct_low>=ref-3%").child("failure");
    ASSERT_TRUE(failure);
    // The failure message is the gate, two spaces, then the same text that follows FAIL on
    // standard output.
    EXPECT_STREQ(failure.attribute("message").value(), "fps_1pct_low>=ref-3%  value 40.0, limit 69.84 (ref 72.0)");
    EXPECT_FALSE(suite.find_child_by_attribute("testcase", "name", "refresh_rate==72").child("failure"));
    // A plain path comes back in the property exactly as it was given.
    EXPECT_STREQ(suite.child("properties").find_child_by_attribute("property", "name", "log").attribute("value").value(),
                 log.c_str());
}
#endif

}  // namespace
}  // namespace zarvo
