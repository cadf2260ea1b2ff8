#pragma once
// The markers of the log on screen: the app's, read from the headset's log at
// most once a second by the device poller while the headset is connected,
// and the user's, put at the newest sample by the Mark button. Each log's
// markers live in "<user data>/Markers/<log file name>.markers.json", so they
// outlive the log store. Guarded by a lock of its own, never the window's.

#include "Common/failure_filter.h"
#include "Data/session_markers.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zarvo {

class ADBManager;

// Whether "Read markers from the app" is on at start: the program's
// --no-markers switches it off.
void set_read_markers_at_start(bool on);
bool read_markers_at_start();

// <home>/ZarvoPerformanceData/Markers; creates nothing.
std::filesystem::path get_markers_dir();

// The markers of a log file, e.g. a reference: the file beside it, else the
// one the window keeps for a log of that name. Problems go to the error log.
std::vector<Marker> markers_for_log_file(const std::filesystem::path& log);

// Copies the kept markers of every log under `folder` beside it, as an
// export does; failures go to the error log. The number of files copied.
std::size_t copy_markers_beside_logs(const std::filesystem::path& folder);

class MarkerKeeper {
public:
    // The markers of one log, shared whole; replaced, never changed.
    struct Snapshot {
        std::string log_name;  // "" before any log is followed
        std::uint64_t generation = 0;
        std::shared_ptr<const std::vector<Marker>> markers = std::make_shared<const std::vector<Marker>>();
    };

    // "Read markers from the app": on at start.
    std::atomic<bool> read_from_app{true};

    // From the chart updater after each re-read: the log on screen, its first
    // and newest sample's time. A new log loads its markers file.
    void follow_log(const std::string& log_name, std::optional<double> first, std::optional<double> newest);

    // From the device poller after each pass: reads the headset's marker log
    // when it is switched on, the headset is connected, a log is followed and
    // a second has passed since the last read. The child runs under no lock.
    // True when it ran the child.
    bool read_headset(ADBManager& adb, double now);

    // The Mark button: a moment "Mark N" at the newest sample. Nothing
    // without a sample.
    std::optional<Marker> mark();

    // A moment renamed (the Session tab); false when there is no such moment.
    bool rename(std::size_t index, const std::string& name);

    Snapshot snapshot() const;

    // Where the followed log's markers are kept; empty before a log is followed.
    std::filesystem::path file() const;

    // Told after every change, on the thread that made it.
    std::function<void()> on_change;

private:
    void add(std::vector<Marker> markers, std::unique_lock<std::mutex>& guard);

    mutable std::mutex mutex_;
    std::string log_name_;
    std::optional<double> first_;
    std::optional<double> newest_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<const std::vector<Marker>> markers_ = std::make_shared<const std::vector<Marker>>();
    MarkerLogReader reader_;
    double last_read_ = -1e300;
    // A read that fails each second (a headset whose log adb cannot dump) is logged once.
    FailureFilter failures_;
};

}  // namespace zarvo
