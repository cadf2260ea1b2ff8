#pragma once
// The log store reader: which apps have performance logs in the log store,
// and the samples of an app's newest log.

#include "Data/log_follower.h"
#include "Data/zarvo_data.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvo {

// App name -> bare file names of its logs, sorted byte by byte.
using AppLogs = std::map<std::string, std::vector<std::string>>;

// True for the bare file name of a performance log: it contains "performance".
bool is_performance_log_name(std::string_view file_name);

// The app that a log's file name carries: the second "-"-separated field
// (from the first "-" to the end when there is only one). Nothing when the
// name holds no "-".
std::optional<std::string_view> app_name_of(std::string_view file_name);

// The samples of the performance log `file`, oldest first: the whole file,
// to its end also when it grows meanwhile, parsed strictly. Throws
// LogFormatError for a bad log and the fitting ZarvoError when it cannot be
// opened.
std::vector<ZarvoData> read_log_file(const std::filesystem::path& file);

// Not safe for concurrent use: every call is made under the window's lock.
class CSVReader {
public:
    explicit CSVReader(std::filesystem::path temp_csv_dir);

    // Walks the log store and returns the app list, in order of first
    // appearance, and each app's log names; keeps both as names and
    // name_and_path. A log name without "-" is skipped, and its
    // report handed up (hand_up_report) once.
    std::pair<std::vector<std::string>, AppLogs> get_csv_names();

    // The samples of the app's newest log (its greatest name), oldest first,
    // read where the last discovery first found that name. Empty for an app
    // the last discovery did not list or a log that is gone. Throws
    // LogFormatError for a bad log and the fitting ZarvoError when it cannot
    // be opened.
    std::vector<ZarvoData> read_file(const std::string& app_name);

    // The same samples, read into the caller's list: the chart updater keeps
    // its list and calls this once a second. When the app's newest log is the
    // one read into `samples` last and has only grown since, only its new
    // rows are parsed and appended; the result tells what changed. `samples`
    // must be as the last call left it (or empty); a list of another length
    // is read afresh, and its memory is reused. An empty result as
    // read_file's. A failed read throws read_file's error and leaves
    // `samples` empty (it returns no samples), or as they were when the
    // caller keeps them (LogFollower::read).
    SamplesUpdate read_file(const std::string& app_name, std::vector<ZarvoData>& samples,
                            OnFailure on_failure = OnFailure::empty);

    // The row's cell at `index` when the row has more than `index` cells, else
    // `fallback` unchanged.
    static std::string_view get_data_from_array(std::span<const std::string_view> row, std::size_t index,
                                                std::string_view fallback);

    std::filesystem::path csv_path;
    std::vector<std::string> names;
    AppLogs name_and_path;
    std::filesystem::path csv_dir;

    // The file read_file reads for the app, if there is one.
    std::optional<std::filesystem::path> newest_log(const std::string& app_name) const;

private:
    void walk(const std::filesystem::path& dir);
    void add_file(const std::filesystem::path& file);

    // Bare log name -> the first place the last discovery found it.
    std::map<std::string, std::filesystem::path> found_at_;
    // Log names without "-" that were logged already.
    std::set<std::string> skipped_names_;
    // Follows the log last read into a caller's list.
    LogFollower follower_;
};

}  // namespace zarvo
