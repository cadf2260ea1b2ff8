/*
 * Tests the error log's record format through the shared core services, run under a German locale.
 * Each record starts with one head that matches record_head; the tests check its layout and the
 * writing line it names. They also check that a translated message is followed by an empty line,
 * that a multi-line error report carries one head only, and that records written at once from many
 * threads stay whole. The fixture's lines() splits the log text into lines for these checks.
 */
#include "Common/zarvo_helper.h"
#include "support/core_services.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

namespace zarvo {
namespace {

// "Mon, 05 Sep 2022 14:03:07 [line:42] ERROR 2022-09-05 14:03:07:"
const std::string record_head =
    R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} )"
    R"(\d\d:\d\d:\d\d \[line:(\d+)\] ERROR \d{4}-\d\d-\d\d \d\d:\d\d:\d\d:)";

class ErrorLog : public test::CoreServicesTest {
protected:
    ErrorLog() : test::CoreServicesTest("de_DE.UTF-8") {}  // names stay English whatever the locale

    // Splits the whole error log on newlines, so a record of two lines gives two entries.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::istringstream in(home.error_log_text());
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
};

TEST_F(ErrorLog, RecordLayout)
{
    set_log_text("adb went away");
    const auto text = home.error_log_text();
    EXPECT_TRUE(std::regex_match(text, std::regex(record_head + "adb went away\n"))) << text;
}

TEST_F(ErrorLog, EveryRecordNamesTheSameWritingLine)
{
    set_log_text("first");
    set_log_text("second");
    std::set<std::string> numbers;
    const std::regex head(record_head + ".*");
    for (const auto& line : lines()) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, head)) << line;
        // Group 3 is the line number, after the weekday (1) and month (2) groups in record_head.
        numbers.insert(match[3]);
    }
    // Both records come from the same writing line, so their heads hold one number between them.
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_GT(std::stoi(*numbers.begin()), 0);
}

TEST_F(ErrorLog, TranslatedMessageIsFollowedByAnEmptyLine)
{
    set_log_text(_("adb disconnected."));
    const auto all = lines();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(std::regex_match(all[0], std::regex(record_head + "adb disconnected\\.")));
    EXPECT_EQ(all[1], "");
}

TEST_F(ErrorLog, ErrorReportSpansLinesWithOneHead)
{
    try {
        throw PermissionError("cannot remove a.csv");
    } catch (const std::exception& error) {
        set_log_text(error_report(error));
    }
    const auto all = lines();
    // The report's first line gives the type and message; the lines after it carry no head of
    // their own.
    ASSERT_GT(all.size(), 3u);
    EXPECT_TRUE(std::regex_match(all[0], std::regex(record_head + "PermissionError: cannot remove a.csv")))
        << all[0];
    const std::regex head(record_head + ".*");
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_FALSE(std::regex_match(all[i], head)) << all[i];
    EXPECT_NE(home.error_log_text().find("raised at error_log_test.cpp:"), std::string::npos);
}

TEST_F(ErrorLog, RecordsFromManyThreadsNeverInterleave)
{
    constexpr int threads = 8, records = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < records; ++i)
                set_log_text("writer " + std::to_string(t) + " line one\nwriter " + std::to_string(t) +
                             " line two");
        });
    for (auto& writer : writers)
        writer.join();

    const auto all = lines();
    // Each call writes a two-line record: 8 threads × 200 records × 2 lines = 3200 lines.
    ASSERT_EQ(all.size(), size_t(threads * records * 2));
    const std::regex first(record_head + "writer (\\d) line one");
    // Stepping by two pairs each head with the line after it; interleaved writers would break that
    // pairing.
    for (size_t i = 0; i < all.size(); i += 2) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(all[i], match, first)) << all[i];
        // Group 4 is the writer digit, following the three groups in record_head.
        EXPECT_EQ(all[i + 1], "writer " + match[4].str() + " line two");
    }
}

TEST(ErrorReport, ForeignExceptionsNameTheirTypeAndCatcher)
{
    try {
        throw std::out_of_range("index 7");
    } catch (...) {
        const auto report = error_report(std::current_exception());
        // rfind with position 0 tests that the report starts with the type and message.
        EXPECT_EQ(report.rfind("std::out_of_range: index 7\n", 0), 0u) << report;
        EXPECT_NE(report.find("caught at error_log_test.cpp:"), std::string::npos) << report;
    }
}

}  // namespace
}  // namespace zarvo
