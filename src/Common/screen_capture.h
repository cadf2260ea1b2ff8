#pragma once
// Pictures of the headset's screen taken every few seconds while it is
// connected, each paired with the sample that was newest when it was taken,
// scaled down and kept in a folder with its "captures.json". The capture runs
// on a worker of its own, apart from the check sequence: it waits for no lock
// of its owner, and the poller never waits for it.

#include "Common/failure_filter.h"
#include "Data/screen_captures.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zarvo {

inline constexpr int default_capture_seconds = 5;
// About this wide once scaled down.
inline constexpr int capture_width = 480;

// The newest samples of the log being followed, as the owner last read them.
struct SeenSamples {
    std::string log;  // the log file's name
    std::size_t count = 0;
    // The time stamps of the last samples, oldest first (at most a few).
    std::vector<std::int64_t> last_stamps;
    // When the pull that brought them ended, on the owner's steady clock (seconds).
    double pulled_at = 0;
};
inline constexpr std::size_t seen_stamps_kept = 16;

// The sample newest when a picture was taken at `taken_at` (the same clock),
// judged from samples pulled later: the metrics service writes one row a
// second, so the seconds between the picture and the end of that pull,
// rounded, are the rows to go back. Nothing when there are no samples.
std::optional<ScreenCapture> pair_with_sample(const SeenSamples& seen, double taken_at);

// A PNG from the headset, checked and scaled to about capture_width pixels
// wide as JPEG; `left_eye` keeps only the left half. Throws ValueError for
// bytes that are no picture and for a black one (protected content).
std::string shrink_picture(const std::string& png, bool left_eye = false);

struct CaptureSettings {
    bool enabled = false;
    std::chrono::milliseconds interval = std::chrono::seconds(default_capture_seconds);
    bool left_eye = false;
};

class ScreenRecorder {
public:
    struct Hooks {
        // One PNG from the headset; throws when the capture fails.
        std::function<std::string()> grab;
        // Whether the headset is connected now.
        std::function<bool()> connected;
        // The folder of a log's pictures.
        std::function<std::filesystem::path(const std::string& log)> folder_for;
        // The steady clock the samples' pull times are on (seconds).
        std::function<double()> now;
        // After a picture is kept, and when the followed log changes: the
        // folder and its list (from the worker).
        std::function<void(const std::filesystem::path&, const CaptureList&)> on_list;
    };

    explicit ScreenRecorder(Hooks hooks);
    // Stops the worker and waits for it (a capture under way is waited for).
    ~ScreenRecorder();
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    void start();
    void stop();
    void set_settings(const CaptureSettings& settings);
    CaptureSettings settings() const;
    // The owner has read its samples again; cheap, never blocks for long.
    void samples_seen(SeenSamples seen);
    // Pictures kept since the start.
    std::size_t kept() const;

private:
    void loop();
    // One picture: taken, paired, kept. Failures are noted once per run.
    void capture(const CaptureSettings& settings);
    void keep(const std::string& jpeg, const ScreenCapture& paired, const std::string& log);
    std::optional<SeenSamples> seen_after(double taken_at, std::unique_lock<std::mutex>& held);
    void show_list_of(const std::string& log);

    Hooks hooks_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool settings_changed_ = false;
    bool pairing_ = false;  // a picture waits for samples pulled after it
    CaptureSettings settings_;
    std::optional<SeenSamples> seen_;
    std::string listed_log_;  // the log whose list was handed on last
    std::size_t kept_ = 0;
    // Only the worker touches these.
    FailureFilter failures_;
    std::optional<std::string> folder_log_;
    std::filesystem::path folder_;
    CaptureList list_;
    std::thread thread_;
};

}  // namespace zarvo
