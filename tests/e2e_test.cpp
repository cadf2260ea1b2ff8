// The real program, started as a user would (from its own directory, with the
// stand-in adb beside it and a home directory of its own) in a real X window
// under Xvfb. ctest runs this program inside xvfb-run.

#include "support/fake_headset.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <chrono>
#include <thread>

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::string realistic_log(int rows)
{
    std::string text = "timeStamp,fps,cpu_level,gpu_level,eyebuffer_width,eyebuffer_height,refresh_rate,"
                       "invalid_frame,frame_time,system_render_time,cpu_frame_time,foveation_level,single_pass,"
                       "cpu_utilization,gpu_utilization,used_memory,available_memory,cpu_temperature,"
                       "gpu_temperature,sdk_version\n";
    for (int i = 0; i < rows; ++i) {
        const bool drop = i % 37 > 33;
        text += std::to_string(1662357787 + i) + "," + std::to_string(drop ? 54 + i % 5 : 71 + i % 2) + "," +
                std::to_string(2 + i % 3) + "," + std::to_string(3 + i % 2) + ",1440,1584,72," +
                std::to_string(drop ? 3 : 0) + "," + std::to_string(13 + i % 3) + "," + std::to_string(4 + i % 2) +
                "," + std::to_string(8 + i % 4) + ",1,1," + std::to_string(35 + i % 30) + "," +
                std::to_string(52 + i % 25) + "," + std::to_string(2100 + i * 3) + "," +
                std::to_string(3900 - i * 3) + "," + std::to_string(38 + i / 40) + "." + std::to_string(i % 10) +
                "," + std::to_string(40 + i / 50) + ".5,1.2.0\n";
    }
    return text;
}

class Program : public testing::Test {
protected:
    void start()
    {
        // The program looks for adb beside its executable: run a copy from
        // the headset's folder, where the stand-in lies as "adb".
        for (const char* file : {"zarvo_performance_tool", "refresh.png"})
            fs::copy_file(fs::path(ZARVO_BUILD_DIR) / file, headset.dir() / file,
                          fs::copy_options::overwrite_existing);
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(home.path().string()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("LC_ALL", "en_US.UTF-8");
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(QString::fromStdString(headset.dir().string()));
        program.start(QString::fromStdString((headset.dir() / "zarvo_performance_tool").string()), {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    void TearDown() override
    {
        program.kill();
        program.waitForFinished(5000);
    }

    static bool wait_for(const std::function<bool()>& done, int ms)
    {
        for (int waited = 0; waited < ms; waited += 50) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }

    void screenshot(const std::string& name)
    {
        QProcess shot;
        shot.start(QString(ZARVO_BUILD_DIR) + "/screenshot", {QString(ZARVO_BUILD_DIR) + "/" + name.c_str()});
        ASSERT_TRUE(shot.waitForFinished(20000));
        EXPECT_EQ(shot.exitCode(), 0) << shot.readAllStandardError().toStdString();
    }

    test::TempHome home;
    test::FakeHeadset headset{test::ready_headset()};
    QProcess program;
};

TEST_F(Program, ReadyHeadsetLiveWindow)
{
    const auto log = headset.performance_dir() / "1662357787-com.zarvo.demo-performance.csv";
    fs::remove_all(headset.performance_dir());
    fs::create_directories(headset.performance_dir());
    test::write_file(log, realistic_log(200));
    start();

    const auto pulled = home.path() / ".tempcsv" / "Performance" / log.filename();
    ASSERT_TRUE(wait_for([&] { return fs::exists(pulled) && test::read_file(pulled) == test::read_file(log); },
                         15000));
    // Let the chart updater's first re-read (after one second) reach the screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    screenshot("window.png");
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_EQ(home.error_log_text(), "");
}

}  // namespace
}  // namespace zarvo
