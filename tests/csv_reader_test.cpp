/*
 * Tests for recognising performance log names and for CSVReader, which finds logs under a store
 * directory and reads one app's samples. The parameterised LogName cases pin down which file names
 * count as logs and what app each names. The Reader fixture builds logs inside a temporary home
 * and then checks the rest. get_csv_names() walks the store and lists the apps, and it records the
 * files that read_file() later opens, so every read must follow a discovery. Discovery order
 * follows the file system's own listing, so expected orders are built from a listing rather than
 * written out. Bad, undecodable or unreadable logs must throw and leave no file open.
 */
#include "Common/zarvo_helper.h"
#include "Data/csv_reader.h"
#include "Data/log_parser.h"
#include "Data/utf8.h"
#include "support/core_services.h"
#include "support/named_rows.h"
#include "support/samples.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;

// One row of the naming rule: the test's name, a file name, whether it counts as a performance
// log, and the app expected from app_name_of, or nullopt when that yields nothing.
struct NameCase {
    const char* name;
    std::string file_name;
    bool is_log;
    std::optional<std::string> app;
};

class LogName : public testing::TestWithParam<NameCase> {};

TEST_P(LogName, AppIsTheSecondDashField)
{
    const auto& c = GetParam();
    EXPECT_EQ(is_performance_log_name(c.file_name), c.is_log);
    const auto app = app_name_of(c.file_name);
    // app_name_of's result is tested for truth and dereferenced, so it is turned into an optional
    // string before being compared with the expected app.
    EXPECT_EQ(app ? std::optional<std::string>(*app) : std::nullopt, c.app);
}

// As these rows show, a name counts only when it holds lowercase "performance" and ends in ".csv".
// The app runs from after the first dash to the next dash, or to the end if there is none:
// "a-alpha_performance.csv" gives "alpha_performance.csv", and "x--performance.csv" gives "". A
// name with no dash has no app.
INSTANTIATE_TEST_SUITE_P(
    Rule, LogName,
    testing::Values(NameCase{"Typical", "run-alpha-performance-2.csv", true, "alpha"},
                    NameCase{"MoreFields", "a-alpha-performance-1.csv", true, "alpha"},
                    NameCase{"OneDash", "a-alpha_performance.csv", true, "alpha_performance.csv"},
                    NameCase{"EmptyApp", "x--performance.csv", true, ""},
                    NameCase{"LeadingDash", "-performance.csv", true, "performance.csv"},
                    NameCase{"NoDash", "performance.csv", true, std::nullopt},
                    NameCase{"CapitalP", "Performance-alpha-x.csv", false, "alpha"},
                    NameCase{"NoMark", "alpha-stats.csv", false, "stats.csv"},
                    NameCase{"MarkersBesideALog", "1700000000-alpha-performance.csv.markers.json", false, "alpha"},
                    NameCase{"NonAscii", "\xE8\xBF\x90-\xE6\xB8\xB8\xE6\x88\x8F-performance.csv", true,
                             "\xE6\xB8\xB8\xE6\x88\x8F"}),
    test::row_name);

// The reader is rooted at the home's ".tempcsv". store is the "Performance" directory beneath it,
// where logs are looked for.
class Reader : public test::CoreServicesTest {
protected:
    // A log whose only sample has the given time stamp.
    void write_log(const fs::path& file, int time_stamp)
    {
        // Creating the parents lets tests place logs in nested subdirectories.
        fs::create_directories(file.parent_path());
        test::write_file(file, "timeStamp\n" + std::to_string(time_stamp) + "\n");
    }

    // Each log holds one sample whose timeStamp write_log chose, so the stamps returned show which
    // file read_file picked.
    std::vector<std::int64_t> time_stamps(const std::string& app)
    {
        std::vector<std::int64_t> stamps;
        for (const auto& sample : reader.read_file(app))
            stamps.push_back(sample.timeStamp);
        return stamps;
    }

    // The entries of `dir` in the order the file system lists them.
    static std::vector<std::string> listing(const fs::path& dir)
    {
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(dir))
            entries.push_back(entry.path().filename().string());
        return entries;
    }

    fs::path store = home.path() / ".tempcsv" / "Performance";
    CSVReader reader{home.path() / ".tempcsv"};
};

