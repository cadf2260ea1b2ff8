// zarvo-perf record --app PACKAGE --seconds N -o DIR [-s SERIAL] [--wait S] [--screenshots S]:
// keeps the headset ready as the window does (each pass is the window's check
// sequence and pull, into DIR), waits until the app's newest log grows,
// follows it for N seconds and leaves the logs in DIR/Performance (and, with
// --screenshots, pictures of the screen every S seconds in DIR/Screens). Each
// line on standard input is a marker at the newest sample ("NAME", "start NAME",
// "stop NAME"), kept beside the recorded log as LOG.markers.json.

#include "Cli/Device/console.h"
#include "Cli/Device/device_commands.h"
#include "Cli/History/history_command.h"
#include "Common/adb_commands.h"
#include "Common/adb_manager.h"
#include "Common/app_version.h"
#include "Common/screen_capture.h"
#include "Common/zarvo_helper.h"
#include "Data/csv_reader.h"
#include "Data/marker_file.h"
#include "Data/session_markers.h"
#include "Data/utf8.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

namespace zarvo::cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto pass_period = std::chrono::seconds(1);
constexpr auto plain_progress_period = std::chrono::seconds(10);
// The last pass after a stop signal: what was recorded is pulled, but a
// hung adb may not hold the program for long.
constexpr AdbLimits last_pass_limits{.shell = std::chrono::seconds(5), .transfer = std::chrono::seconds(10)};

struct RecordOptions {
    std::string app;
    int seconds = 0;
    std::string out_dir;
    std::optional<std::string> serial;
    int wait = 30;
    bool to_history = false;
    std::optional<std::string> history;  // its URL; the default history when absent
    std::optional<std::string> build;
    std::optional<int> screenshots;  // seconds between two pictures of the screen
};

// A whole number of seconds from 1 on, told in words rather than as a range of doubles.
const CLI::Validator at_least_one_second(
    [](std::string& text) {
        try {
            std::size_t used = 0;
            if (std::stoll(text, &used) >= 1 && used == text.size())
                return std::string();
        } catch (const std::exception&) {
        }
        return "expected a whole number of seconds, 1 or more (got " + text + ")";
    },
    "1 or more");

double seconds_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The app's newest log in the pulled copy, as the window reads it.
struct LogView {
    std::string name;  // empty: the app has no log
    std::size_t samples = 0;
    std::int64_t fps = 0;  // of the newest sample
};

class Recorder {
public:
    Recorder(const RecordOptions& options, Streams& streams)
        : options_(options), streams_(streams), dir_(path_from_utf8(options.out_dir)), reader_(dir_)
    {
    }

