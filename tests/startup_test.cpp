#include "Common/zarvo_helper.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(StartUp, FreshHomeGetsUserDirAndEmptyErrorLog)
{
    const test::TempHome home;
    start_core_services();
    EXPECT_TRUE(fs::is_directory(home.path() / "ZarvoPerformanceData"));
    ASSERT_TRUE(fs::exists(home.error_log()));
    EXPECT_EQ(fs::file_size(home.error_log()), 0u);
}

TEST(StartUp, ErrorLogIsAppendedTo)
{
    const test::TempHome home;
    fs::create_directory(home.path() / "ZarvoPerformanceData");
    test::write_file(home.error_log(), "an earlier run\n");
    start_core_services();
    set_log_text("this run");
    const auto log = home.error_log_text();
    EXPECT_EQ(log.rfind("an earlier run\n", 0), 0u);
    EXPECT_NE(log.find(":this run\n"), std::string::npos);
}

TEST(StartUp, TranslatorFollowsTheLocale)
{
    const test::TempHome home;
    test::set_env("LC_ALL", "zh_CN.UTF-8");
    start_core_services();
    EXPECT_EQ(_("adb disconnected."), "adb 未连接到设备\n");
    test::set_env("LC_ALL", "en_US.UTF-8");
    start_core_services();
    EXPECT_EQ(_("adb disconnected."), "adb disconnected.\n");
}

// The program itself refuses to start, with a message, when its home has no
// room for the user data directory.
TEST(StartUp, ProgramExitsWithMessageWhenUserDirCannotBeMade)
{
    QProcess program;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", "/nonexistent/zarvo-home");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(QString(ZARVO_BUILD_DIR) + "/zarvo_performance_tool", {});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_NE(program.exitCode(), 0);
    const auto message = program.readAllStandardError().toStdString();
    EXPECT_NE(message.find("cannot start"), std::string::npos) << message;
    EXPECT_NE(message.find("ZarvoPerformanceData"), std::string::npos) << message;
}

}  // namespace
}  // namespace zarvo
