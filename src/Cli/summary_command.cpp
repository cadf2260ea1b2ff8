#include "Cli/summary_command.h"

#include "Cli/number_text.h"
#include "Data/session_text.h"
#include "Data/summary_keys.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>

namespace zarvo::cli {

namespace {

constexpr const char* no_value_text = "n/a";

std::string padded(std::string text, std::size_t width, bool right = false)
{
    if (text.size() >= width)
        return text;
    const std::string fill(width - text.size(), ' ');
    return right ? fill + text : text + fill;
}

// The stretches and moments, then a summary column per stretch.
std::string stretch_listing(const SessionInput& input)
{
    std::string text = "\nmarkers: " + std::to_string(input.placed.stretches.size()) + " stretches, " +
                       std::to_string(input.placed.moments.size()) + " moments\n";
    for (const Stretch& stretch : input.placed.stretches) {
        text += "stretch " + std::to_string(stretch.first) + ".." + std::to_string(stretch.last) + "  " + stretch.name +
                (stretch.never_stopped ? "  (never stopped: runs to the end)" : "") + "\n";
    }
    for (const PlacedMarker& moment : input.placed.moments)
        text += "moment  " + std::to_string(moment.first) + "  " + moment.name + "\n";
    for (const StretchSummary& stretch : input.stretches) {
        text += "\nstretch: " + stretch.stretch.name + "\n";
        for (const SummaryKey& entry : summary_keys)
            text += padded(std::string(entry.key), 22) +
                    padded(value_cell(entry.row, stretch.summary[entry.row], no_value_text), 10, true) + "\n";
    }
    return text;
}

}  // namespace

nlohmann::ordered_json summary_object(const SessionSummary& figures)
{
    nlohmann::ordered_json summary = nlohmann::ordered_json::object();
    for (const SummaryKey& entry : summary_keys) {
        const auto& value = figures[entry.row];
        summary[std::string(entry.key)] =
            value ? nlohmann::ordered_json(shown_value(entry.row, *value)) : nlohmann::ordered_json(nullptr);
    }
    return summary;
}

nlohmann::ordered_json summary_json(const SessionInput& input)
{
    const nlohmann::ordered_json summary = summary_object(input.summary);
    nlohmann::ordered_json incidents = nlohmann::ordered_json::array();
    for (const Incident& incident : input.incidents) {
        incidents.push_back({{"kind", incident_kind_key(incident.kind)},
                             {"first", incident.first},
                             {"length", incident.length},
                             {"worst", incident.worst},
                             {"worst_value", incident.worst_value}});
    }
    // Moments and stretches in the order they begin.
    struct Entry {
        const std::string* name;
        const char* kind;
        std::size_t first;
        std::size_t last;
    };
    std::vector<Entry> entries;
    for (const PlacedMarker& moment : input.placed.moments)
        entries.push_back({&moment.name, "moment", moment.first, moment.last});
    for (const Stretch& stretch : input.placed.stretches)
        entries.push_back({&stretch.name, "stretch", stretch.first, stretch.last});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
    nlohmann::ordered_json markers = nlohmann::ordered_json::array();
    for (const Entry& entry : entries)
        markers.push_back({{"name", *entry.name}, {"kind", entry.kind}, {"first", entry.first}, {"last", entry.last}});
    nlohmann::ordered_json stretches = nlohmann::ordered_json::object();
    for (const StretchSummary& stretch : input.stretches)
        stretches[stretch.stretch.name] = summary_object(stretch.summary);
    return {{"log", input.log_file},
            {"summary", summary},
            {"incidents", incidents},
            {"markers", markers},
            {"stretches", stretches}};
}

std::string summary_listing(const SessionInput& input)
{
    std::size_t key_width = 0;
    std::size_t value_width = 0;
    for (const SummaryKey& entry : summary_keys) {
        key_width = std::max(key_width, entry.key.size());
        value_width = std::max(value_width, value_cell(entry.row, input.summary[entry.row], no_value_text).size());
    }
    std::string text = "log: " + input.log_file + "\n\n";
    for (const SummaryKey& entry : summary_keys) {
        text += padded(std::string(entry.key), key_width) + "  " +
                padded(value_cell(entry.row, input.summary[entry.row], no_value_text), value_width, true) + "  " +
                std::string(summary_row_info(entry.row).caption) + "\n";
    }
    text += "\nincidents: " + std::to_string(input.incidents.size()) + "\n";
    if (!input.incidents.empty()) {
    text += padded("kind", 16) + padded("first", 8, true) + padded("length", 8, true) + padded("worst", 8, true) +
            padded("worst_value", 13, true) + "\n";
    for (const Incident& incident : input.incidents) {
        text += padded(std::string(incident_kind_key(incident.kind)), 16) +
                padded(std::to_string(incident.first), 8, true) + padded(std::to_string(incident.length), 8, true) +
                padded(std::to_string(incident.worst), 8, true) +
                padded(number_text(incident.worst_value), 13, true) + "\n";
    }
    }
    if (!input.placed.empty())
        text += stretch_listing(input);
    return text;
}

void add_summary_command(CLI::App& app, CommandRun& chosen)
{
    struct Options {
        std::string log;
        std::optional<std::string> markers;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "summary", "The summary of a performance log and its incidents, as the Session tab shows them.");
    command->add_option("LOG", options->log, "the performance log (a .csv file)")->required();
    command->add_flag("--json", options->json, "write JSON instead of aligned text");
    command->add_option("--markers", options->markers, "the markers file (default: LOG.markers.json beside LOG)")
        ->type_name("FILE");
    command->callback([options, &chosen] {
        chosen = [options](Streams& streams) {
            const SessionInput input = read_session(options->log, options->markers);
            streams.err << marker_problem_lines(input);
            if (options->json)
                streams.out << summary_json(input).dump(2) << '\n';
            else
                streams.out << summary_listing(input);
            return exit_passed;
        };
    });
}

}  // namespace zarvo::cli