TEST_F(Reader, KeepsItsDirectories)
{
    EXPECT_EQ(reader.csv_path, home.path() / ".tempcsv");
    EXPECT_EQ(reader.csv_dir, store);
    // Constructing the reader leaves the disk untouched.
    EXPECT_FALSE(fs::exists(reader.csv_path));
}

TEST_F(Reader, NoStoreOrAnEmptyOneListsNothing)
{
    // Runs once with no store and once with an empty store. Both must list nothing, and a read of
    // any app, even "", must return no samples.
    for (const bool make_store : {false, true}) {
        if (make_store)
            fs::create_directories(store);
        const auto [names, logs] = reader.get_csv_names();
        EXPECT_TRUE(names.empty());
        EXPECT_TRUE(logs.empty());
        EXPECT_TRUE(reader.names.empty());
        EXPECT_TRUE(reader.name_and_path.empty());
        EXPECT_TRUE(reader.read_file("").empty());
        EXPECT_TRUE(reader.read_file("alpha").empty());
    }
}

TEST_F(Reader, AppsComeInTheFileSystemsListingOrder)
{
    const std::vector<std::string> apps = {"kilo", "alpha", "echo", "beta", "juliet", "delta", "golf", "charlie"};
    // Because 5 and 8 share no factor, i * 5 % 8 cycles through all eight apps three times. For
    // example, "alpha" (index 1) lands on i = 5, 13 and 21.
    for (int i = 0; i < 24; ++i)
        write_log(store / ("r" + std::to_string(i) + "-" + apps[i * 5 % apps.size()] + "-performance.csv"), i);
    std::vector<std::string> expected;
    // Each app's first appearance in the listing fixes its place, so the test holds whatever order
    // this file system lists in.
    for (const auto& entry : listing(store)) {
        const std::string app(*app_name_of(entry));
        if (std::find(expected.begin(), expected.end(), app) == expected.end())
            expected.push_back(app);
    }
    const auto [names, logs] = reader.get_csv_names();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(reader.names, expected);
    EXPECT_EQ(logs.size(), apps.size());
    // Names sort byte by byte, so "r13" and "r21" come before "r5".
    EXPECT_EQ(logs.at("alpha"), (std::vector<std::string>{"r13-alpha-performance.csv", "r21-alpha-performance.csv",
                                                          "r5-alpha-performance.csv"}));
}

TEST_F(Reader, OnlyFileNamesHoldingPerformanceCount)
{
    write_log(store / "run-alpha-performance.csv", 1);
    write_log(store / "Performance-beta-x.csv", 2);
    write_log(store / "gamma-stats.csv", 3);
    write_log(store / "x--performance.csv", 4);
    write_log(store / "a-delta_performance.csv", 5);
    write_log(store / ".hidden-epsilon-performance.csv", 6);
    fs::create_directories(store / "d-zeta-performance");  // a directory's name plays no part
    const auto [names, logs] = reader.get_csv_names();
    // "Performance-beta-x.csv" and "gamma-stats.csv" are left out. An empty app and an app with no
    // second dash are still keys, and so is a name starting with a dot.
    EXPECT_EQ(logs, (AppLogs{{"alpha", {"run-alpha-performance.csv"}},
                             {"", {"x--performance.csv"}},
                             {"delta_performance.csv", {"a-delta_performance.csv"}},
                             {"epsilon", {".hidden-epsilon-performance.csv"}}}));
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(time_stamps(""), (std::vector<std::int64_t>{4}));
    EXPECT_EQ(time_stamps("epsilon"), (std::vector<std::int64_t>{6}));
}

TEST_F(Reader, DirectorysOwnFilesComeBeforeItsSubdirectoriesDepthFirst)
{
    for (const char* sub : {"s1", "s2", "s3"}) {
        write_log(store / sub / (std::string("x-") + sub + "-performance.csv"), 1);
        write_log(store / sub / "deeper" / (std::string("x-") + sub + "deep-performance.csv"), 1);
    }
    for (const char* top : {"t1", "t2", "t3"})
        write_log(store / (std::string("x-") + top + "-performance.csv"), 1);

    // The top-level files' apps come first, in listing order. After them comes each subdirectory
    // in listing order: first its own app, then the app of its "deeper" child.
    std::vector<std::string> expected;
    for (const auto& entry : listing(store))
        if (entry[0] == 'x')
            expected.push_back(std::string(*app_name_of(entry)));
    for (const auto& entry : listing(store))
        if (entry[0] == 's')
            expected.insert(expected.end(), {entry, entry + "deep"});
    EXPECT_EQ(reader.get_csv_names().first, expected);
}