    ~Recorder() { set_notice_handler({}); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    int run()
    {
        prepare();
        pass();
        if (stopped())
            return end_without_recording();
        check_headset();
        const LogView before = view();
        const auto waited_from = Clock::now();
        LogView now = before;
        while (!grew(before, now)) {
            if (stopped())
                return end_without_recording();
            if (seconds_between(waited_from, Clock::now()) > options_.wait) {
                throw UsageError(options_.app + " wrote no performance log row within " +
                                 std::to_string(options_.wait) +
                                 " s: is it running on the headset? (--wait sets the time limit)");
            }
            pause();
            pass();
            if (stopped())
                return end_without_recording();
            check_headset();
            now = view();
        }
        const int status = follow(before, now);
        if (status == exit_passed && options_.to_history)
            add_recorded_log();
        return status;
    }

private:
    void prepare()
    {
        if (options_.serial)
            set_environment("ANDROID_SERIAL", *options_.serial);
        // Notices of the device link are words on standard error here, and
        // decide the outcome below.
        set_notice_handler([this](const std::string& title, const std::string& text) {
            const std::scoped_lock guard(notice_mutex_);
            streams_.err << program_name << ": " << title << ": " << text;
            streams_.err.flush();
        });
        try {
            start_core_services();
        } catch (const std::exception& error) {
            throw UsageError(std::string("cannot start: ") + error.what());
        }
        std::error_code code;
        fs::create_directories(dir_, code);
        if (code)
            throw UsageError("cannot create " + options_.out_dir + ": " + code.message());
        manager_.emplace();
        watch_for_stop_signals();
    }

    // One pass of the window's device poller: the check sequence, then the pull into DIR.
    void pass()
    {
        manager_->get_csv(dir_);
        pulled_at_ = seconds_between(clock_origin_, Clock::now());
    }

    // Pictures of the screen beside the samples, on a worker of their own.
    void start_screens()
    {
        if (!options_.screenshots)
            return;
        screens_.emplace(ScreenRecorder::Hooks{
            .grab = [this] { return manager_->execute_binary_command(adb_commands::capture_screen(manager_->adb)); },
            .connected = [this] { return manager_->isconnected.load(); },
            .folder_for = [this](const std::string&) { return dir_ / "Screens"; },
            .now = [this] { return seconds_between(clock_origin_, Clock::now()); },
            .on_list = {},
        });
        CaptureSettings settings;
        settings.enabled = true;
        settings.interval = std::chrono::seconds(*options_.screenshots);
        screens_->set_settings(settings);
        screens_->start();
    }

    // The samples just read, for the pictures to pair with.
    void show_screens_samples(const LogView& seen)
    {
        if (!screens_ || seen.name.empty() || samples_.empty())
            return;
        SeenSamples samples{seen.name, samples_.size(), {}, pulled_at_};
        for (std::size_t i = samples_.size() - std::min(samples_.size(), seen_stamps_kept); i < samples_.size(); ++i)
            samples.last_stamps.push_back(samples_[i].timeStamp);
        screens_->samples_seen(std::move(samples));
    }

    void check_headset() const
    {
        if (manager_->is_show_not_found_adb && !manager_->isconnected)
            throw UsageError("adb cannot be started: " + manager_->adb + " is missing");
        if (!manager_->isconnected)
            throw UsageError("no Zarvo headset found: attach one by USB (with several devices, pick it with -s SERIAL)");
        if (manager_->is_show_not_found_apk) {
            throw UsageError("the companion app is not installed on the headset and its package file is not beside "
                             "the program: " + path_to_utf8(manager_->apk_path));
        }
    }

    LogView view()
    {
        reader_.get_csv_names();
        LogView seen;
        const auto logs = reader_.name_and_path.find(options_.app);
        if (logs == reader_.name_and_path.end() || logs->second.empty())
            return seen;
        seen.name = logs->second.back();
        try {
            reader_.read_file(options_.app, samples_);
        } catch (const std::exception& error) {
            throw UsageError("cannot read the log " + seen.name + ": " + error.what());
        }
        seen.samples = samples_.size();
        seen.fps = samples_.empty() ? 0 : samples_.back().fps;
        return seen;
    }

    static bool grew(const LogView& before, const LogView& now)
    {
        return !now.name.empty() && (now.name != before.name || now.samples > before.samples);
    }

    // Rows recorded since the start: all of a log that began meanwhile.
    static std::size_t recorded(const LogView& before, const LogView& now)
    {
        return now.name == before.name ? now.samples - std::min(now.samples, before.samples) : now.samples;
    }

    bool stopped() const { return stop_signal() != 0; }

    // The session just recorded, added to the history with the headset's
    // model and serial and the build the headset names for the app.
    void add_recorded_log()
    {
        const HistoryLocation location = history_location(options_.history);
        std::optional<std::string> build = options_.build;
        if (!build)
            build = installed_version();
        HistoryEntry entry = entry_of_log(recorded_log_, build, get_device().device_name.get(),
                                          get_device().device_serial_number.get());
        streams_.err << "added to the history " << shown_location(location) << " as session "
                     << add_to_history(location, entry) << '\n';
    }

    // The app's versionName on the headset; nothing when it does not say.
    // Only a package name reaches the headset's shell.
    std::optional<std::string> installed_version()
    {
        if (!is_package_name(options_.app))
            return std::nullopt;
        try {
            return version_name_of(
                manager_->execute_cmd_command(adb_commands::app_package_info(manager_->adb, options_.app)));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // Standard input, line by line, on a thread of its own that blocks in
    // the read; it is left to itself when the recording ends.
    void listen_for_markers()
    {
        std::thread([lines = lines_] {
            for (std::string line; std::getline(std::cin, line);) {
                const std::scoped_lock guard(lines->mutex);
                lines->waiting.push_back(std::move(line));
            }
        }).detach();
    }

    // The lines that came since the last look, as markers at the newest
    // sample, written beside the log.
    void take_markers(const LogView& now)
    {
        std::vector<std::string> arrived;
        {
            const std::scoped_lock guard(lines_->mutex);
            if (now.name.empty() || samples_.empty() || lines_->waiting.empty())
                return;
            arrived.swap(lines_->waiting);
        }
        for (const std::string& line : arrived) {
            if (auto marker = marker_from_text(line, static_cast<double>(samples_.back().timeStamp)))
                markers_.push_back(std::move(*marker));
        }
        write_markers(now);
    }

    void write_markers(const LogView& now)
    {
        if (markers_.empty() || now.name.empty())
            return;
        const fs::path file = markers_file_beside(dir_ / "Performance" / path_from_utf8(now.name));
        try {
            write_markers_file(file, markers_);
        } catch (const std::exception& error) {
            const std::scoped_lock guard(notice_mutex_);
            streams_.err << program_name << ": cannot keep the markers: " << error.what() << '\n';
        }
    }

    // Sleeps until the next pass, waking at once for a stop signal.
    void pause() const
    {
        const auto until = Clock::now() + pass_period;
        while (!stopped() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    int follow(const LogView& before, LogView now)
    {
        listen_for_markers();
        const auto started = Clock::now();
        auto last_plain = started;
        const bool terminal = streams_.err_is_terminal;
        show_progress(0, before, now, terminal);
        start_screens();
        show_screens_samples(now);
        for (;;) {
            const double elapsed = seconds_between(started, Clock::now());
            if (stopped() || elapsed >= options_.seconds)
                break;
            pause();
            if (stopped())
                break;
            pass();
            // A signal ended the pass's adb: the last pass below follows.
            if (stopped())
                break;
            if (!manager_->isconnected)
                throw UsageError("the headset was lost while recording; the logs pulled before are in " +
                                 options_.out_dir);
            now = view();
            show_screens_samples(now);
            take_markers(now);
            const auto at = Clock::now();
            if (terminal || at - last_plain >= plain_progress_period) {
                show_progress(seconds_between(started, at), before, now, terminal);
                last_plain = at;
            }
        }
        if (screens_)
            screens_->stop();
        // What the headset wrote up to now, pulled once more; after a signal
        // within a short limit, so that a hung adb cannot hold the program.
        bool pulled = true;
        if (stopped()) {
            manager_->set_limits(last_pass_limits);
            pulled = manager_->export_csv(dir_).succeeded;
        } else {
            pass();
        }
        now = view();
        take_markers(now);
        write_markers(now);
        if (terminal)
            streams_.err << '\n';
        if (!pulled) {
            streams_.err << program_name << ": the last pull did not succeed within its limit of "
                         << std::chrono::duration_cast<std::chrono::seconds>(last_pass_limits.transfer).count()
                         << " s; the log is as the pull before left it\n";
        }
        streams_.err << "recorded " << recorded(before, now) << " samples of " << options_.app << " in "
                     << static_cast<long long>(seconds_between(started, Clock::now()) + 0.5) << " s"
                     << (stopped() ? " (stopped by a signal)" : "") << '\n';
        if (screens_)
            streams_.err << "kept " << screens_->kept() << " pictures of the screen in "
                         << path_to_utf8(dir_ / "Screens") << '\n';
        recorded_log_ = path_to_utf8(dir_ / "Performance" / path_from_utf8(now.name));
        streams_.out << recorded_log_ << '\n';
        return stopped() ? 128 + stop_signal() : exit_passed;
    }

    int end_without_recording()
    {
        streams_.err << program_name << ": stopped by a signal before " << options_.app
                     << " wrote a row: nothing recorded\n";
        return 128 + stop_signal();
    }

    void show_progress(double elapsed, const LogView& before, const LogView& now, bool terminal)
    {
        const std::scoped_lock guard(notice_mutex_);
        streams_.err << (terminal ? "\r" : "") << "recording " << options_.app << ": "
                     << static_cast<long long>(elapsed) << " s of " << options_.seconds << ", "
                     << recorded(before, now) << " samples, " << now.fps << " FPS" << (terminal ? "   " : "\n");
        streams_.err.flush();
    }

    const RecordOptions& options_;
    Streams& streams_;
    fs::path dir_;
    std::optional<ADBManager> manager_;
    CSVReader reader_;
    std::vector<ZarvoData> samples_;
    std::mutex notice_mutex_;
    std::string recorded_log_;
    // Lines from standard input not yet taken; shared with the reading thread,
    // which may outlive the recorder.
    struct Lines {
        std::mutex mutex;
        std::vector<std::string> waiting;
    };
    std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
    std::vector<Marker> markers_;
    const Clock::time_point clock_origin_ = Clock::now();
    double pulled_at_ = 0;  // when the last pass's pull ended, seconds from clock_origin_
    std::optional<ScreenRecorder> screens_;  // last: stopped before the manager goes
};

}  // namespace

void add_record_command(CLI::App& app, CommandRun& chosen)
{
    auto options = std::make_shared<RecordOptions>();
    CLI::App* command = app.add_subcommand(
        "record", "Keeps the headset ready, records an app's performance log for a while and pulls the logs.");
    command->add_option("--app", options->app, "the app's package name, as its log names carry it")
        ->required()
        ->type_name("PACKAGE");
    command->add_option("--seconds", options->seconds, "how long to record once the app logs")
        ->required()
        ->type_name("N")
        ->check(at_least_one_second);
    command->add_option("-o,--output", options->out_dir, "the folder the logs are pulled into (as DIR/Performance)")
        ->required()
        ->type_name("DIR");
    command->add_option("-s,--serial", options->serial,
                        "the headset's serial number when several devices are attached (sets ANDROID_SERIAL)")
        ->type_name("SERIAL");
    command->add_option("--wait", options->wait, "seconds to wait for the app's first row")
        ->type_name("S")
        ->capture_default_str()
        ->check(at_least_one_second);
    command
        ->add_option("--history", options->history,
                     "add the recorded session to the history (its URL, default the one history commands use)")
        ->expected(0, 1)
        ->type_name("[URL]");
    command->add_option("--build", options->build,
                        "the build's label in the history (default: the app's versionName on the headset, "
                        "else the log's SDK version)")
        ->type_name("B");
    command->add_option("--screenshots", options->screenshots,
                        "also keep a picture of the headset's screen every S seconds, in DIR/Screens")
        ->type_name("S")
        ->check(at_least_one_second);
    command->footer("Prints the recorded log's path on standard output and the progress on standard error.\n"
                    "Each line on standard input marks the newest sample (NAME, start NAME, stop NAME),\n"
                    "kept beside the log as LOG.markers.json.\n"
                    "Exit status: 0 recorded, 2 no headset, no companion app or no row within --wait;\n"
                    "128 + the signal when Ctrl-C, SIGTERM or SIGHUP (as SIGTERM) stopped it: the running adb\n"
                    "ends at once and what was recorded is pulled within 10 s; a second signal ends it at once.");
    command->callback([options, command, &chosen] {
        // "--history" alone adds to the default history.
        options->to_history = command->count("--history") > 0;
        if (options->history && options->history->empty())
            options->history.reset();
        chosen = [options](Streams& streams) {
            streams.err_is_terminal = error_stream_is_terminal();
            Recorder recorder(*options, streams);
            return recorder.run();
        };
    });
}

}  // namespace zarvo::cli
