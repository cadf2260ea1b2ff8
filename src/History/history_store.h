#pragma once
// The history of sessions, in a SQLite file or on a PostgreSQL server, behind
// one class. Every statement binds its values, the schema carries its version
// and is brought up to date when the history opens, and each session is added
// in one transaction, so a process killed halfway leaves nothing of it.
// A store belongs to the thread that opened it.

#include "Data/errors.h"
#include "Data/history_entry.h"
#include "Data/history_url.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarvo {

// The history cannot be opened, read or written: the message names it and why.
class HistoryError : public ZarvoError {
public:
    using ZarvoError::ZarvoError;
    const char* kind() const noexcept override { return "HistoryError"; }
};

inline constexpr int history_schema_version = 2;

// One session's value of a key, for a trend across builds.
struct TrendPoint {
    std::int64_t id = 0;
    std::string build;
    std::string device;
    double start = 0;
    std::optional<double> value;
};

class HistoryStore {
public:
    // Opens the history and brings its schema to history_schema_version; a
    // SQLite file and its folder are made when missing. Throws HistoryError.
    explicit HistoryStore(const HistoryLocation& location);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Adds a session whole and returns its id. `before_commit` runs inside the
    // transaction, after every row is written (tests end the process there).
    std::int64_t add(const HistoryEntry& entry, const std::function<void()>& before_commit = {});
    // Adds several sessions in one transaction: all of them or none.
    std::vector<std::int64_t> add(std::span<const HistoryEntry> entries, const std::function<void()>& before_commit = {});
    // Adds the sessions, each in place of one of the same app and start
    // added before (an export of the same log again), in one transaction.
    std::vector<std::int64_t> replace(std::span<const HistoryEntry> entries);

    // The sessions the filter takes, oldest first (by start, then id), each
    // with its summary, incidents and stretches.
    std::vector<HistoryEntry> list(const HistoryFilter& filter);
    std::optional<HistoryEntry> show(std::int64_t id);

    // One point per session the filter takes, oldest first; `stretch` empty
    // for the whole session. A session without the key has no value.
    std::vector<TrendPoint> trend(const std::string& key, const HistoryFilter& filter, const std::string& stretch = {});

    // The newest `count` sessions the filter takes that started before
    // `before` (when given), oldest first.
    std::vector<HistoryEntry> newest(const HistoryFilter& filter, int count, std::optional<double> before = {});

    // The apps in the history, and the headset models an app ran on, each in byte order.
    std::vector<std::string> apps();
    std::vector<std::string> devices(const std::string& app);

    int schema_version();
    const HistoryLocation& location() const { return location_; }

    // Brings a new history only to `version` (tests of the migration).
    static void create_at_version(const HistoryLocation& location, int version);

private:
    std::vector<std::int64_t> write(std::span<const HistoryEntry> entries, bool replacing,
                                    const std::function<void()>& before_commit);
    struct Connection;
    HistoryLocation location_;
    std::string connection_name_;
};

}  // namespace zarvo