TEST_F(Reader, LinksToDirectoriesAreNotFollowed)
{
    write_log(home.path() / "elsewhere" / "x-linked-performance.csv", 1);
    write_log(home.path() / "target-filelink-performance.csv", 2);
    write_log(store / "x-alpha-performance.csv", 3);
    std::error_code error;
    fs::create_directory_symlink(home.path() / "elsewhere", store / "linked-dir", error);
    // Skipped where symbolic links cannot be made.
    if (error)
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    fs::create_symlink(home.path() / "target-filelink-performance.csv", store / "y-filelink-performance.csv");
    const auto [names, logs] = reader.get_csv_names();
    // The linked directory is not entered, so "linked" never appears. A link to a file counts and
    // reads its target, whose stamp is 2.
    EXPECT_EQ(logs, (AppLogs{{"alpha", {"x-alpha-performance.csv"}}, {"filelink", {"y-filelink-performance.csv"}}}));
    EXPECT_EQ(time_stamps("filelink"), (std::vector<std::int64_t>{2}));
}

TEST_F(Reader, UnlistableDirectoryIsPassedOver)
{
    write_log(store / "closed" / "x-hidden-performance.csv", 1);
    write_log(store / "x-alpha-performance.csv", 2);
    fs::permissions(store / "closed", fs::perms::none);
    std::error_code error;
    // If the directory can still be listed, as for a privileged user, permissions are restored
    // before skipping so the temporary home can be removed.
    fs::directory_iterator probe(store / "closed", error);
    if (!error) {
        fs::permissions(store / "closed", fs::perms::owner_all);
        GTEST_SKIP() << "this user can list any directory";
    }
    const auto [names, logs] = reader.get_csv_names();
    // Restored before checking so that cleanup works whatever the outcome.
    fs::permissions(store / "closed", fs::perms::owner_all);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha"}));
}

TEST_F(Reader, EachAppsLogsSortByteByByte)
{
    for (const char* name : {"run-alpha-performance-2.csv", "run-alpha-performance-10.csv", "Run-alpha-performance-3.csv",
                             "run-alpha-performance-\xC3\xA9.csv", "run-alpha-performance-Z.csv"})
        write_log(store / name, 1);
    write_log(store / "sub" / "run-alpha-performance-10.csv", 2);
    const auto [names, logs] = reader.get_csv_names();
    // Uppercase "R" sorts before lowercase, "10" before "2", and "Z" before 0xC3, which sorts
    // after every ASCII byte. The subdirectory's file keeps its own entry even though its name
    // repeats.
    EXPECT_EQ(logs.at("alpha"),
              (std::vector<std::string>{"Run-alpha-performance-3.csv", "run-alpha-performance-10.csv",
                                        "run-alpha-performance-10.csv", "run-alpha-performance-2.csv",
                                        "run-alpha-performance-Z.csv", "run-alpha-performance-\xC3\xA9.csv"}));
}

