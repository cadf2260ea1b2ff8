#include "Common/zarvo_helper.h"
#include "Data/utf8.h"
#include "support/fake_headset.h"
#include "support/named_rows.h"
#include "support/polling.h"
#include "support/temp_dir.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#if !defined(_WIN32)
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#endif

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
    test::row_name);

// ---- The real program -----------------------------------------------------

const QString program_path = QString(ZARVO_BUILD_DIR) + "/zarvo_performance_tool";
const std::string cannot_start = "zarvo_performance_tool: cannot start: ";

// The program's environment starts empty: only what a row sets, and the
// sanitizers' options of this run.
QProcessEnvironment program_environment()
{
    QProcessEnvironment environment;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            environment.insert(name, value);
    return environment;
}

// The first line the program wrote on standard error.
std::string first_line(QProcess& program)
{
    const std::string text = program.readAllStandardError().toStdString();
    return text.substr(0, text.find('\n'));
}

// Where nobody could see a box, the program does not wait for one to be
// closed: it says why on standard error and ends with status 1.
struct NoScreenCase {
    const char* name;
    const char* platform;
};

class NoScreen : public testing::TestWithParam<NoScreenCase> {};

TEST_P(NoScreen, ProgramExitsWithMessageWhenUserDirCannotBeMade)
{
    const test::TempHome temp;
    QProcessEnvironment environment = program_environment();
    environment.insert("HOME", QString::fromStdString(path_to_utf8(home_missing(temp.path()))));
    environment.insert("LC_ALL", "en_US.UTF-8");
    environment.insert("QT_QPA_PLATFORM", GetParam().platform);  // and no DISPLAY
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(program_path, {});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    const std::string message = first_line(program);
    EXPECT_EQ(message.rfind(cannot_start, 0), 0u) << message;
    EXPECT_NE(message.find("ZarvoPerformanceData"), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Platforms, NoScreen,
                         testing::Values(NoScreenCase{.name = "Offscreen", .platform = "offscreen"},
                                         NoScreenCase{.name = "X11WithoutDisplay", .platform = "xcb"}),
                         test::row_name);

#if !defined(_WIN32) && !defined(__APPLE__)

// The test's own search path for the X helpers; the machine's PATH plays no part.
const QStringList tool_dirs = {"/usr/local/bin", "/usr/bin", "/bin"};

QString tool(const char* name)
{
    return QStandardPaths::findExecutable(name, tool_dirs);
}

// An X server of the test's own: the program's box is a real window there,
// which the test finds by its title, reads and closes as a user would.
class VirtualScreen {
public:
    VirtualScreen()
    {
        // -displayfd: Xvfb picks a free display and writes its number once
        // it accepts clients. -noreset: each xdotool run is a client, and a
        // server that resets when the last one leaves refuses the program
        // for that moment.
        server_.setStandardErrorFile(QProcess::nullDevice());
        server_.start(tool("Xvfb"),
                      {"-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        std::string number;
        while (number.find('\n') == std::string::npos && server_.waitForReadyRead(15000))
            number += server_.readAllStandardOutput().toStdString();
        if (const auto end = number.find('\n'); end != std::string::npos)
            display_ = ":" + QString::fromStdString(number.substr(0, end));
    }
    ~VirtualScreen()
    {
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    // ":N", empty when the server did not come up.
    const QString& display() const { return display_; }

    // Runs an X helper on this screen to its end; its standard output.
    std::string run(const QString& program, const QStringList& arguments) const
    {
        QProcessEnvironment environment;
        environment.insert("PATH", tool_dirs.join(':'));
        environment.insert("DISPLAY", display_);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        QProcess helper;
        helper.setProcessEnvironment(environment);
        helper.start(program, arguments);
        if (!helper.waitForFinished(20000))
            return {};
        return helper.readAllStandardOutput().toStdString();
    }

    // The windows whose title is exactly `title`. Compared here, not by
    // xdotool's pattern, which sees only the Latin-1 form of a title.
    std::vector<std::string> windows_titled(const std::string& title) const
    {
        std::vector<std::string> ids;
        std::istringstream out(run(tool("xdotool"), {"search", "--name", "."}));
        for (std::string id; std::getline(out, id);)
            if (run(tool("xdotool"), {"getwindowname", QString::fromStdString(id)}) == title + "\n")
                ids.push_back(id);
        return ids;
    }

    // The text of a message box, as a user copies it: click into the text,
    // select all of it, copy.
    std::string copy_text(const std::string& window) const
    {
        const QString id = QString::fromStdString(window);
        run(tool("xdotool"), {"windowfocus", "--sync", id});
        std::istringstream geometry(run(tool("xdotool"), {"getwindowgeometry", "--shell", id}));
        int width = 0;
        for (std::string line; std::getline(geometry, line);)
            if (line.rfind("WIDTH=", 0) == 0)
                width = std::stoi(line.substr(6));
        // The text stands right of the icon and starts at the top.
        run(tool("xdotool"), {"mousemove", "--window", id, QString::number(width * 6 / 10), "20", "click", "1"});
        run(tool("xdotool"), {"key", "ctrl+a", "ctrl+c"});
        std::string text;
        for (auto waited = 0ms; text.empty() && waited < 5s; waited += 100ms) {
            text = run(tool("xclip"), {"-selection", "clipboard", "-o"});
            if (text.empty())
                std::this_thread::sleep_for(100ms);
        }
        return text;
    }

    // Closes a message box as a user would: focus it and press Return.
    void close(const std::string& window) const
    {
        run(tool("xdotool"), {"windowfocus", "--sync", QString::fromStdString(window)});
        run(tool("xdotool"), {"key", "Return"});
    }

    void screenshot(const std::string& name) const
    {
        run(QString(ZARVO_BUILD_DIR) + "/screenshot", {QString(ZARVO_BUILD_DIR) + "/" + name.c_str()});
    }

private:
    QProcess server_;
    QString display_;
};

using test::wait_for;

// Every entry below `root` with the bytes of each file: what a failed start
// must leave as it found it.
std::map<std::string, std::string> tree(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    std::error_code code;
    for (auto it = fs::recursive_directory_iterator(root, code); !code && it != fs::end(it); it.increment(code))
        entries[it->path().lexically_relative(root).generic_string()] =
            it->is_regular_file() ? test::read_file(it->path()) : "(folder)";
    return entries;
}

// A user id that the user database does not know.
uid_t user_without_entry()
{
    std::vector<char> buffer(1 << 16);
    for (uid_t user = 54321;; ++user) {
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && !found)
            return user;
    }
}

struct BoxCase {
    const char* name;
    LayOut lay_out;
    bool read_only_home = false;
    bool as_user_without_entry = false;  // and HOME unset
    const char* locale = "en_US.UTF-8";
    const char* title;
    const char* shown = nullptr;  // the path the text names, relative to HOME
    const char* text;             // "%1" stands for that path
    const char* screenshot = nullptr;
};

class StartFailureBox : public testing::TestWithParam<BoxCase> {};

// The program and what it loads beside it, copied into a folder that every
// user may enter: a user other than the one who built it may be unable to
// reach the build folder, wherever the checkout lies.
class ProgramCopy {
public:
    ProgramCopy()
    {
        const fs::path& folder = temp_.path();
        const fs::path built = path_from_utf8(program_path.toStdString()).parent_path();
        for (const char* name : {"zarvo_performance_tool", "refresh.png"})
            fs::copy_file(built / name, folder / name);
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        path_ = QString::fromStdString(path_to_utf8(folder / "zarvo_performance_tool"));
    }
    const QString& path() const { return path_; }

private:
    test::TempDir temp_{"zarvo-program"};
    QString path_;
};

// The program started as from a desktop launcher, on a screen of its own:
// the same failure as on standard error, in a box that says which path is in
// the way and what to do; closing the box ends the program with status 1.
TEST_P(StartFailureBox, ShowsWhatToDoAndExitsWithOne)
{
    const BoxCase& row = GetParam();
    for (const char* name : {"Xvfb", "xdotool", "xclip"})
        ASSERT_FALSE(tool(name).isEmpty()) << name << " is missing (./dev installs it)";
    const FailingHome home(row.lay_out, row.read_only_home);
    if (row.read_only_home && !home.read_only())
        GTEST_SKIP() << "this file system cannot make a folder read-only";
    if (row.as_user_without_entry && geteuid() != 0)
        GTEST_SKIP() << "only root can start the program as another user";
    const auto before = tree(home.temp());

    const VirtualScreen screen;
    ASSERT_FALSE(screen.display().isEmpty()) << "Xvfb did not start";
    QProcessEnvironment environment = program_environment();
    environment.insert("PATH", tool_dirs.join(':'));
    environment.insert("LC_ALL", row.locale);
    environment.insert("DISPLAY", screen.display());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    if (!row.as_user_without_entry)
        environment.insert("HOME", QString::fromStdString(path_to_utf8(home.home())));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QString::fromStdString(path_to_utf8(home.temp())));
    std::optional<ProgramCopy> copy;
    if (row.as_user_without_entry) {
        copy.emplace();
        program.setWorkingDirectory("/");  // the temporary folder may be closed to other users
        const uid_t user = user_without_entry();
        program.setChildProcessModifier([user] {
            if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)
                _exit(126);
        });
    }
    program.start(copy ? copy->path() : program_path, {});
    ASSERT_TRUE(program.waitForStarted(10000));

    std::vector<std::string> boxes;
    std::string text;
    bool finished = false;
    wait_for(
        [&] { return !(boxes = screen.windows_titled(row.title)).empty() || (finished = program.waitForFinished(0)); },
        15s);
    if (!boxes.empty()) {
        if (row.screenshot) {
            std::this_thread::sleep_for(500ms);  // let the box paint itself
            screen.screenshot(row.screenshot);
        }
        text = screen.copy_text(boxes.front());
        screen.close(boxes.front());
    }

    ASSERT_TRUE(finished || program.waitForFinished(15000));
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_EQ(boxes.size(), 1u) << errors;
    EXPECT_EQ(text, (row.shown ? with_path(row.text, home.home() / row.shown) : std::string(row.text)) + "\n");
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    const std::string message = errors.substr(0, errors.find('\n'));
    EXPECT_EQ(message.rfind(cannot_start, 0), 0u) << message;
    if (row.shown) {
        EXPECT_NE(message.find(path_to_utf8(home.home() / row.shown)), std::string::npos) << message;
    }
    EXPECT_EQ(tree(home.temp()), before);
}

constexpr const char* english_title = "ZARVO Performance Tool cannot start";

INSTANTIATE_TEST_SUITE_P(
    Causes, StartFailureBox,
    testing::Values(
        BoxCase{.name = "FileInTheWay",
                .lay_out = file_in_the_way,
                .title = english_title,
                .shown = "ZarvoPerformanceData",
                .text = "Cannot create the folder %1 for the tool's data and error log: a file of that name is "
                        "in the way. Rename or move that file, then start the tool again.",
                .screenshot = "startup_error.png"},
        BoxCase{.name = "ReadOnlyHome",
                .lay_out = plain_home,
                .read_only_home = true,
                .title = english_title,
                .shown = "ZarvoPerformanceData",
                .text = "Cannot create the folder %1 for the tool's data and error log: you may not write to "
                        "the folder that should hold it. Allow yourself to write there (or make that disk "
                        "writable), then start the tool again."},
        BoxCase{.name = "HomeMissing",
                .lay_out = home_missing,
                .title = english_title,
                .shown = "ZarvoPerformanceData",
                .text = "Cannot create the folder %1 for the tool's data and error log: your home folder, "
                        "which should hold it, does not exist. Create your home folder, or set the right "
                        "one, then start the tool again."},
        BoxCase{.name = "ErrorLogIsAFolder",
                .lay_out = error_log_is_a_folder,
                .title = english_title,
                .shown = "ZarvoPerformanceData/zarvo_performance_tools.log",
                .text = "Cannot open the error log %1 for writing. Make sure it is a file you may write to, "
                        "not a folder and not read-only, then start the tool again."},
        BoxCase{.name = "NoHomeAnywhere",
                .lay_out = plain_home,
                .as_user_without_entry = true,
                .title = english_title,
                .text = "Cannot find your home folder: HOME is not set and the user database has no home "
                        "folder for your account. Set HOME to your home folder, then start the tool again."},
        BoxCase{.name = "FileInTheWayInChinese",
                .lay_out = file_in_the_way,
                .locale = "zh_CN.UTF-8",
                .title = "ZARVO Performance Tool 无法启动",
                .shown = "ZarvoPerformanceData",
                .text = "无法创建存放本工具数据和错误日志的文件夹 %1：已有同名文件。"
                        "请重命名或移走该文件，然后重新启动本工具。"}),
    test::row_name);

#endif

// ---- One copy per account ---------------------------------------------------

struct SecondCopyCase {
    const char* name;
    const char* locale;
    const char* refusal;  // the refusal's first line on standard error
};

// Copies of the program on one test home.
class CopiesOfTheTool : public testing::Test {
protected:
    void SetUp() override
    {
        // The program looks for adb beside its executable: a copy runs from
        // the stand-in's folder, where nothing answers as a headset.
        for (const char* file : {"zarvo_performance_tool", "refresh.png"})
            fs::copy_file(fs::path(ZARVO_BUILD_DIR) / file, headset.dir() / file,
                          fs::copy_options::overwrite_existing);
    }

    // A copy of the program on the test's home, where nobody sees its window.
    std::unique_ptr<QProcess> start(const char* locale) const
    {
        QProcessEnvironment environment = program_environment();
        const fs::path state = headset.dir() / "state.json";
        environment.insert("ZARVO_FAKE_ADB_STATE", QString::fromStdString(path_to_utf8(state)));
        environment.insert("HOME", QString::fromStdString(path_to_utf8(home.path())));
        environment.insert("LC_ALL", locale);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        if (const char* temp = std::getenv("TMPDIR"))
            environment.insert("TMPDIR", temp);
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment);
        program->setWorkingDirectory(QString::fromStdString(path_to_utf8(headset.dir())));
        program->start(QString::fromStdString(path_to_utf8(headset.dir() / "zarvo_performance_tool")), {});
        return program;
    }

    static void end(QProcess& program)
    {
        program.kill();
        program.waitForFinished(10000);
    }

    const test::TempHome home;
    const fs::path lock = home.path() / "ZarvoPerformanceData" / ".zarvo_performance_tool.lock";
    const test::FakeHeadset headset{test::no_headset()};
};

