/*
 * Converts the state's "live" object to a LiveState and back, and writes the per-second log rows
 * of a recording headset. read_live parses seed, apps and the three seconds, and write_live stores
 * only started and written_to back. bring_up_to_date moves those two forward and appends rows
 * built by running_app, log_name and log_row. is_up_to_date lets a caller skip the lock when
 * bring_up_to_date would change nothing.
 */
#include "live_writer.h"

#include <QJsonArray>

#include <chrono>
#include <fstream>
#include <map>
#include <stdexcept>

namespace fake_adb {
namespace {

namespace fs = std::filesystem;

constexpr const char* recording_property = "persist.sys.metricstool.recordCSV";

// Absent or null gives nothing and any other non-number throws; the cast cuts fractions toward
// zero, e.g. 12.9 gives 12.
std::optional<std::int64_t> seconds(const QJsonObject& live, const char* key)
{
    const QJsonValue value = live.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble())
        throw std::runtime_error(std::string("\"live\": \"") + key + "\" is not a number");
    return static_cast<std::int64_t>(value.toDouble());
}

void write_rows(const fs::path& file, const std::string& rows, bool whole)
{
    std::error_code code;
    // A log that does not exist gets its header even when appending, so a file removed between
    // calls comes back with a header.
    const bool fresh = whole || !fs::exists(file, code);
    std::ofstream out(file, std::ios::binary | (fresh ? std::ios::trunc : std::ios::app));
    const std::string text = fresh ? log_header() + rows : rows;
    if (!out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush())
        throw std::runtime_error("cannot write the log " + file.string());
}

}  // namespace

std::optional<LiveState> read_live(const QJsonObject& state)
{
    const QJsonValue value = state.value("live");
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject())
        throw std::runtime_error("\"live\" is not an object");
    const QJsonObject live = value.toObject();
    LiveState result;
    if (const auto seed = seconds(live, "seed"))
        result.simulation.seed = static_cast<std::uint64_t>(*seed);
    // A present "apps" replaces the simulation's list; a non-string entry reads as an empty name
    // and throws, and a non-array reads as empty and throws below.
    if (live.contains("apps")) {
        result.simulation.apps.clear();
        for (const auto& app : live.value("apps").toArray()) {
            const std::string name = app.toString().toStdString();
            if (name.empty() || name.find('-') != std::string::npos)
                throw std::runtime_error("\"live\": the app \"" + name + "\" is empty or holds a \"-\"");
            result.simulation.apps.push_back(name);
        }
        if (result.simulation.apps.empty())
            throw std::runtime_error("\"live\": \"apps\" names no app");
    }
    result.clock = seconds(live, "clock");
    result.started = seconds(live, "started");
    result.written_to = seconds(live, "written_to");
    return result;
}

void write_live(QJsonObject& state, const LiveState& live)
{
    // Starting from the existing object keeps seed, apps and clock; an unset second is removed
    // rather than stored as null.
    QJsonObject object = state.value("live").toObject();
    const auto put = [&](const char* key, const std::optional<std::int64_t>& value) {
        if (value)
            object.insert(key, static_cast<double>(*value));
        else
            object.remove(key);
    };
    put("started", live.started);
    put("written_to", live.written_to);
    state.insert("live", object);
}

std::int64_t now(const LiveState& live)
{
    if (live.clock)
        return *live.clock;
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool is_recording(const QJsonObject& state)
{
    // Only the exact string "true" counts as on, e.g. "1" does not.
    return state.value("service_running").toBool() &&
           state.value("properties").toObject().value(recording_property).toString() == "true";
}

bool is_up_to_date(const LiveState& live, bool recording, std::int64_t now)
{
    if (!recording)
        return !live.started && !live.written_to;
    // written_to 100 at now 101 is not up to date: one row is still missing.
    return live.started && live.written_to && *live.written_to >= now;
}

void bring_up_to_date(LiveState& live, bool recording, const fs::path& folder, std::int64_t now)
{
    if (!recording) {
        live.started.reset();
        live.written_to.reset();
        return;
    }
    // A recording seen for the first time starts at now, so this call writes exactly one row.
    if (!live.started)
        live.started = now;
    const bool whole = !live.written_to;
    // Started 100, no written_to, now 104 rewrites seconds 100 to 104 from a fresh header; with
    // written_to 102, only 103 and 104 are appended.
    const std::int64_t from = whole ? *live.started : *live.written_to + 1;
    // A clock at or behind written_to writes nothing and keeps written_to.
    if (from > now)
        return;

    // Grouping rows by log name gives each file one write, in name order.
    std::map<std::string, std::string> rows;
    for (std::int64_t t = from; t <= now; ++t) {
        const auto app = running_app(live.simulation, t);
        rows[log_name(live.simulation, *live.started, app)] += log_row(live.simulation, *live.started, t);
    }
    std::error_code code;
    fs::create_directories(folder, code);
    if (code)
        throw std::runtime_error("cannot create the folder " + folder.string() + ": " + code.message());
    for (const auto& [name, text] : rows)
        write_rows(folder / name, text, whole);
    // Set only after every write succeeds; a throw above escapes update_state's change, so nothing
    // is saved.
    live.written_to = now;
}

}  // namespace fake_adb
