/*
 * Registers the history subcommands (add, list, show, trend) with CLI11 and hands the baseline and
 * trend sources to the offline commands. Each add_*_command keeps its parsed options in a shared
 * Options object. When CLI11 picks that subcommand, it stores a runner in `chosen` that later
 * opens the store, turns each HistoryError into a UsageError and writes text or JSON to
 * streams.out. The --history URL lives in one shared optional that the parent command fills and
 * each runner reads, so it is parsed before any runner executes. history_baseline and
 * history_trend reach the same store outside the CLI, through the function pointers set in
 * add_history_command.
 */
#include "Cli/History/history_command.h"

#include "Cli/baseline_source.h"
#include "Cli/number_text.h"
#include "Cli/session_input.h"
#include "Cli/text_columns.h"
#include "Data/csv_reader.h"
#include "Data/history_baseline.h"
#include "Data/summary_keys.h"
#include "Data/utf8.h"
#include "History/history_location.h"
#include "History/history_store.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <filesystem>
#include <memory>
#include <ostream>

namespace zarvo::cli {

namespace {

// Writes every key of summary_keys in that list's order, so each JSON summary has the same fields
// in the same order; a key the values lack becomes null rather than being left out.
nlohmann::ordered_json summary_object(const KeyValues& values)
{
    nlohmann::ordered_json summary = nlohmann::ordered_json::object();
    for (const SummaryKey& key : summary_keys) {
        const auto found = values.find(std::string(key.key));
        summary[std::string(key.key)] =
            found == values.end() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(found->second);
    }
    return summary;
}

// The store is built on the heap so the caller can hold it; a HistoryError while opening it
// becomes a UsageError, so the CLI reports it as bad input.
std::unique_ptr<HistoryStore> open_store(const HistoryLocation& location)
{
    try {
        return std::make_unique<HistoryStore>(location);
    } catch (const HistoryError& error) {
        throw UsageError(error.what());
    }
}

HistoryFilter filter_of(const std::optional<std::string>& app, const std::optional<std::string>& device)
{
    return HistoryFilter{app, device};
}

// Empty text prints as "-" so an unset build, device, serial or log still fills its column in the
// aligned text.
std::string shown_or_dash(const std::string& text) { return text.empty() ? "-" : text; }

// Looks the name up in summary_keys; an unknown name throws a UsageError that lists every key,
// space-separated, so the user can pick one.
const SummaryKey& summary_key_named(const std::string& key)
{
    for (const SummaryKey& entry : summary_keys)
        if (entry.key == key)
            return entry;
    std::string known;
    for (const SummaryKey& entry : summary_keys)
        known += (known.empty() ? "" : " ") + std::string(entry.key);
    throw UsageError("unknown key '" + key + "'; the keys are: " + known);
}

// Options sit in a shared_ptr because CLI11 writes into them at parse time and the runner reads
// them after this function has returned.
void add_add_command(CLI::App& history, CommandRun& chosen, const std::shared_ptr<std::optional<std::string>>& url)
{
    struct Options {
        std::string log;
        std::optional<std::string> build, device, serial, report, screens;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = history.add_subcommand("add", "Adds a performance log to the history; prints its id.");
    command->add_option("LOG", options->log, "the performance log (a .csv file)")->required();
    command->add_option("--build", options->build, "the build's label (default: the log's SDK version)")->type_name("B");
    command->add_option("--device", options->device, "the headset's model")->type_name("MODEL");
    command->add_option("--serial", options->serial, "the headset's serial number")->type_name("S");
    command->add_option("--report", options->report, "where the session's report is")->type_name("FILE");
    command->add_option("--screens", options->screens, "where the session's pictures are")->type_name("DIR");
    // The callback runs only when "add" is the parsed subcommand; it stores the work in chosen
    // rather than doing it, so the history location is resolved when the command runs, after
    // --history has been read.
    command->callback([options, url, &chosen] {
        chosen = [options, url](Streams& streams) {
            const HistoryLocation location = history_location(*url);
            HistoryEntry entry = entry_of_log(options->log, options->build, options->device, options->serial);
            // Report and pictures paths are kept as empty strings when not given; show writes them
            // as they are in its JSON.
            entry.report_path = options->report.value_or("");
            entry.screens_path = options->screens.value_or("");
            // Prints only the new id, so a script can capture it; a failure to add throws with the
            // hint add_to_history builds.
            streams.out << add_to_history(location, entry) << '\n';
            return exit_passed;
        };
    });
}

void add_list_command(CLI::App& history, CommandRun& chosen, const std::shared_ptr<std::optional<std::string>>& url)
{
    struct Options {
        std::optional<std::string> app, device;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = history.add_subcommand("list", "Lists the sessions in the history, oldest first.");
    command->add_option("--app", options->app, "only this app's sessions")->type_name("A");
    command->add_option("--device", options->device, "only sessions on this headset model")->type_name("MODEL");
    command->add_flag("--json", options->json, "write JSON instead of aligned text");
    command->callback([options, url, &chosen] {
        chosen = [options, url](Streams& streams) {
            auto store = open_store(history_location(*url));
            std::vector<HistoryEntry> entries;
            try {
                entries = store->list(filter_of(options->app, options->device));
            } catch (const HistoryError& error) {
                throw UsageError(error.what());
            }
            // JSON carries every field history_entry_json gives, with null for missing summary
            // keys, while the text table below shows just two summary keys.
            if (options->json) {
                nlohmann::ordered_json list = nlohmann::ordered_json::array();
                for (const HistoryEntry& entry : entries)
                    list.push_back(history_entry_json(entry));
                // Dumped with a two-space indent and the replace error handler, so invalid UTF-8
                // in a stored name becomes a replacement character instead of throwing during
                // output.
                streams.out << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
                return exit_passed;
            }
            // Column widths 8, 28, 16, 16, 9 and 14 are shared by the header and each row;
            // frame_time_p99 comes last and is unpadded.
            streams.out << padded("id", 8) << padded("app", 28) << padded("build", 16) << padded("device", 16)
                        << padded("samples", 9) << padded("fps_1pct_low", 14) << "frame_time_p99\n";
            for (const HistoryEntry& entry : entries) {
                // A key missing from this session's summary prints as "-".
                const auto value = [&](const char* key) {
                    const auto found = entry.summary.find(key);
                    return found == entry.summary.end() ? std::string("-") : number_text(found->second);
                };
                streams.out << padded(std::to_string(entry.id), 8) << padded(markup_text(entry.app), 28)
                            << padded(markup_text(shown_or_dash(entry.build)), 16)
                            << padded(markup_text(shown_or_dash(entry.device)), 16)
                            << padded(std::to_string(entry.samples), 9) << padded(value("fps_1pct_low"), 14)
                            << value("frame_time_p99") << '\n';
            }
            return exit_passed;
        };
    });
}

void add_show_command(CLI::App& history, CommandRun& chosen, const std::shared_ptr<std::optional<std::string>>& url)
{
    struct Options {
        std::int64_t id = 0;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = history.add_subcommand("show", "Shows one session of the history.");
    // ID is the integer that add prints and list shows in its id column.
    command->add_option("ID", options->id, "the session's id, as add and list give it")->required();
    command->add_flag("--json", options->json, "write JSON instead of aligned text");
    command->callback([options, url, &chosen] {
        chosen = [options, url](Streams& streams) {
            auto store = open_store(history_location(*url));
            std::optional<HistoryEntry> entry;
            try {
                entry = store->show(options->id);
            } catch (const HistoryError& error) {
                throw UsageError(error.what());
            }
            // An id the store does not hold is a usage error rather than an empty result.
            if (!entry)
                throw UsageError("the history has no session " + std::to_string(options->id));
            if (options->json) {
                // Beyond the list fields, the JSON adds the duration, the incident counts, the
                // stretch summaries (each with every summary key) and the log, report and screens
                // paths.
                nlohmann::ordered_json json = history_entry_json(*entry);
                json["duration_s"] = entry->duration;
                nlohmann::ordered_json incidents = nlohmann::ordered_json::array();
                for (const IncidentCount& count : entry->incidents)
                    incidents.push_back({{"kind", count.kind}, {"cause", count.cause}, {"count", count.count}});
                json["incidents"] = incidents;
                nlohmann::ordered_json stretches = nlohmann::ordered_json::object();
                for (const auto& [name, values] : entry->stretches)
                    stretches[name] = summary_object(values);
                json["stretches"] = stretches;
                json["log"] = entry->log_path;
                json["report"] = entry->report_path;
                json["screens"] = entry->screens_path;
                streams.out << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
                return exit_passed;
            }
            streams.out << "session " << entry->id << "\napp: " << markup_text(entry->app)
                        << "\nbuild: " << markup_text(shown_or_dash(entry->build))
                        << "\ndevice: " << markup_text(shown_or_dash(entry->device))
                        << "\nserial: " << markup_text(shown_or_dash(entry->serial))
                        << "\nstart: " << number_text(entry->start) << "\nsamples: " << entry->samples
                        << "\nlog: " << markup_text(shown_or_dash(entry->log_path)) << "\n\n";
            // The text form shows each summary key in summary_keys order, padded to 22 columns,
            // with its value or "-" when it is missing.
            for (const SummaryKey& key : summary_keys) {
                const auto found = entry->summary.find(std::string(key.key));
                streams.out << padded(std::string(key.key), 22)
                            << (found == entry->summary.end() ? std::string("-") : number_text(found->second)) << '\n';
            }
            // A blank line separates the incident lines, but only when there are some.
            if (!entry->incidents.empty())
                streams.out << '\n';
            for (const IncidentCount& count : entry->incidents)
                streams.out << "incidents " << count.kind << (count.cause.empty() ? "" : " " + count.cause) << ": "
                            << count.count << '\n';
            return exit_passed;
        };
    });
}

void add_trend_command(CLI::App& history, CommandRun& chosen, const std::shared_ptr<std::optional<std::string>>& url)
{
    struct Options {
        std::string key;
        std::string app;
        std::optional<std::string> device, stretch;
        // The number of earlier sessions each value is judged against; the option bounds it to
        // 1..1000.
        int sessions = default_baseline_sessions;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = history.add_subcommand(
        "trend", "One key across the app's sessions, oldest first; a session worse than the median of the ones "
                 "before it by more than their spread is a regression.");
    command->add_option("KEY", options->key, "a summary key, as summary and check name them")->required();
    command->add_option("--app", options->app, "the app")->required()->type_name("A");
    command->add_option("--device", options->device, "only sessions on this headset model")->type_name("MODEL");
    command->add_option("--stretch", options->stretch, "the key's value in this stretch of each session")
        ->type_name("NAME");
    command->add_option("--baseline", options->sessions, "how many sessions before each one it is judged against")
        ->check(CLI::Range(1, 1000))
        ->type_name("N");
    command->add_flag("--json", options->json, "write JSON instead of aligned text");
    command->callback([options, url, &chosen] {
        chosen = [options, url](Streams& streams) {
            // The key is checked against summary_keys before the store is opened, so a typo fails
            // without reaching the history.
            const SummaryKey& key = summary_key_named(options->key);
            auto store = open_store(history_location(*url));
            std::vector<TrendPoint> points;
            try {
                // An absent --stretch passes an empty stretch name to trend, while the JSON output
                // below writes it as null.
                points = store->trend(options->key, filter_of(options->app, options->device),
                                      options->stretch.value_or(""));
            } catch (const HistoryError& error) {
                throw UsageError(error.what());
            }
            std::vector<std::optional<double>> values;
            for (const TrendPoint& point : points)
                values.push_back(point.value);
            // key_regressions flags values against the sessions before them, as the --baseline
            // help describes; a point without a value is passed on as an empty optional.
            const std::vector<bool> flags = key_regressions(key.key, values, options->sessions);
            if (options->json) {
                nlohmann::ordered_json list = nlohmann::ordered_json::array();
                // flags is a std::vector<bool>, whose element access returns a proxy, so the
                // static_cast turns it into the plain bool the JSON constructor takes.
                for (std::size_t i = 0; i < points.size(); ++i)
                    list.push_back({{"id", points[i].id},
                                    {"build", points[i].build},
                                    {"device", points[i].device},
                                    {"start", points[i].start},
                                    {"value", points[i].value ? nlohmann::ordered_json(*points[i].value)
                                                              : nlohmann::ordered_json(nullptr)},
                                    {"regression", static_cast<bool>(flags[i])}});
                // The request is echoed back; device and stretch are null when not given.
                nlohmann::ordered_json trend = {{"key", options->key}, {"app", options->app}};
                trend["device"] = options->device ? nlohmann::ordered_json(*options->device) : nlohmann::ordered_json(nullptr);
                trend["stretch"] = options->stretch ? nlohmann::ordered_json(*options->stretch) : nlohmann::ordered_json(nullptr);
                trend["sessions"] = list;
                streams.out << trend.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
                return exit_passed;
            }
            streams.out << padded("id", 8) << padded("build", 16) << padded("device", 16) << options->key << '\n';
            for (std::size_t i = 0; i < points.size(); ++i)
                streams.out << padded(std::to_string(points[i].id), 8)
                            << padded(markup_text(shown_or_dash(points[i].build)), 16)
                            << padded(markup_text(shown_or_dash(points[i].device)), 16)
                            << (points[i].value ? number_text(*points[i].value) : std::string("-"))
                            << (flags[i] ? "  regression" : "") << '\n';
            return exit_passed;
        };
    });
}

// Serves check --baseline. It takes up to request.sessions of the newest sessions of the app, and
// of the device if given, that started before request.before. It returns the per-key median of
// their summaries or, with a stretch, of that stretch's summaries.
BaselineSummary history_baseline(const BaselineRequest& request)
{
    const HistoryLocation location = history_location(request.history);
    auto store = open_store(location);
    std::vector<HistoryEntry> sessions;
    try {
        sessions = store->newest(filter_of(request.app, request.device), request.sessions, request.before);
    } catch (const HistoryError& error) {
        throw UsageError(error.what());
    }
    // No matching session at all gives a usage error naming the history and, when given, the
    // device.
    if (sessions.empty())
        throw UsageError("the history " + shown_location(location) + " has no session of " + request.app +
                         (request.device ? " on " + *request.device : std::string()) + " to compare with");
    BaselineSummary baseline;
    std::vector<KeyValues> values;
    // With a stretch, a session lacking it is skipped and its id left out of baseline.sessions, so
    // the ids list exactly the sessions the median is taken over; e.g. 5 sessions of which 2 have
    // the stretch give a median of 2 and two ids.
    for (const HistoryEntry& session : sessions) {
        if (request.stretch) {
            const auto found = session.stretches.find(*request.stretch);
            if (found == session.stretches.end())
                continue;
            values.push_back(found->second);
        } else {
            values.push_back(session.summary);
        }
        baseline.sessions.push_back(session.id);
    }
    // sessions is non-empty here, so values can only be empty when a stretch was asked for and no
    // session had it, which is why *request.stretch can be read.
    if (values.empty())
        throw UsageError("no session of " + request.app + " in the history has the stretch " + *request.stretch);
    baseline.summary = median_summary(values);
    baseline.history = shown_location(location);
    return baseline;
}

// The rows of a report's trend: the session and the ones of its app on the
// same headset model before it, as many as a trend shows.
constexpr std::size_t report_trend_rows = 10;

// Serves a report's trend table. It finds the app's session that started exactly at request.start,
// then the app's sessions on that session's device up to it. It returns the last report_trend_rows
// of them, each with its value and regression flag per key.
std::optional<ReportTrend> history_trend(const TrendRequest& request)
{
    const HistoryLocation location = history_location(request.history);
    // exists() reports failure through code instead of throwing; it then returns false, so a
    // default SQLite file that cannot be checked also gives no trend.
    std::error_code code;
    // The default history is not made for a report.
    if (!request.history && !std::getenv(history_variable) && location.engine == HistoryLocation::Engine::sqlite &&
        !std::filesystem::exists(path_from_utf8(location.path), code))
        return std::nullopt;
    // Reached when a history was named, the history variable is set, the engine is not SQLite, or
    // the default file exists.
    auto store = open_store(location);
    try {
        // Only the sessions the page shows, and the ones their flags are judged against.
        const double through = std::nextafter(request.start, std::numeric_limits<double>::infinity());
        const std::vector<HistoryEntry> newest = store->newest(filter_of(request.app, std::nullopt), 1, through);
        // Only the newest session up to start is fetched; if its start differs, the reported
        // session is not in the history and the report shows no trend.
        if (newest.empty() || newest.front().start != request.start)
            return std::nullopt;
        // Asks for report_trend_rows plus default_baseline_sessions sessions, so even the oldest
        // shown row has earlier sessions to be flagged against. The device filter is the found
        // session's device, and that session matches this filter too, so kept is never empty.
        const std::vector<HistoryEntry> kept = store->newest(
            filter_of(request.app, newest.front().device), report_trend_rows + default_baseline_sessions, through);
        std::vector<const HistoryEntry*> line;
        for (const HistoryEntry& entry : kept)
            line.push_back(&entry);
        // The sessions come oldest first and stop at `through`, so the last one is the reported
        // session; its pointer marks that row as self.
        const HistoryEntry* self = line.back();
        ReportTrend trend;
        trend.keys = report_trend_keys();
        std::vector<std::vector<bool>> flags;
        // Flags are worked out over the whole line, including the earlier sessions that are not
        // shown, before the rows are cut down.
        for (const std::string& key : trend.keys) {
            std::vector<std::optional<double>> values;
            for (const HistoryEntry* entry : line) {
                const auto found = entry->summary.find(key);
                values.push_back(found == entry->summary.end() ? std::nullopt : std::optional(found->second));
            }
            flags.push_back(key_regressions(key, values));
        }
        // Keeps the newest report_trend_rows: e.g. 15 sessions give first = 5 and rows 5 through
        // 14, while 10 or fewer are all shown.
        const std::size_t first = line.size() > report_trend_rows ? line.size() - report_trend_rows : 0;
        for (std::size_t i = first; i < line.size(); ++i) {
            ReportTrend::Row row{line[i]->build, line[i]->device, {}, {}, line[i] == self};
            for (std::size_t k = 0; k < trend.keys.size(); ++k) {
                const auto found = line[i]->summary.find(trend.keys[k]);
                row.values.push_back(found == line[i]->summary.end() ? std::nullopt : std::optional(found->second));
                // flags[k] was computed over the whole line, so it is indexed with the same i as
                // line.
                row.regressions.push_back(flags[k][i]);
            }
            trend.rows.push_back(std::move(row));
        }
        return trend;
    } catch (const HistoryError& error) {
        throw UsageError(error.what());
    }
}

}  // namespace

// Wraps the library lookup for the CLI: a bad URL keeps its own message, while any other exception
// is reported as a failure to make the user data folder; both become UsageError.
HistoryLocation history_location(const std::optional<std::string>& url)
{
    try {
        return zarvo::history_location(url);
    } catch (const HistoryUrlError& error) {
        throw UsageError(error.what());
    } catch (const std::exception& error) {
        throw UsageError(std::string("cannot make the user data folder for the history: ") + error.what());
    }
}

HistoryEntry entry_of_log(const std::string& log_file, const std::optional<std::string>& build,
                          const std::optional<std::string>& device, const std::optional<std::string>& serial)
{
    // The app name comes from the file name alone, not the directory; a name that app_name_of does
    // not recognise is refused before the log is read.
    const std::filesystem::path path = path_from_utf8(log_file);
    const std::string name = path_to_utf8(path.filename());
    const auto app = app_name_of(name);
    if (!app)
        throw UsageError("the history takes the app from the log's name, and " + name + " names none");
    const SessionInput input = read_session(log_file);
    HistoryEntry entry = history_entry_of(input.samples, input.summary, input.incidents, input.causes);
    // The stretches the markers beside the log mark out.
    for (const StretchSummary& stretch : input.stretches)
        entry.stretches[markup_text(stretch.stretch.name)] = key_values_of(stretch.summary);
    entry.app = markup_text(std::string(*app));
    // value_or evaluates its argument first, so build_from_log runs even when --build is given,
    // though the given label still wins; every text field passes through markup_text.
    entry.build = markup_text(build.value_or(build_from_log(input.samples)));
    entry.device = markup_text(device.value_or(""));
    entry.serial = markup_text(serial.value_or(""));
    std::error_code error;
    // absolute() reports failure through error instead of throwing; the path as given is stored
    // then, so the entry always gets a log path.
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    entry.log_path = markup_text(path_to_utf8(error ? path : whole));
    return entry;
}

// Fields follow the header's list in order; summary_object gives every summary key, null when
// missing.
nlohmann::ordered_json history_entry_json(const HistoryEntry& entry)
{
    return {{"id", entry.id},         {"app", entry.app},     {"build", entry.build},     {"device", entry.device},
            {"serial", entry.serial}, {"start", entry.start}, {"samples", entry.samples}, {"summary", summary_object(entry.summary)}};
}

std::int64_t add_to_history(const HistoryLocation& location, const HistoryEntry& entry)
{
    // The hint is built before the store is opened, so a failure either on opening or on adding
    // carries it.
    const std::string later = "; the log is kept at " + entry.log_path + ": add it later with 'zarvo-perf history add'";
    try {
        HistoryStore store(location);
        return store.add(entry);
    } catch (const HistoryError& error) {
        throw UsageError(error.what() + later);
    }
}

void add_history_command(CLI::App& app, CommandRun& chosen)
{
    // check --baseline and report reach the history through this build's store.
    set_baseline_source(history_baseline);
    set_trend_source(history_trend);
    // One URL holder is shared by the history command and the four runners; each runner reads it
    // only when it runs.
    auto url = std::make_shared<std::optional<std::string>>();
    CLI::App* history = app.add_subcommand("history", "The sessions of earlier runs: add, list, show, trend.");
    // Exactly one of add, list, show or trend must follow history.
    history->require_subcommand(1);
    history
        ->add_option("--history", *url,
                     "the history's URL: sqlite:///FILE or postgresql://USER@HOST:PORT/DB "
                     "(default: $ZARVO_HISTORY, else ZarvoPerformanceData/history.sqlite)")
        ->type_name("URL");
    history->footer("The password of a PostgreSQL history comes from ~/.pgpass, PGPASSFILE or PGPASSWORD, never the URL.");
    add_add_command(*history, chosen, url);
    add_list_command(*history, chosen, url);
    add_show_command(*history, chosen, url);
    add_trend_command(*history, chosen, url);
    // --history may stand after the command too: "history list --history URL".
    for (CLI::App* command : history->get_subcommands({}))
        command->fallthrough();
}

}  // namespace zarvo::cli
