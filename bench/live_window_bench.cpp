// The whole program live for a while: the window on a real X display (run it
// under xvfb-run, see live_window.sh), both workers polling the stand-in adb,
// and a 10,000-sample log on the headset that grows by one row a second.
// Reports the program's own CPU time (children excluded) as a share of one
// core, split by thread with how often each was woken (the UI thread, the two
// workers, Qt's own threads; the benchmark's own writer and probe are left
// out, though the UI thread's share holds running the probe's ten events a
// second), its peak resident memory, and how late events posted to the UI
// thread run (the window's responsiveness). It measures twice in one run:
// with the app's markers not read, then read (a marker log of 700 lines, a
// stretch every 30 s), so that the cost of reading them shows beside the
// cost without; the adb children each phase started are counted too.
//
// Usage: live_window_bench [seconds]   (default 60)

#include "Common/platform.h"
#include "Common/zarvo_helper.h"
#include "log_generator.h"
#include "log_rows/log_rows.h"
#include "support/fake_headset.h"
#include "support/recorders.h"
#include "support/temp_home.h"
#include "zarvo_graph_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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

// Names of the benchmark's own threads: their time is not the program's.
constexpr const char* writer_name = "bench-writer";
constexpr const char* probe_name = "bench-probe";

struct ThreadTime {
    std::string name;
    double seconds = 0;  // on a CPU, user and system, since the thread began
    long wakeups = 0;    // times it went to sleep and was woken (voluntary switches)
};

// The number after `field` in a /proc status file, or -1.
long status_number(const std::filesystem::path& file, const std::string& field)
{
    std::ifstream status(file);
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(field.size()));
    return -1;
}

// Every thread of this process by its id, with the time the scheduler has
// counted for it (in nanoseconds, finer than the clock ticks of utime).
std::map<long, ThreadTime> thread_times()
{
    std::map<long, ThreadTime> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        ThreadTime time;
        std::ifstream comm(task.path() / "comm");
        std::getline(comm, time.name);
        double nanoseconds = 0;
        if (std::ifstream(task.path() / "schedstat") >> nanoseconds) {
            time.seconds = nanoseconds / 1e9;
            time.wakeups = status_number(task.path() / "status", "voluntary_ctxt_switches:");
            threads[std::stol(task.path().filename().string())] = time;
        }
    }
    return threads;
}

// What each thread spent between two snapshots, summed by name (Qt's pool
// threads share one), the main thread as "UI thread".
std::map<std::string, ThreadTime> spent_by_name(const std::map<long, ThreadTime>& before,
                                                const std::map<long, ThreadTime>& after, long main_id)
{
    std::map<std::string, ThreadTime> spent;
    for (const auto& [id, time] : after) {
        const auto earlier = before.find(id);
        const ThreadTime start = earlier == before.end() ? ThreadTime{} : earlier->second;
        ThreadTime& sum = spent[id == main_id ? std::string("UI thread") : time.name];
        sum.seconds += time.seconds - start.seconds;
        sum.wakeups += time.wakeups - start.wakeups;
    }
    return spent;
}

