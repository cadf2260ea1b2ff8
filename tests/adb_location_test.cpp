// Where the manager looks for adb and for the companion app's package file.

#include "Common/adb_manager.h"
#include "Common/platform.h"
#include "Data/utf8.h"
#include "support/named_rows.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;

// One platform case: whether adb.exe is written under zarvo_tools in the working directory, and
// the adb and apk paths the search must give.
struct LocationCase {
    const char* name;
    bool windows;
    bool adb_exe_delivered;
    std::string adb;  // "@cwd" and "@exe" stand for the two directories
    std::string apk;
};

class DeliveredToolsLocation : public testing::TestWithParam<LocationCase> {};

TEST_P(DeliveredToolsLocation, FollowsThePlatformRules)
{
    // A fresh temporary home holds both directories. The working directory's name contains a
    // space, so the paths must keep it intact.
    const test::TempHome scratch;
    const auto cwd = scratch.path() / "work dir";
    const auto exe = scratch.path() / "program";
    fs::create_directories(cwd / "zarvo_tools");
    fs::create_directories(exe);
    // The ElsewhereBesideTheExecutable row sets this flag, yet it still expects adb beside the
    // executable, where no file is written. There the presence of this file does not count.
    if (GetParam().adb_exe_delivered)
        test::write_file(cwd / "zarvo_tools" / "adb.exe", "MZ");
    // Replaces a leading @cwd or @exe, together with the slash after it (five characters in all),
    // with the real directory. Text with neither prefix, such as the bare "adb", is returned
    // unchanged.
    const auto expand = [&](std::string text) {
        for (const auto& [token, dir] : {std::pair{"@cwd", cwd}, std::pair{"@exe", exe}}) {
            if (text.rfind(token, 0) == 0)
                return path_to_utf8(dir / path_from_utf8(text.substr(5)));
        }
        return text;
    };

    const auto tools = locate_delivered_tools(GetParam().windows, cwd, exe);
    // Both sides go through path_from_utf8, so they are compared as paths rather than as raw text.
    EXPECT_EQ(path_from_utf8(tools.adb), path_from_utf8(expand(GetParam().adb)));
    EXPECT_EQ(tools.apk_path, path_from_utf8(expand(GetParam().apk)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeliveredToolsLocation,
    testing::Values(
        LocationCase{.name = "WindowsWithDeliveredAdb",
                     .windows = true, .adb_exe_delivered = true, .adb = "@cwd/zarvo_tools/adb.exe",
                     .apk = "@cwd/zarvo_tools/Zarvo_Performance_Tool_v1.2.0.apk"},
        LocationCase{.name = "WindowsFallsBackToTheSearchPath",
                     .windows = true, .adb_exe_delivered = false, .adb = "adb",
                     .apk = "@cwd/zarvo_tools/Zarvo_Performance_Tool_v1.2.0.apk"},
        LocationCase{.name = "ElsewhereBesideTheExecutable",
                     .windows = false, .adb_exe_delivered = true, .adb = "@exe/adb",
                     .apk = "@exe/Zarvo_Performance_Tool_v1.2.0.apk"}),
    test::row_name);

// However the program is started (its own path, a link elsewhere, a bare
// name on the search path), it looks beside the file that really runs.
class ExecutableDirectory : public testing::Test {
protected:
    // The launcher looks a bare name up on this process's own search path.
    std::string probe(const QString& program, const QString& search_path) const
    {
        // The old PATH is kept so that it can be put back once the child has started, whatever the
        // probe prints.
        const auto old_path = qEnvironmentVariable("PATH").toStdString();
        test::set_env("PATH", search_path.toStdString());
        QProcess child;
        child.setWorkingDirectory(QString::fromStdString(path_to_utf8(scratch.path())));
        child.start(program, {});
        // Waits with no time limit. A probe that cannot start or that exits with a nonzero status
        // gives a text that can never equal expected().
        const bool finished = child.waitForFinished(-1);
        test::set_env("PATH", old_path);
        if (!finished || child.exitCode() != 0)
            return "probe failed: " + child.errorString().toStdString();
        // The probe's output lines, with empty ones dropped, are joined with "|", so that a
        // two-line answer can be compared with expected() in one check.
        return QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).join('|').toStdString();
    }
    std::string expected() const
    {
        // The probe must print the adb path and then the apk path, both directly in the build
        // directory.
        return path_to_utf8(build / "adb") + "|" + path_to_utf8(build / "Zarvo_Performance_Tool_v1.2.0.apk");
    }

    test::TempHome scratch;
    // Made canonical so that the expected paths match a probe that resolved its own location
    // through any links.
    fs::path build = fs::canonical(ZARVO_BUILD_DIR);
    fs::path program = build / (is_windows() ? "adb_location_probe.exe" : "adb_location_probe");
};

TEST_F(ExecutableDirectory, StartedByItsOwnPath)
{
    EXPECT_EQ(probe(QString::fromStdString(path_to_utf8(program)), {}), expected());
}

TEST_F(ExecutableDirectory, StartedThroughALink)
{
    const auto link = scratch.path() / "linked_probe";
    std::error_code code;
    fs::create_symlink(program, link, code);
    // Some systems refuse to create symbolic links. In that case the test is skipped rather than
    // failed.
    if (code)
        GTEST_SKIP() << "links cannot be made here: " << code.message();
    EXPECT_EQ(probe(QString::fromStdString(path_to_utf8(link)), {}), expected());
}

TEST_F(ExecutableDirectory, StartedByBareNameFromTheSearchPath)
{
    // The probe is given as a bare name, so only the search path, set to the build directory, can
    // find it.
    EXPECT_EQ(probe("adb_location_probe", QString::fromStdString(path_to_utf8(build))), expected());
}

}  // namespace
}  // namespace zarvo
