// The data layer writes no log of its own: what it passes over is handed to
// the sink the layer above sets, or to standard error when none is set.

#include "Data/csv_reader.h"
#include "Data/errors.h"
#include "support/temp_home.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::UnorderedElementsAre;

// Checks where the data layer's reports go: a sink installed with set_report_sink receives each
// one, and with the sink cleared hand_up_report prints to standard error instead. handed_up
// collects whatever keep_report receives. SetUp empties it and installs keep_report before each
// test, and TearDown clears the sink so that later tests print to standard error again.
std::vector<std::string> handed_up;

void keep_report(const std::string& report)
{
    handed_up.push_back(report);
}

class ReportSink : public testing::Test {
protected:
    void SetUp() override
    {
        handed_up.clear();
        set_report_sink(&keep_report);
    }
    void TearDown() override { set_report_sink(nullptr); }

    void write_log(const fs::path& file)
    {
        fs::create_directories(file.parent_path());
        // Each log holds only a timeStamp header and one row, so which files the reader keeps or
        // skips depends on their names alone.
        test::write_file(file, "timeStamp\n1\n");
    }

    test::TempHome home;
    fs::path store = home.path() / ".tempcsv" / "Performance";
    // Members initialise in declaration order, so home exists before store and reader are built
    // from its path; store lies inside the folder the reader is given.
    CSVReader reader{home.path() / ".tempcsv"};
};

TEST_F(ReportSink, TheReaderHandsUpEachSkippedLogNameOnce)
{
    write_log(store / "performance.csv");
    // Only this name follows the "-<app>-performance.csv" form, so "alpha" is the one name
    // returned; the plain name and the one in a subfolder are skipped.
    write_log(store / "x-alpha-performance.csv");
    write_log(store / "sub" / "myperformance.csv");
    // Three passes over the same files, but the expectation below allows one report per skipped
    // file, so a name already reported must not be handed up again.
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(reader.get_csv_names().first, (std::vector<std::string>{"alpha"}));
    EXPECT_THAT(handed_up,
                UnorderedElementsAre(HasSubstr("ValueError: skipped the performance log \"performance.csv\""),
                                     HasSubstr("ValueError: skipped the performance log \"myperformance.csv\"")));
}

TEST_F(ReportSink, WithoutASinkTheReportGoesToStandardError)
{
    set_report_sink(nullptr);
    testing::internal::CaptureStderr();
    hand_up_report("ValueError: a skipped row");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_THAT(printed, HasSubstr("ValueError: a skipped row"));
    // With the sink cleared, keep_report is never called, so the report reaches standard error
    // only.
    EXPECT_TRUE(handed_up.empty());
}

}  // namespace
}  // namespace zarvo