class SecondCopy : public CopiesOfTheTool, public testing::WithParamInterface<SecondCopyCase> {};

// The second copy says why it ends, in the user's language, after the first
// has brought its window to the front; the first runs on. Once the first has
// gone (killed, its lock left behind), a copy starts again.
TEST_P(SecondCopy, IsRefusedAndRaisesTheFirst)
{
    const SecondCopyCase& row = GetParam();
    const auto first = start("en_US.UTF-8");
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(test::wait_for([&] { return fs::exists(lock); }, 15s));

    const auto second = start(row.locale);
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 1);
    const std::string said = second->readAllStandardError().toStdString();
    EXPECT_NE(said.find(std::string("zarvo_performance_tool: ") + row.refusal + "\n"), std::string::npos) << said;
    EXPECT_NE(said.find("zarvo_performance_tool: the running copy brought its window to the front\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(first->state(), QProcess::Running);

    end(*first);
    ASSERT_TRUE(fs::exists(lock));  // a killed copy cannot remove it
    const auto third = start("en_US.UTF-8");
    EXPECT_FALSE(third->waitForFinished(2000)) << third->readAllStandardError().toStdString();
    end(*third);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, SecondCopy,
    testing::Values(SecondCopyCase{.name = "English",
                                   .locale = "en_US.UTF-8",
                                   .refusal = "ZARVO Performance Tool is already running for this account. Its "
                                              "window is brought to the front where the system allows it: use that "
                                              "window, or close it before you start the tool again."},
                    SecondCopyCase{.name = "Chinese",
                                   .locale = "zh_CN.UTF-8",
                                   .refusal = "ZARVO Performance Tool 已在本账户下运行。系统允许时其窗口已被移到最前："
                                              "请使用该窗口，或先将其关闭再重新启动本工具。"}),
    test::row_name);

// What a power cut, a crash or a stray program leaves where the lock lies.
// None names a running copy: each is taken over, however old, and the tool
// starts as if nothing were there.
struct DamagedLockCase {
    const char* name;
    std::string content;
    bool hour_old = false;
};

class DamagedLock : public CopiesOfTheTool, public testing::WithParamInterface<DamagedLockCase> {};

std::string bytes_that_name_nothing()
{
    std::string bytes;
    for (int at = 0; at < 512; ++at)
        bytes += static_cast<char>((at * 37 + 11) % 256);
    return bytes;
}

TEST_P(DamagedLock, IsTakenOverAndNeverLocksTheUserOut)
{
    const DamagedLockCase& row = GetParam();
    fs::create_directories(lock.parent_path());
    test::write_file(lock, row.content);
    if (row.hour_old)
        fs::last_write_time(lock, fs::file_time_type::clock::now() - 1h);

    const auto copy = start("en_US.UTF-8");
    ASSERT_TRUE(copy->waitForStarted(10000));
    EXPECT_FALSE(copy->waitForFinished(3000)) << copy->readAllStandardError().toStdString();
    // The lock is the running copy's now: it names it.
    const std::string pid = std::to_string(copy->processId());
    EXPECT_TRUE(test::wait_for([&] { return test::read_file(lock).rfind(pid + "\n", 0) == 0; }, 10s))
        << test::read_file(lock);
    // And it refuses a second copy as a lock of its own does.
    const auto second = start("en_US.UTF-8");
    EXPECT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 1);
    end(*copy);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, DamagedLock,
    testing::Values(DamagedLockCase{.name = "Empty", .content = ""},
                    DamagedLockCase{.name = "EmptyAndAnHourOld", .content = "", .hour_old = true},
                    DamagedLockCase{.name = "Zeros", .content = std::string(4096, '\0')},
                    DamagedLockCase{.name = "RandomBytes", .content = bytes_that_name_nothing()},
                    DamagedLockCase{.name = "RandomBytesAnHourOld",
                                    .content = bytes_that_name_nothing(),
                                    .hour_old = true},
                    DamagedLockCase{.name = "CutAfterTheProcessNumber", .content = "4194303"},
                    DamagedLockCase{.name = "AnotherMachine",
                                    .content = "4194303\nzarvo_performance_tool\nsome-other-machine\n"}),
    test::row_name);

