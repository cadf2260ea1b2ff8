// The whole program live for a while: the window on a real X display (run it
// under xvfb-run, see live_window.sh), both workers polling the stand-in adb,
// and a 10,000-sample log on the headset that grows by one row a second.
// Reports the program's own CPU time (children excluded) as a share of one
// core, its peak resident memory, and how late events posted to the UI
// thread run (the window's responsiveness).
//
// Usage: live_window_bench [seconds]   (default 60)

#include "Common/zarvo_helper.h"
#include "log_generator.h"
#include "support/fake_headset.h"
#include "support/recorders.h"
#include "support/temp_home.h"
#include "zarvo_graph_window.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);  // this process only, not its adb children
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long status_kib(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    zarvo::test::TempHome home;
    zarvo::start_core_services();
    QApplication app(argc, argv);
    zarvo::test::NoticeRecorder notices;
    zarvo::test::FakeHeadset headset(zarvo::test::ready_headset());

    const auto log = headset.performance_dir() / "1662357787-com.zarvo.demo-performance.csv";
    std::filesystem::remove_all(headset.performance_dir());
    std::filesystem::create_directories(headset.performance_dir());
    std::size_t rows = 10000;
    zarvo::bench::write_realistic_log(log, rows);

    zarvo::WindowOptions options;
    options.run_event_loop = false;
    options.adb_location = {{headset.adb(), headset.apk_path()}};
    zarvo::ZarvoGraphWindow window(options);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            std::ofstream(log, std::ios::binary | std::ios::app) << zarvo::bench::realistic_row(rows++);
        }
    });

    std::mutex latencies_mutex;
    std::vector<double> latencies_ms;
    std::thread probe([&] {
        while (!done) {
            const auto posted = Clock::now();
            QMetaObject::invokeMethod(&app, [posted, &latencies_mutex, &latencies_ms] {
                const double late = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
                const std::scoped_lock guard(latencies_mutex);
                latencies_ms.push_back(late);
            }, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    // Warm up (first pull, first re-read), then measure.
    QTimer::singleShot(3000, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    {
        const std::scoped_lock guard(latencies_mutex);
        latencies_ms.clear();
    }
    const double cpu_before = cpu_seconds();
    const auto start = Clock::now();
    QTimer::singleShot(seconds * 1000, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpu_seconds() - cpu_before;

    done = true;
    writer.join();
    probe.join();
    std::vector<double> late;
    {
        const std::scoped_lock guard(latencies_mutex);
        late = latencies_ms;
    }
    std::sort(late.begin(), late.end());
    auto at = [&](double q) { return late.empty() ? 0.0 : late[static_cast<size_t>(q * (late.size() - 1))]; };
    std::printf("live window, %d s, log of %zu rows at the end\n", seconds, rows);
    std::printf("  CPU (program only)   %.2f %% of one core\n", 100.0 * cpu / wall);
    std::printf("  peak resident memory %.1f MB (now %.1f MB)\n", status_kib("VmHWM:") / 1024.0,
                status_kib("VmRSS:") / 1024.0);
    std::printf("  UI event latency     median %.2f ms, p99 %.2f ms, max %.2f ms (%zu events)\n", at(0.5),
                at(0.99), late.empty() ? 0.0 : late.back(), late.size());
    std::printf("  screen shows         %s\n", window.sdk_version_label->text().toStdString().c_str());
    std::fflush(stdout);
    std::_Exit(0);  // the workers are not waited for, as in the program
}
