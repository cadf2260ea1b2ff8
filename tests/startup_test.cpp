#include "Common/zarvo_helper.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cstdlib>
#include <optional>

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

// ---- Why start-up failed, in the user's words --------------------------

// Lays out a home in which the user data directory cannot be used, inside a
// fresh temporary folder; returns the HOME to start with.
using LayOut = fs::path (*)(const fs::path& temp);

fs::path file_in_the_way(const fs::path& temp)
{
    test::write_file(temp / "ZarvoPerformanceData", "a file, not a folder\n");
    return temp;
}

fs::path plain_home(const fs::path& temp)
{
    return temp;
}

fs::path home_missing(const fs::path& temp)
{
    return temp / "gone";
}

fs::path error_log_is_a_folder(const fs::path& temp)
{
    fs::create_directories(temp / "ZarvoPerformanceData" / "zarvo_performance_tools.log");
    return temp;
}

// The home of one row: made read-only when the row asks, writable again
// before the temporary folder goes.
class FailingHome {
public:
    FailingHome(LayOut lay_out, bool read_only) : home_(lay_out(temp_.path()))
    {
        if (read_only)
            read_only_ = test::make_unremovable(home_);
    }
    ~FailingHome()
    {
        if (read_only_)
            test::undo_unremovable(home_);
    }
    FailingHome(const FailingHome&) = delete;
    FailingHome& operator=(const FailingHome&) = delete;

    const fs::path& temp() const { return temp_.path(); }
    const fs::path& home() const { return home_; }
    bool read_only() const { return read_only_; }

private:
    test::TempHome temp_;
    fs::path home_;
    bool read_only_ = false;
};

// The expected text with the shown path in place of its "%1".
std::string with_path(std::string text, const fs::path& path)
{
    if (const auto at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, path_to_utf8(path));
    return text;
}

struct NoticeCase {
    const char* name;
    LayOut lay_out;
    bool read_only_home = false;
    const char* shown;  // the path the text names, relative to HOME
    const char* text;   // "%1" stands for that path
};

void PrintTo(const NoticeCase& row, std::ostream* out)
{
    *out << row.name;
}

class StartFailureText : public testing::TestWithParam<NoticeCase> {
protected:
    void SetUp() override
    {
        if (const char* locale = std::getenv("LC_ALL"))
            old_locale_ = locale;
    }
    void TearDown() override
    {
        test::set_env("LC_ALL", old_locale_);
        install_translator("en_US");
    }

private:
    std::optional<std::string> old_locale_;
};

// Each cause has its own Chinese text: every key the start-up failure asks
// for is in the catalogue.
TEST_P(StartFailureText, IsChineseInAChineseLocale)
{
    const NoticeCase& row = GetParam();
    const FailingHome home(row.lay_out, row.read_only_home);
    if (row.read_only_home && !home.read_only())
        GTEST_SKIP() << "this file system cannot make a folder read-only";
    test::set_env("HOME", path_to_utf8(home.home()));
    test::set_env("LC_ALL", "zh_CN.UTF-8");
    EXPECT_THROW(start_core_services(), ZarvoError);

    install_translator(get_os_language());
    const StartFailureNotice notice = start_failure_notice();
    EXPECT_EQ(notice.title, "ZARVO Performance Tool 无法启动");
    EXPECT_EQ(notice.text, with_path(row.text, home.home() / row.shown) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Causes, StartFailureText,
    testing::Values(
        NoticeCase{.name = "FileInTheWay",
                   .lay_out = file_in_the_way,
                   .shown = "ZarvoPerformanceData",
                   .text = "无法创建存放本工具数据和错误日志的文件夹 %1：已有同名文件。"
                           "请重命名或移走该文件，然后重新启动本工具。"},
        NoticeCase{.name = "ReadOnlyHome",
                   .lay_out = plain_home,
                   .read_only_home = true,
                   .shown = "ZarvoPerformanceData",
                   .text = "无法创建存放本工具数据和错误日志的文件夹 %1：您没有写入其上级文件夹的权限。"
                           "请为该文件夹开启写入权限（或使该磁盘可写），然后重新启动本工具。"},
        NoticeCase{.name = "HomeMissing",
                   .lay_out = home_missing,
                   .shown = "ZarvoPerformanceData",
                   .text = "无法创建存放本工具数据和错误日志的文件夹 %1：应包含它的主文件夹不存在。"
                           "请创建主文件夹或设置正确的主文件夹，然后重新启动本工具。"},
        NoticeCase{.name = "ErrorLogIsAFolder",
                   .lay_out = error_log_is_a_folder,
                   .shown = "ZarvoPerformanceData/zarvo_performance_tools.log",
                   .text = "无法打开错误日志 %1 进行写入。"
                           "请确认它是可以写入的文件（不是文件夹，也不是只读文件），然后重新启动本工具。"}),
    [](const auto& info) { return std::string(info.param.name); });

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