// What cannot be taken over: the tool starts all the same (nobody is locked
// out) and says which file is in the way and what to do, in the user's language.
struct BlockedLockCase {
    const char* name;
    bool folder;  // a folder in the lock's place, else a file that may not be changed
    const char* locale;
    const char* text;  // "%1": the lock's path
};

class BlockedLock : public CopiesOfTheTool, public testing::WithParamInterface<BlockedLockCase> {};

TEST_P(BlockedLock, NamesTheFileAndTheToolStartsAllTheSame)
{
    const BlockedLockCase& row = GetParam();
    fs::create_directories(lock.parent_path());
    if (row.folder) {
        fs::create_directory(lock);
    } else {
        test::write_file(lock, "");
        if (!test::make_unremovable(lock))
            GTEST_SKIP() << "this file system cannot make a file unremovable";
    }

    const auto copy = start(row.locale);
    ASSERT_TRUE(copy->waitForStarted(10000));
    const bool ended = copy->waitForFinished(3000);
    if (!row.folder)
        test::undo_unremovable(lock);
    EXPECT_FALSE(ended);
    end(*copy);
    std::string text = row.text;
    text.replace(text.find("%1"), 2, path_to_utf8(lock));
    const std::string said = copy->readAllStandardError().toStdString();
    EXPECT_NE(said.find("zarvo_performance_tool: " + text + "\n"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    InTheWay, BlockedLock,
    testing::Values(
        BlockedLockCase{.name = "Folder",
                        .folder = true,
                        .locale = "en_US.UTF-8",
                        .text = "Cannot take the lock %1 that keeps a second copy of the tool from starting: a "
                                "folder, or a file that may not be changed, is in its place. Remove it (or make "
                                "it writable), then start the tool again. Until then a second copy of the tool "
                                "is not refused."},
        BlockedLockCase{.name = "ImmutableFile",
                        .folder = false,
                        .locale = "en_US.UTF-8",
                        .text = "Cannot take the lock %1 that keeps a second copy of the tool from starting: a "
                                "folder, or a file that may not be changed, is in its place. Remove it (or make "
                                "it writable), then start the tool again. Until then a second copy of the tool "
                                "is not refused."},
        BlockedLockCase{.name = "FolderInChinese",
                        .folder = true,
                        .locale = "zh_CN.UTF-8",
                        .text = "无法获取防止本工具重复启动的锁文件 %1：该位置是一个文件夹，或是一个不允许修改的文件。"
                                "请将其删除（或使其可写），然后重新启动本工具。在此之前，本工具不会阻止第二个副本启动。"}),
    test::row_name);

}  // namespace
}  // namespace zarvo
