#include "Cli/summary_command.h"

#include "Cli/number_text.h"
#include "Data/session_text.h"
#include "Data/summary_keys.h"
#include "Data/utf8.h"

#include <CLI/CLI.hpp>

#include <memory>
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

}  // namespace

nlohmann::ordered_json summary_json(const SessionInput& input)
{
    nlohmann::ordered_json summary = nlohmann::ordered_json::object();
    for (const SummaryKey& entry : summary_keys) {
        const auto& value = input.summary[entry.row];
        summary[std::string(entry.key)] =
            value ? nlohmann::ordered_json(shown_value(entry.row, *value)) : nlohmann::ordered_json(nullptr);
    }
    nlohmann::ordered_json incidents = nlohmann::ordered_json::array();
    for (const Incident& incident : input.incidents) {
        incidents.push_back({{"kind", incident_kind_key(incident.kind)},
                             {"first", incident.first},
                             {"length", incident.length},
                             {"worst", incident.worst},
                             {"worst_value", incident.worst_value}});
    }
    return {{"log", markup_text(input.log_file)}, {"summary", summary}, {"incidents", incidents}};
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
    if (input.incidents.empty())
        return text;
    text += padded("kind", 16) + padded("first", 8, true) + padded("length", 8, true) + padded("worst", 8, true) +
            padded("worst_value", 13, true) + "\n";
    for (const Incident& incident : input.incidents) {
        text += padded(std::string(incident_kind_key(incident.kind)), 16) +
                padded(std::to_string(incident.first), 8, true) + padded(std::to_string(incident.length), 8, true) +
                padded(std::to_string(incident.worst), 8, true) +
                padded(number_text(incident.worst_value), 13, true) + "\n";
    }
    return text;
}

void add_summary_command(CLI::App& app, CommandRun& chosen)
{
    struct Options {
        std::string log;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "summary", "The summary of a performance log and its incidents, as the Session tab shows them.");
    command->add_option("LOG", options->log, "the performance log (a .csv file)")->required();
    command->add_flag("--json", options->json, "write JSON instead of aligned text");
    command->callback([options, &chosen] {
        chosen = [options](Streams& streams) {
            const SessionInput input = read_session(options->log);
            if (options->json)
                streams.out << summary_json(input).dump(2) << '\n';
            else
                streams.out << summary_listing(input);
            return exit_passed;
        };
    });
}

}  // namespace zarvo::cli
