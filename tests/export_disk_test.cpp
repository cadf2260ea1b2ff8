// The export on file systems of its own: an export folder that is a link to
// another disk, and a drive that fills during the pull. Mounting needs a
// mount namespace: each test runs itself again inside one (unshare -rm) and
// is skipped, saying why, where the system gives none.

#include "Data/utf8.h"
#include "support/export_folders.h"
#include "support/named_rows.h"
#include "support/window_fixture.h"

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <string>

#if defined(__linux__)
#include <sys/mount.h>
#include <sys/stat.h>
#endif

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;
using test::Notice;

constexpr const char* inside_variable = "ZARVO_TEST_OWN_MOUNTS";

bool inside_own_namespace()
{
    return std::getenv(inside_variable) != nullptr;
}

std::string current_test_name()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Runs the current test again in a user and mount namespace of its own.
// Fails when the run inside fails; skips when no namespace can be made or
// the run inside skipped.
void run_inside_own_namespace()
{
#if defined(__linux__)
    const QString unshare = QStandardPaths::findExecutable("unshare", {"/usr/bin", "/bin", "/usr/sbin", "/sbin"});
    if (unshare.isEmpty())
        GTEST_SKIP() << "no unshare program to make a mount namespace with";
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(unshare, {"-rm", "true"});
    if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "this system makes no user and mount namespace for the test (unshare -rm): "
                     << probe.readAll().toStdString();
    QProcess inside;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(inside_variable, "1");
    inside.setProcessEnvironment(environment);
    inside.setProcessChannelMode(QProcess::MergedChannels);
    inside.start(unshare, {"-rm", QCoreApplication::applicationFilePath(),
                           QString::fromStdString("--gtest_filter=" + current_test_name())});
    ASSERT_TRUE(inside.waitForFinished(120000)) << "the run in its own namespace did not end";
    const std::string said = inside.readAll().toStdString();
    if (said.find("[  SKIPPED ]") != std::string::npos)
        GTEST_SKIP() << "skipped in its own namespace:\n" << said;
    EXPECT_EQ(inside.exitCode(), 0) << said;
    EXPECT_NE(said.find("[       OK ] " + current_test_name()), std::string::npos) << said;
#else
    GTEST_SKIP() << "mounting a file system of the test's own needs Linux namespaces";
#endif
}

#if defined(__linux__)
// A tmpfs of `size` over `folder`, gone again (lazily) with this object.
class OwnDisk {
public:
    OwnDisk(const fs::path& folder, const std::string& size) : folder_(folder)
    {
        fs::create_directories(folder);
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~OwnDisk()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    OwnDisk(const OwnDisk&) = delete;
    OwnDisk& operator=(const OwnDisk&) = delete;

    bool mounted() const { return mounted_; }

private:
    fs::path folder_;
    bool mounted_ = false;
};

dev_t device_of(const fs::path& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_dev;
}
#endif

class ExportDisk : public test::WindowFixture {
protected:
    const fs::path user_dir = home.path() / "ZarvoPerformanceData";
    const fs::path exported = user_dir / "ExportCSV";
};

test::HeadsetState failing_halfway()
{
    auto state = test::ready_headset();
    state.pull_fails_after = 1;
    state.pull_cut_bytes = 3;
    return state;
}

// "ExportCSV" a link to a folder on another disk than the user data
// directory, where the earlier export is set aside: the export works, and a
// failed one leaves the earlier export byte for byte.
struct LinkCase {
    const char* name;
    test::HeadsetState (*headset)();
    bool pulled;
    std::vector<Notice> notices = {};
};

class LinkedToOtherDisk : public ExportDisk, public testing::WithParamInterface<LinkCase> {};

TEST_P(LinkedToOtherDisk, ExportWorksAcrossDisks)
{
    if (!inside_own_namespace())
        return run_inside_own_namespace();
#if defined(__linux__)
    const LinkCase& row = GetParam();
    const OwnDisk other(home.path() / "other_disk", "4m");
    if (!other.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs in the test's own namespace";
    const fs::path target = home.path() / "other_disk" / "exports";
    test::write_earlier_export(target);
    fs::create_directory_symlink(target, exported);
    ASSERT_NE(device_of(target), device_of(user_dir));
    const test::Tree before = test::tree_of(exported);
    headset.set_state(row.headset());
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;

    const bool opened = export_without_window();

    EXPECT_EQ(test::tree_of(exported), row.pulled ? test::after_good_pull(before, headset.performance_dir()) : before);
    EXPECT_EQ(notices.notices(), row.notices);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(fs::is_symlink(exported));
    EXPECT_FALSE(fs::exists(user_dir / ".ExportCSV-kept"));
    EXPECT_FALSE(fs::exists(user_dir / ".ExportCSV.lock"));
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkedToOtherDisk,
    testing::Values(LinkCase{.name = "GoodPull", .headset = test::ready_headset, .pulled = true},
                    LinkCase{.name = "FailedPull",
                             .headset = failing_halfway,
                             .pulled = false,
                             .notices = {{"Export CSV",
                                          "The export failed: the performance logs could not be copied from the "
                                          "Zarvo VR Device. The earlier export was kept. Check the USB connection "
                                          "and try again.\n"}}}),
    test::row_name);

// The user data directory on a small drive that the pull fills: the notice
// says so and where, the earlier export stays, and the error log, on the
// same drive, gets the record once the pull's files have gone.
TEST_F(ExportDisk, DriveFillsDuringThePull)
{
    if (!inside_own_namespace())
        return run_inside_own_namespace();
#if defined(__linux__)
    const OwnDisk small(user_dir, "256k");
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs in the test's own namespace";
    restart_core_services("en_US.UTF-8");  // the error log on the small drive
    test::write_earlier_export(exported);
    const test::Tree before = test::tree_of(exported);
    const std::string big_log = "1662358000-com.zarvo.big-performance.csv";
    test::write_file(headset.performance_dir() / big_log, std::string(1 << 20, '7'));
    headset.set_state(test::ready_headset());
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;

    export_without_window();

    EXPECT_EQ(test::tree_of(exported), before);
    EXPECT_EQ(notices.notices(),
              (std::vector<Notice>{{"Export CSV", "The export failed: there is no space left on the drive of the "
                                                  "export folder " + path_to_utf8(exported) +
                                                      ". The earlier export was kept. Free some space on that "
                                                      "drive, then export again.\n"}}));
    const auto records = home.error_log_messages();
    const std::string start = "Export CSV: the pull of /sdcard/Performance into " + path_to_utf8(exported) +
                              " failed (adb: exit status 1); the earlier export was kept. adb said:\n";
    // Whatever words the pull's copy found for the full drive, the tool
    // tells it by the drive's free space.
    EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                            [&](const std::string& record) { return record.starts_with(start); }))
        << home.error_log_text();
#endif
}

}  // namespace
}  // namespace zarvo