TEST_F(Reader, EachDiscoveryStartsAfreshAndLeavesReturnedListsAlone)
{
    write_log(store / "x-alpha-performance.csv", 1);
    const auto first = reader.get_csv_names();
    fs::remove(store / "x-alpha-performance.csv");
    write_log(store / "x-beta-performance.csv", 2);
    const auto second = reader.get_csv_names();
    EXPECT_EQ(first.first, (std::vector<std::string>{"alpha"}));
    EXPECT_EQ(second.first, (std::vector<std::string>{"beta"}));
    EXPECT_EQ(second.second, (AppLogs{{"beta", {"x-beta-performance.csv"}}}));
    // Rediscovery drops alpha's recorded path, while the first result returned keeps its contents.
    EXPECT_TRUE(reader.read_file("alpha").empty());
    EXPECT_EQ(time_stamps("beta"), (std::vector<std::int64_t>{2}));
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Searching resumes one past each match, so overlapping matches are counted too.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A log named without "-" once stopped every later discovery.
TEST_F(Reader, NameWithoutDashIsSkippedAndLoggedOnce)
{
    write_log(store / "performance.csv", 1);
    write_log(store / "x-alpha-performance.csv", 2);
    // Repeated passes show that discovery goes on past the bad name and that the error is logged
    // once per name, not once per pass.
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(reader.get_csv_names().first, (std::vector<std::string>{"alpha"}));
    // A second name without a dash, in a subdirectory, must also be skipped and logged.
    write_log(store / "sub" / "myperformance.csv", 3);
    EXPECT_EQ(reader.get_csv_names().first, (std::vector<std::string>{"alpha"}));
    const std::string log = home.error_log_text();
    EXPECT_EQ(occurrences(log, "ValueError: skipped the performance log \"performance.csv\""), 1u) << log;
    EXPECT_EQ(occurrences(log, "ValueError: skipped the performance log \"myperformance.csv\""), 1u) << log;
    // Exactly the two skip messages are logged as errors.
    EXPECT_EQ(occurrences(log, " ERROR "), 2u) << log;
}

// Logs are written in the listed order. read holds the stamps expected from read_file("alpha"),
// and is empty when there is no alpha log.
struct PickCase {
    const char* name;
    std::vector<std::pair<std::string, int>> logs;  // path in the store, time stamp
    std::vector<std::int64_t> read;
};

class ReadPicks : public Reader, public testing::WithParamInterface<PickCase> {};

TEST_P(ReadPicks, TheGreatestNameWhereItWasFirstFound)
{
    for (const auto& [path, stamp] : GetParam().logs)
        write_log(store / path, stamp);
    // read_file opens only the paths that discovery recorded.
    reader.get_csv_names();
    EXPECT_EQ(time_stamps("alpha"), GetParam().read);
}

// The byte-greatest name wins: "-2.csv" beats "-10.csv", and "old" beats "new", even across
// directories, as "b-" in sub beats "a-" at the top. When names are equal, the copy found first
// wins, and top-level files are found before subdirectories.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadPicks,
    testing::Values(
        PickCase{"TwoBeforeTen", {{"run-alpha-performance-2.csv", 2}, {"run-alpha-performance-10.csv", 10}}, {2}},
        PickCase{"OldAfterNew", {{"old-alpha-performance.csv", 1}, {"new-alpha-performance.csv", 2}}, {1}},
        PickCase{"TopLevelWinsOverSameName",
                 {{"sub/x-alpha-performance.csv", 1}, {"x-alpha-performance.csv", 2}, {"sub/deeper/x-alpha-performance.csv", 3}},
                 {2}},
        PickCase{"ShallowerSubdirectoryWins",
                 {{"sub/deeper/x-alpha-performance.csv", 3}, {"sub/x-alpha-performance.csv", 1}},
                 {1}},
        PickCase{"OnlyInSubdirectory", {{"sub/x-alpha-performance.csv", 4}}, {4}},
        PickCase{"NewestInSubdirectory", {{"a-alpha-performance.csv", 1}, {"sub/b-alpha-performance.csv", 5}}, {5}},
        PickCase{"OtherAppOnly", {{"x-beta-performance.csv", 1}}, {}}),
    test::row_name);

TEST_F(Reader, ReadBeforeDiscoveryOrOfAnUnlistedAppIsEmpty)
{
    write_log(store / "x-alpha-performance.csv", 1);
    // Before any discovery nothing is read, even though the file exists.
    EXPECT_TRUE(reader.read_file("alpha").empty());
    reader.get_csv_names();
    EXPECT_TRUE(reader.read_file("").empty());
    EXPECT_TRUE(reader.read_file("alph").empty());
    // App names must match exactly, including case.
    EXPECT_TRUE(reader.read_file("Alpha").empty());
}