long status_kib(const char* field)
{
    return status_number("/proc/self/status", field);
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    zarvo::test::TempHome home;
    zarvo::start_core_services();
    QApplication app(argc, argv);
    zarvo::test::NoticeRecorder notices;
    auto state = zarvo::test::ready_headset();
    // The app marks a stretch every 30 s of the log, as a long test run would.
    for (std::int64_t k = 0; k < 350; ++k) {
        for (const char* kind : {"start", "stop"}) {
            const std::int64_t at = zarvo::log_rows::recording_start + 30 * k + (kind[2] == 'a' ? 0 : 29);
            state.marker_log += "  " + std::to_string(at) + ".500  4100  4117 I ZarvoMarker: " + kind + " scene " +
                                std::to_string(k) + "\n";
        }
    }
    zarvo::test::FakeHeadset headset(state);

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
        zarvo::name_current_thread(writer_name);
        while (!done) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            std::ofstream(log, std::ios::binary | std::ios::app) << zarvo::bench::realistic_row(rows++);
        }
    });

    std::mutex latencies_mutex;
    std::vector<double> latencies_ms;
    std::thread probe([&] {
        zarvo::name_current_thread(probe_name);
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
    window.markers.read_from_app = false;
    QTimer::singleShot(3000, [] { QCoreApplication::exit(0); });
    QApplication::exec();

    const auto measure = [&](const char* phase) {
        {
            const std::scoped_lock guard(latencies_mutex);
            latencies_ms.clear();
        }
        const std::size_t calls_before = headset.calls().size();
        const auto threads_before = thread_times();
        const double cpu_before = cpu_seconds();
        const auto start = Clock::now();
        QTimer::singleShot(seconds * 1000, [] { QCoreApplication::exit(0); });
        QApplication::exec();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = cpu_seconds() - cpu_before;
        const auto spent = spent_by_name(threads_before, thread_times(), static_cast<long>(getpid()));
        const auto calls = headset.calls();
        const auto logcat = static_cast<std::size_t>(std::count_if(
            calls.begin() + static_cast<std::ptrdiff_t>(calls_before), calls.end(),
            [](const zarvo::test::Args& call) { return call.size() > 1 && call[1] == "logcat"; }));
        double benchmark_own = 0;
        for (const char* own : {writer_name, probe_name})
            benchmark_own += spent.count(own) ? spent.at(own).seconds : 0.0;
        std::vector<double> late;
        {
            const std::scoped_lock guard(latencies_mutex);
            late = latencies_ms;
        }
        std::sort(late.begin(), late.end());
        auto at = [&](double q) { return late.empty() ? 0.0 : late[static_cast<size_t>(q * (late.size() - 1))]; };
        std::printf("live window, %s, %d s, log of %zu rows at the end\n", phase, seconds, rows);
        std::printf("  CPU (program only)   %.2f %% of one core\n", 100.0 * (cpu - benchmark_own) / wall);
        for (const auto& [name, time] : spent) {
            if (name != writer_name && name != probe_name)
                std::printf("    %-18s %.3f %%, %.1f wakeups/s\n", name.c_str(), 100.0 * time.seconds / wall,
                            static_cast<double>(time.wakeups) / wall);
        }
        std::printf("  benchmark's own threads %.3f %% (writer, probe; not counted above)\n",
                    100.0 * benchmark_own / wall);
        std::printf("  adb children         %.2f a second, %.2f of them logcat\n",
                    static_cast<double>(calls.size() - calls_before) / wall, static_cast<double>(logcat) / wall);
        std::printf("  peak resident memory %.1f MB (now %.1f MB)\n", status_kib("VmHWM:") / 1024.0,
                    status_kib("VmRSS:") / 1024.0);
        std::printf("  UI event latency     median %.2f ms, p99 %.2f ms, max %.2f ms (%zu events)\n", at(0.5),
                    at(0.99), late.empty() ? 0.0 : late.back(), late.size());
        std::printf("  screen shows         %s\n", window.sdk_version_label->text().toStdString().c_str());
        std::fflush(stdout);
    };
    measure("markers not read");
    window.markers.read_from_app = true;
    measure("markers read");
    const auto review = window.session_tab->review();
    std::printf("  stretches on the Session tab: %zu\n", review ? review->stretches.size() : 0);

    // The same again in this run, with the screen captured at the default
    // interval: against the phase before, the cost of capture.
    window.screens.capture_box->setChecked(true);
    const std::string capturing =
        "markers read, \"Capture screen\" every " +
        std::to_string(window.screens.recorder.settings().interval.count() / 1000) + " s";
    measure(capturing.c_str());
    std::printf("  pictures kept: %zu\n", window.screens.recorder.kept());

    done = true;
    writer.join();
    probe.join();
    std::fflush(stdout);
    std::_Exit(0);  // the workers are not waited for, as in the program
}
