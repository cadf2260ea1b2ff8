#pragma once
// The metrics service of a live simulated headset: while it runs with
// recording switched on, each second adds one row to the running app's log in
// the performance folder. The stand-in lives only for one adb call, so each
// call brings the folder up to the clock before it answers.

#include "headset_simulation.h"

#include <QJsonObject>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace fake_adb {

struct LiveState {
    Simulation simulation;
    std::optional<std::int64_t> clock;       // a frozen clock (seconds since the epoch), for tests
    std::optional<std::int64_t> started;     // the second recording began
    std::optional<std::int64_t> written_to;  // the last second whose row is in the folder
};

// The "live" object of a state, or nothing for a headset without one.
// Throws std::runtime_error for a malformed one.
std::optional<LiveState> read_live(const QJsonObject& state);
void write_live(QJsonObject& state, const LiveState& live);

// The clock's second: the frozen one, else the system clock's.
std::int64_t now(const LiveState& live);

// True while the metrics service runs and the recording switch is on.
bool is_recording(const QJsonObject& state);

// True when bring_up_to_date would change nothing, so that a call can skip
// the state's lock.
bool is_up_to_date(const LiveState& live, bool recording, std::int64_t now);

// Starts the recording at `now` when it has just been switched on, ends it
// when it is off, and writes every row up to `now` that `folder` still lacks:
// appended to the logs when the folder was written before, else the
// recording's logs written whole.
void bring_up_to_date(LiveState& live, bool recording, const std::filesystem::path& folder, std::int64_t now);

}  // namespace fake_adb