TEST_F(Reader, LogGoneSinceDiscoveryReadsEmpty)
{
    write_log(store / "x-alpha-performance.csv", 1);
    reader.get_csv_names();
    fs::remove_all(store);
    // A log that has vanished since discovery reads as empty rather than throwing.
    EXPECT_TRUE(reader.read_file("alpha").empty());
}

TEST_F(Reader, ReadsEveryRowOfAWindowsStyleLog)
{
    fs::create_directories(store);
    // CRLF line endings, leading bytes before the header, a blank line, a short row and a full row
    // with an empty cell and a quoted version.
    test::write_file(store / "x-alpha-performance.csv",
                     "\xEF\xBB\xBFtimeStamp,fps\r\n1,2\r\n\r\n1,2,3,4,5,6,7,8,9,10,11,12,,0,0,0,0,36.65,41.35,\" 1.2.0\"\r\n");
    reader.get_csv_names();
    auto last = test::counting(12);
    // The cells 36.65 and 41.35 must compare equal to Temperature::real values 36.6 and 41.4. The
    // quoted " 1.2.0" loses its quotes and leading space.
    last.cpu_temperature = Temperature::real(36.6);
    last.gpu_temperature = Temperature::real(41.4);
    last.sdk_version = "1.2.0";
    const auto samples = reader.read_file("alpha");
    EXPECT_EQ(test::describe(samples), test::describe({test::counting(2), test::missing_columns(), last}));
}

// Whether `file` is open in this process, where the system can tell.
std::optional<bool> is_open(const fs::path& file)
{
    std::error_code error;
    // Only where /proc/self/fd exists can open files be checked. Elsewhere the answer is nullopt.
    if (!fs::is_directory("/proc/self/fd", error))
        return std::nullopt;
    const auto target = fs::canonical(file);
    // Each entry links to a file this process has open, and is compared with the file's canonical
    // path.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error))
        if (fs::read_symlink(entry.path(), error) == target)
            return true;
    return false;
}

TEST_F(Reader, BadLogFailsWithItsPathAndIsClosed)
{
    const auto file = store / "x-alpha-performance.csv";
    fs::create_directories(store);
    // The cell "x" on the fourth line, in its second column, is not a number.
    test::write_file(file, "h\n1\n2\n3,x\n");
    reader.get_csv_names();
    try {
        reader.read_file("alpha");
        ADD_FAILURE() << "the log was read";
    } catch (const LogFormatError& error) {
        EXPECT_EQ(error.file(), path_to_utf8(file));
        EXPECT_EQ(error.line(), 4u);
        EXPECT_EQ(error.column(), 2u);
    }
    // Passes for false and for nullopt alike, so the check holds on systems without /proc.
    EXPECT_NE(is_open(file), true);
}

TEST_F(Reader, UndecodableLogFailsAndIsClosed)
{
    const auto file = store / "x-alpha-performance.csv";
    fs::create_directories(store);
    // 0xFF is never valid in UTF-8, so decoding the row must fail.
    test::write_file(file, "h\n1\n2,\xFF\n");
    reader.get_csv_names();
    EXPECT_THROW(reader.read_file("alpha"), LogFormatError);
    EXPECT_NE(is_open(file), true);
}

TEST_F(Reader, UnreadableLogIsAPermissionError)
{
    const auto file = store / "x-alpha-performance.csv";
    write_log(file, 1);
    reader.get_csv_names();
    fs::permissions(file, fs::perms::none);
    // If the file is still readable, as for a privileged user, permissions are restored and the
    // test is skipped.
    if (std::ifstream(file)) {
        fs::permissions(file, fs::perms::owner_all);
        GTEST_SKIP() << "this user can read any file";
    }
    EXPECT_THROW(reader.read_file("alpha"), PermissionError);
    // Restored so the temporary home can be removed.
    fs::permissions(file, fs::perms::owner_all);
}

TEST_F(Reader, GetDataFromArrayIsTheRowsCellOrTheFallback)
{
    const std::vector<std::string_view> row = {"a", "b"};
    EXPECT_EQ(CSVReader::get_data_from_array(row, 1, "x"), "b");
    // An index past the row's end gives the fallback.
    EXPECT_EQ(CSVReader::get_data_from_array(row, 2, "x"), "x");
}

}  // namespace
}  // namespace zarvo
