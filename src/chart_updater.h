#pragma once
// The chart updater: keeps the charts and the value labels in step with the
// selected app, re-reading its newest log at most once a second.

#include "Data/log_follower.h"
#include "Data/zarvo_data.h"
#include "Session/session_review.h"
#include "worker_thread.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace zarvo {

class ZarvoGraphWindow;

class ChartUpdater {
public:
    // Reads the window's names, view-mode fields and shown app; takes its
    // lock for each re-read; hands every drawing pass to the UI thread.
    explicit ChartUpdater(ZarvoGraphWindow& window);

    void start();
    WorkerThread& thread() { return thread_; }

    // The loop: a pass every 10 ms until the window asks the thread to stop.
    void update_graph();
    // One pass; returns whether it re-read the log. Tests call it on the UI
    // thread.
    bool chart_pass();

    // The samples being shown, oldest first; brought up to date by each
    // re-read.
    std::vector<ZarvoData> csv_datas;
    // When the last re-read began, on steady_seconds().
    double start_update_file_time;

private:
    // The pass itself; a failed re-read is left in `failure` once the screen is settled.
    bool draw_pass(std::exception_ptr& failure);
    // The app's newest log, read into csv_datas under the window's lock:
    // only its new rows when it has grown since the last re-read of it. A
    // failed re-read of the app on screen leaves csv_datas as it was; of
    // another app, empty.
    SamplesUpdate read_samples(const std::string& app);
    // Everything that follows a re-read of `app` happens here: `read` tells
    // what it changed in csv_datas, or nothing when the read failed. A failed
    // or empty re-read of the app on screen keeps the screen; another app
    // with nothing to show gets the empty state, never the previous app's data.
    void take_samples(const std::string& app, std::optional<SamplesUpdate> read);
    // Draws the samples with the marker at `marker` (-1: none) and shows
    // `shown` in the value labels, unless exactly that is on screen already.
    void show_samples(std::int64_t marker, const ZarvoData& shown);
    // Tells the window's marker keeper which log is on screen and its times.
    void follow_markers();
    // Hands the window the notice of a log that cannot be read ("" for none)
    // when it differs from the one it shows.
    void tell_log_problem(const std::string& text);

    ZarvoGraphWindow& window_;
    WorkerThread thread_;
    // The app whose re-read the screen shows; nothing before the first one
    // and while the app list is empty.
    std::optional<std::string> samples_app_;
    // Counts the changes of csv_datas, so that the memo below can tell them apart.
    std::uint64_t samples_generation_ = 0;
    // What a drawing pass put on screen: the samples (by their generation),
    // the window and the marker. An empty list looks the same whatever the rest.
    struct ScreenState {
        bool empty = true;
        std::uint64_t generation = 0;
        double period = 0;
        std::int64_t marker = -1;
        bool operator==(const ScreenState&) const = default;
    };
    std::optional<ScreenState> on_screen_;
    // The Session tab's summary and incidents of csv_datas.
    SessionReviewer reviewer_;
    // The notice of an unreadable log that the window shows; "" for none.
    std::string log_problem_;
    // The name of the log the last re-read read.
    std::string samples_log_;
};

}  // namespace zarvo
