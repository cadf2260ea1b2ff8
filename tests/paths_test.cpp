/*
 * Tests where the program's locations sit under the home directory, when the user directory is
 * created, and how delete_csv_files removes the log store or reports a failure through a notice
 * and the error log. Outside Windows, a further test checks that the locations fall back to the
 * account's home when HOME is unset or empty. The Paths fixture builds on CoreServicesTest, whose
 * home member gives the temporary home directory and its error log. A NoticeRecorder collects
 * every notice shown during a test.
 */
#include "Common/zarvo_helper.h"
#include "support/core_services.h"
#include "support/named_rows.h"
#include "support/recorders.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <pwd.h>
#include <unistd.h>
#endif

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;

class Paths : public test::CoreServicesTest {
protected:
    // The log store, the same path that get_log_store_dir gives in the user-database test below.
    fs::path store() const { return home.path() / ".tempcsv" / "Performance"; }
    test::NoticeRecorder notices;
};

TEST_F(Paths, LocationsHangOffTheHomeDirectory)
{
    EXPECT_EQ(get_user_dir(), home.path() / "ZarvoPerformanceData");
    EXPECT_EQ(get_temp_csv_dir(), home.path() / ".tempcsv");
    EXPECT_FALSE(fs::exists(get_temp_csv_dir()));  // asking creates nothing
}

TEST_F(Paths, UserDirIsCreatedAgainWhenRemoved)
{
    fs::remove_all(home.path() / "ZarvoPerformanceData");
    EXPECT_TRUE(fs::is_directory(get_user_dir()));
}

TEST_F(Paths, UserDirIsNeverCreatedWithParents)
{
    // A second temporary home whose directory is then removed, so the user directory's parent is
    // missing: get_user_dir must throw rather than create the whole chain.
    const test::TempHome missing;
    fs::remove_all(missing.path());
    EXPECT_THROW(get_user_dir(), FileNotFoundError);
    EXPECT_FALSE(fs::exists(missing.path()));
}

TEST_F(Paths, DeleteWithoutStoreDoesNothing)
{
    // Only the parent exists, so there is no store to remove: nothing is logged and no notice is
    // shown.
    fs::create_directory(get_temp_csv_dir());
    delete_csv_files();
    EXPECT_TRUE(fs::is_directory(get_temp_csv_dir()));
    EXPECT_EQ(home.error_log_text(), "");
    EXPECT_TRUE(notices.notices().empty());
}

TEST_F(Paths, DeleteRemovesTheStoreAndKeepsItsParent)
{
    fs::create_directories(store() / "sub");
    test::write_file(store() / "run-alpha-performance-1.csv", "h\n1\n");
    test::write_file(store() / "sub" / "x.csv", "h\n");
    delete_csv_files();
    EXPECT_FALSE(fs::exists(store()));
    EXPECT_TRUE(fs::is_directory(get_temp_csv_dir()));
    EXPECT_EQ(home.error_log_text(), "");
}

TEST_F(Paths, PermissionErrorShowsTheFileNoticeAndStops)
{
    const auto locked = store() / "locked";
    fs::create_directories(locked);
    test::write_file(locked / "held-alpha-performance.csv", "h\n");
    if (!test::make_unremovable(locked))
        GTEST_SKIP() << "this file system cannot make a file unremovable";
    delete_csv_files();
    // Undone before the checks, so that the locked directory can still be removed along with the
    // temporary home afterwards.
    test::undo_unremovable(locked);

    EXPECT_EQ(notices.notices(),
              (std::vector<test::Notice>{{"File", "please close csv file and try again.\n"}}));
    EXPECT_TRUE(fs::exists(locked / "held-alpha-performance.csv"));
    const auto log = home.error_log_text();
    EXPECT_NE(log.find("ERROR "), std::string::npos);
    EXPECT_NE(log.find("PermissionError: cannot remove the log store"), std::string::npos) << log;
}

#if !defined(_WIN32)
// The home in the test user's own entry of the user database; empty when it
// has none.
fs::path account_home()
{
    // 64 KiB holds the entry's strings; a failed call, a missing entry or a null home directory
    // all give the empty path.
    std::vector<char> buffer(1 << 16);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return found->pw_dir;
}

struct NoHomeVariableCase {
    const char* name;
    // nullopt leaves HOME unset and an empty string sets it to empty; both cases must fall back to
    // the account's home.
    std::optional<std::string> home;
};

class NoHomeVariable : public testing::TestWithParam<NoHomeVariableCase> {};

// Without HOME the locations hang off the account's home, never off the root
// of the file system.
TEST_P(NoHomeVariable, LocationsComeFromTheUserDatabase)
{
    const test::TempHome restores_home;  // HOME as it was comes back afterwards
    test::set_env("HOME", GetParam().home);
    const fs::path account = account_home();
    ASSERT_FALSE(account.empty()) << "the test's user has no home in the user database";

    EXPECT_EQ(home_dir(), account);
    EXPECT_EQ(get_temp_csv_dir(), account / ".tempcsv");
    EXPECT_EQ(get_log_store_dir(), account / ".tempcsv" / "Performance");
}

INSTANTIATE_TEST_SUITE_P(Environments, NoHomeVariable,
                         testing::Values(NoHomeVariableCase{.name = "Unset", .home = std::nullopt},
                                         NoHomeVariableCase{.name = "Empty", .home = ""}),
                         test::row_name);
#endif

}  // namespace
}  // namespace zarvo
