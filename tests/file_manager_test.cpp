// Showing a folder in the file manager: which opener runs, with what, and
// what becomes of its failures. The search path is the test's own and holds
// only the stand-in opener. Windows asks the shell instead: nothing to run.

#include "Common/file_manager.h"
#include "Data/errors.h"
#include "Data/utf8.h"
#include "support/named_rows.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#if !defined(_WIN32)

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;

#if defined(__APPLE__)
constexpr const char* opener_name = "open";
#else
constexpr const char* opener_name = "xdg-open";
#endif

class FileManager : public testing::Test {
protected:
    FileManager()
    {
        if (const char* path = std::getenv("PATH"))
            old_path_ = path;
        fs::create_directories(bin());
        fs::create_directories(folder);
        test::set_env("PATH", path_to_utf8(bin()));
    }
    ~FileManager() override { test::set_env("PATH", old_path_); }

    fs::path bin() const { return home.path() / "bin"; }
    fs::path opener() const { return bin() / opener_name; }
    fs::path record() const { return home.path() / "runs.txt"; }

    // The opener as a shell script with `body` after the interpreter line.
    void write_opener(const std::string& body, fs::perms mode = fs::perms::owner_all)
    {
        test::write_file(opener(), "#!/bin/sh\n" + body + "\n");
        fs::permissions(opener(), mode);
    }

    test::TempHome home;
    const fs::path folder = home.path() / "Zarvo Daten ü";

private:
    std::optional<std::string> old_path_;
};

TEST_F(FileManager, WaitsForTheOpenerGivenTheFolderAsItsOneArgument)
{
    // The record is written only after a pause: it is there at once only
    // when the opener was waited for.
    write_opener("/bin/sleep 0.3\nprintf '%s|' \"$@\" > '" + path_to_utf8(record()) + "'");
    open_in_file_manager(folder);
    EXPECT_EQ(test::read_file(record()), path_to_utf8(folder) + "|");
}

struct Ending {
    const char* name;
    const char* body;
};

class OpenerEnding : public FileManager, public testing::WithParamInterface<Ending> {};

TEST_P(OpenerEnding, IsIgnored)
{
    write_opener(GetParam().body);
    EXPECT_NO_THROW(open_in_file_manager(folder));
}

INSTANTIATE_TEST_SUITE_P(Table, OpenerEnding,
                         testing::Values(Ending{"exit_status_3", "exit 3"},
                                         Ending{"killed_by_a_signal", "kill -KILL $$"},
                                         Ending{"noisy_on_both_outputs", "echo out; echo error >&2"}),
                         test::row_name);

struct Unrunnable {
    const char* name;
    bool present;  // the opener file exists, but may not be run
};

class UnrunnableOpener : public FileManager, public testing::WithParamInterface<Unrunnable> {};

// An OSError, not a PermissionError: that kind tells the user to close a
// CSV file, which would not help here.
TEST_P(UnrunnableOpener, ThrowsAnOSErrorNamingTheOpenerAndTheFolder)
{
    if (GetParam().present)
        write_opener("exit 0", fs::perms::owner_read | fs::perms::owner_write);
    try {
        open_in_file_manager(folder);
        FAIL() << "no error";
    } catch (const ZarvoError& error) {
        EXPECT_STREQ(error.kind(), "OSError");
        const std::string message = error.what();
        EXPECT_NE(message.find(std::string("cannot run ") + opener_name), std::string::npos) << message;
        EXPECT_NE(message.find(path_to_utf8(folder)), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UnrunnableOpener,
                         testing::Values(Unrunnable{"not_on_the_search_path", false},
                                         Unrunnable{"not_executable", true}),
                         test::row_name);

}  // namespace
}  // namespace zarvo

#endif
