/*
 * Keeps the followed log's markers as an immutable shared vector behind mutex_. A change builds a
 * new vector, bumps generation_ and writes the whole list to the log's kept file, then unlocks
 * before on_change runs. follow_log switches logs and loads their file, read_headset adds the
 * app's markers through adb, and mark and rename handle the user's moments. File problems are
 * logged rather than thrown.
 */
#include "marker_keeper.h"

#include "Common/adb_commands.h"
#include "Common/adb_manager.h"
#include "Common/error_log.h"
#include "Common/paths.h"
#include "Data/errors.h"
#include "Data/marker_file.h"
#include "Data/utf8.h"

#include <exception>

namespace zarvo {

namespace {

constexpr double read_period = 1.0;  // seconds between two reads of the headset's marker log

// Creates the parent folder, then rewrites the whole file. Any failure is logged and swallowed, so
// a marker change in memory never fails because of its file.
void write_kept(const std::filesystem::path& file, const std::vector<Marker>& markers)
{
    try {
        create_directory_one_level(file.parent_path());
        write_markers_file(file, markers);
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
    }
}

std::atomic<bool> read_at_start{true};

}  // namespace

void set_read_markers_at_start(bool on)
{
    read_at_start = on;
}

bool read_markers_at_start()
{
    return read_at_start;
}

std::filesystem::path get_markers_dir()
{
    return get_user_dir() / "Markers";
}

// The file beside the log wins when it exists; an error from exists() counts as absent, so the
// kept copy is read instead. Problems gathered in `errors` are logged one per line, even after a
// throw.
std::vector<Marker> markers_for_log_file(const std::filesystem::path& log)
{
    std::vector<std::string> errors;
    std::vector<Marker> markers;
    try {
        std::error_code code;
        const auto beside = markers_file_beside(log);
        markers = read_markers_file(std::filesystem::exists(beside, code) ? beside
                                                                          : markers_file_in(get_markers_dir(), log),
                                    errors);
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
    }
    for (const std::string& error : errors)
        set_log_text("markers of " + path_to_utf8(log) + ": " + error);
    return markers;
}

// Lists every .csv under `folder` first, then copies. A log without a kept file is skipped, an
// existing file beside a log is overwritten, and a failed copy is logged and not counted. Without
// the kept folder nothing is copied.
std::size_t copy_markers_beside_logs(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::size_t copied = 0;
    try {
        const fs::path kept = get_markers_dir();
        std::error_code code;
        if (!fs::is_directory(kept, code))
            return 0;
        std::vector<fs::path> logs;
        for (const auto& entry : fs::recursive_directory_iterator(folder, code)) {
            if (entry.is_regular_file(code) && entry.path().extension() == ".csv")
                logs.push_back(entry.path());
        }
        for (const fs::path& log : logs) {
            const fs::path source = markers_file_in(kept, log);
            if (!fs::is_regular_file(source, code))
                continue;
            fs::copy_file(source, markers_file_beside(log), fs::copy_options::overwrite_existing, code);
            if (code)
                set_log_text("cannot copy the markers " + path_to_utf8(source) + " beside " + path_to_utf8(log) +
                             ": " + code.message());
            else
                ++copied;
        }
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
    }
    return copied;
}

// The sample times are updated on every call, but only a changed name reloads. The new log's file
// replaces the markers (none for ""), and on_change runs after unlocking so the handler may call
// back in.
void MarkerKeeper::follow_log(const std::string& log_name, std::optional<double> first, std::optional<double> newest)
{
    std::unique_lock guard(mutex_);
    first_ = first;
    newest_ = newest;
    if (log_name == log_name_)
        return;
    log_name_ = log_name;
    std::vector<Marker> loaded;
    if (!log_name.empty()) {
        std::vector<std::string> errors;
        try {
            loaded = read_markers_file(markers_file_in(get_markers_dir(), path_from_utf8(log_name)), errors);
        } catch (...) {
            set_log_text(error_report(std::current_exception()));
        }
        for (const std::string& error : errors)
            set_log_text("markers of " + log_name + ": " + error);
    }
    markers_ = std::make_shared<const std::vector<Marker>>(std::move(loaded));
    ++generation_;
    guard.unlock();
    if (on_change)
        on_change();
}

bool MarkerKeeper::read_headset(ADBManager& adb, double now)
{
    double session_start = 0;
    {
        const std::scoped_lock guard(mutex_);
        // last_read_ starts at -1e300, so the first eligible call reads at once; another within
        // 1.0 s returns false. It is set before the child runs, so a failing read also waits a
        // second.
        if (!read_from_app || !adb.isconnected || log_name_.empty() || !first_ || now - last_read_ < read_period)
            return false;
        last_read_ = now;
        session_start = *first_;
    }
    std::string dump;
    try {
        // Runs without the lock, so snapshot, mark and follow_log never wait on adb. A failure
        // still returns true, since the child ran; failures_ keeps a repeating failure from
        // filling the log.
        dump = adb.execute_cmd_command(adb_commands::read_markers(adb.adb));
        failures_.clear("marker log");
    } catch (...) {
        failures_.report(std::current_exception(), "marker log");
        return true;
    }
    std::unique_lock guard(mutex_);
    // reader_ is only touched under the lock; it gets the first sample time read before the child
    // ran.
    auto taken = reader_.take(dump, session_start);
    for (const std::string& error : taken.errors)
        set_log_text("marker log: " + error);
    if (!taken.markers.empty())
        add(std::move(taken.markers), guard);
    return true;
}

std::optional<Marker> MarkerKeeper::mark()
{
    std::unique_lock guard(mutex_);
    if (!newest_ || log_name_.empty())
        return std::nullopt;
    // The name comes from the current list through next_mark_name; the time is the newest
    // sample's.
    Marker marker{next_mark_name(*markers_), MarkerKind::moment, *newest_};
    add({marker}, guard);
    return marker;
}

bool MarkerKeeper::rename(std::size_t index, const std::string& name)
{
    std::unique_lock guard(mutex_);
    // Only moments can be renamed, and never to an empty name. The list is copied, so snapshots
    // already taken keep the old name.
    if (index >= markers_->size() || (*markers_)[index].kind != MarkerKind::moment || name.empty())
        return false;
    auto changed = std::make_shared<std::vector<Marker>>(*markers_);
    (*changed)[index].name = name;
    markers_ = std::move(changed);
    ++generation_;
    const auto file = markers_file_in(get_markers_dir(), path_from_utf8(log_name_));
    write_kept(file, *markers_);
    guard.unlock();
    if (on_change)
        on_change();
    return true;
}

// `guard` must hold mutex_ on entry. It returns unlocked, after the file is written, so on_change
// runs without the lock.
void MarkerKeeper::add(std::vector<Marker> markers, std::unique_lock<std::mutex>& guard)
{
    auto changed = std::make_shared<std::vector<Marker>>(*markers_);
    changed->insert(changed->end(), markers.begin(), markers.end());
    markers_ = std::move(changed);
    ++generation_;
    write_kept(markers_file_in(get_markers_dir(), path_from_utf8(log_name_)), *markers_);
    guard.unlock();
    if (on_change)
        on_change();
}

// Copies the shared pointer only; a reader keeps its vector alive while a change replaces it, and
// generation tells old from new.
MarkerKeeper::Snapshot MarkerKeeper::snapshot() const
{
    const std::scoped_lock guard(mutex_);
    return {log_name_, generation_, markers_};
}

std::filesystem::path MarkerKeeper::file() const
{
    const std::scoped_lock guard(mutex_);
    return log_name_.empty() ? std::filesystem::path() : markers_file_in(get_markers_dir(), path_from_utf8(log_name_));
}

}  // namespace zarvo
