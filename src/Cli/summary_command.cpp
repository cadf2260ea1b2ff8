/*
 * Turns a read session into the summary command's output, either as aligned text or as JSON.
 * summary_document builds the JSON from the summary, incidents, markers and stretch summaries,
 * using ordered_json so the keys keep the order they are written in. write_summary_json dumps that
 * document without its incidents and splices them in one by one in the same layout, writing in
 * chunks as it goes. summary_listing measures column widths from the values and then lays out the
 * table. add_summary_command registers the subcommand; its callback only stores a run in `chosen`,
 * and that run reads the log and writes the result when invoked.
 */
#include "Cli/summary_command.h"

#include "Cli/number_text.h"
#include "Cli/text_columns.h"
#include "Data/incident_cause.h"
#include "Data/session_text.h"
#include "Data/summary_keys.h"
#include "Data/utf8.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace zarvo::cli {

namespace {

// Shown for any row whose figure is absent, both in the main listing and in each stretch's column.
constexpr const char* no_value_text = "n/a";

// The stretches and moments, then a summary column per stretch.
std::string stretch_listing(const SessionInput& input)
{
    // The counts come first, then each stretch as its first..last sample range, then each moment
    // at its first sample only.
    std::string text = "\nmarkers: " + std::to_string(input.placed.stretches.size()) + " stretches, " +
                       std::to_string(input.placed.moments.size()) + " moments\n";
    for (const Stretch& stretch : input.placed.stretches) {
        text += "stretch " + std::to_string(stretch.first) + ".." + std::to_string(stretch.last) + "  " + stretch.name +
                (stretch.never_stopped ? "  (never stopped: runs to the end)" : "") + "\n";
    }
    for (const PlacedMarker& moment : input.placed.moments)
        text += "moment  " + std::to_string(moment.first) + "  " + moment.name + "\n";
    // Each stretch's keys use fixed widths (22 and 10), unlike summary_listing, which measures its
    // widths from the values.
    for (const StretchSummary& stretch : input.stretches) {
        text += "\nstretch: " + stretch.stretch.name + "\n";
        for (const SummaryKey& entry : summary_keys)
            text += padded(std::string(entry.key), 22) +
                    padded(value_cell(entry.row, stretch.summary[entry.row], no_value_text), 10, true) + "\n";
    }
    return text;
}

}  // namespace

namespace {

// Keys follow summary_keys order; an absent figure becomes JSON null rather than being left out,
// so every document has the same keys.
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

// The input's incident `i`, with its start on the log's clock and its cause.
nlohmann::ordered_json incident_json(const SessionInput& input, std::size_t i)
{
    const Incident& incident = input.incidents[i];
    // causes runs in step with incidents, one entry per incident; a missing finding gives null for
    // both cause and evidence.
    const auto& found = input.causes[i];
    return {{"kind", incident_kind_key(incident.kind)},
            {"first", incident.first},
            {"start_s", input.clock.time_of(incident.first)},
            {"length", incident.length},
            {"worst", incident.worst},
            {"worst_value", incident.worst_value},
            {"cause", found ? nlohmann::ordered_json(cause_key(found->cause)) : nullptr},
            {"evidence", found ? nlohmann::ordered_json(evidence_text(*found)) : nullptr}};
}

// Moments and stretches in the order they begin.
nlohmann::ordered_json markers_json(const SessionInput& input)
{
    // Entry points at the marker names instead of copying them; the pointers stay valid because
    // `input` outlives this call.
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
    // A stable sort means that at an equal first sample, moments (pushed first) stay ahead of
    // stretches, and each keeps its placed order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
    nlohmann::ordered_json markers = nlohmann::ordered_json::array();
    for (const Entry& entry : entries)
        markers.push_back(
            {{"name", markup_text(*entry.name)}, {"kind", entry.kind}, {"first", entry.first}, {"last", entry.last}});
    return markers;
}

// The document, its incidents left out when `with_incidents` is false (an
// empty list in their place).
nlohmann::ordered_json summary_document(const SessionInput& input, bool with_incidents)
{
    const nlohmann::ordered_json summary = summary_object(input.summary);
    // When `with_incidents` is false the key is still written, as an empty array;
    // write_summary_json depends on finding that exact empty list.
    nlohmann::ordered_json incidents = nlohmann::ordered_json::array();
    if (with_incidents)
        for (std::size_t i = 0; i < input.incidents.size(); ++i)
            incidents.push_back(incident_json(input, i));
    nlohmann::ordered_json stretches = nlohmann::ordered_json::object();
    for (const StretchSummary& stretch : input.stretches)
        stretches[markup_text(stretch.stretch.name)] = summary_object(stretch.summary);
    return {{"log", markup_text(input.log_file)},
            {"time_stamps", clock_unit_key(input.summary.clock_unit)},
            {"summary", summary},
            {"incidents", incidents},
            {"markers", markers_json(input)},
            {"stretches", stretches}};
}

}  // namespace

// Builds the whole document in memory, incidents included; write_summary_json writes the same text
// as its dump(2) without holding it all.
nlohmann::ordered_json summary_json(const SessionInput& input)
{
    return summary_document(input, true);
}

void write_summary_json(std::ostream& out, const SessionInput& input)
{
    // The document without its incidents, which a long session may hold by
    // the hundred thousand: they are written one by one in their place, in
    // the layout dump(2) gives them.
    const std::string document = summary_document(input, false).dump(2);
    // dump(2) puts each top-level key on its own line, indented two spaces, and writes an empty
    // array as [], so this is the list's exact text.
    const std::string empty_list = "\n  \"incidents\": []";
    // The top level's list, the first: the markers and stretches follow it.
    const std::size_t at = document.find(empty_list);
    // Holds everything before the list, including the comma that ends the "summary" member.
    std::string pending(document, 0, at);
    pending += "\n  \"incidents\": [";
    for (std::size_t i = 0; i < input.incidents.size(); ++i) {
        const std::string item = incident_json(input, i).dump(2);
        // Each item starts at four spaces of indent; every item after the first is preceded by a
        // comma, as dump separates array elements.
        pending += i == 0 ? "\n    " : ",\n    ";
        // Re-indents the item's own dump(2) text by four spaces at each newline: "{\n  \"kind\":
        // \"x\"\n}" becomes "{\n      \"kind\": \"x\"\n    }", the depth dump(2) gives inside the
        // list.
        for (std::size_t line = 0; line < item.size();) {
            // On the last line find returns npos; min clamps it to the item's size, so that line
            // is appended whole and the loop then stops at size + 1.
            const std::size_t feed = std::min(item.find('\n', line), item.size());
            pending.append(item, line, feed - line);
            if (feed < item.size())
                pending += "\n    ";
            line = feed + 1;
        }
        // Flushes once 65536 bytes are pending, so memory stays near one chunk plus one item
        // however many incidents there are.
        if (pending.size() >= (std::size_t{1} << 16)) {
            out.write(pending.data(), static_cast<std::streamsize>(pending.size()));
            pending.clear();
        }
    }
    // An empty list closes as "[]", as dump(2) writes it; otherwise the bracket goes on its own
    // line at two spaces of indent.
    pending += input.incidents.empty() ? "]" : "\n  ]";
    out.write(pending.data(), static_cast<std::streamsize>(pending.size()));
    // The rest starts right after the empty list: the comma, the markers, the stretches and the
    // closing brace.
    const std::size_t rest = at + empty_list.size();
    out.write(document.data() + rest, static_cast<std::streamsize>(document.size() - rest));
}

// Both widths are the largest over all summary rows, so every key and value lines up whatever the
// figures are.
std::string summary_listing(const SessionInput& input)
{
    std::size_t key_width = 0;
    std::size_t value_width = 0;
    for (const SummaryKey& entry : summary_keys) {
        key_width = std::max(key_width, entry.key.size());
        value_width = std::max(value_width, value_cell(entry.row, input.summary[entry.row], no_value_text).size());
    }
    std::string text = "log: " + input.log_file + "\n";
    // Only some clock units have a note; an empty note adds no line.
    if (const std::string_view note = clock_note(input.summary.clock_unit); !note.empty())
        text += std::string(note) + "\n";
    text += "\n";
    for (const SummaryKey& entry : summary_keys) {
        text += padded(std::string(entry.key), key_width) + "  " +
                padded(value_cell(entry.row, input.summary[entry.row], no_value_text), value_width, true) + "  " +
                std::string(summary_row_info(entry.row).caption) + "\n";
    }
    text += "\nincidents: " + std::to_string(input.incidents.size()) + "\n";
    if (!input.incidents.empty()) {
        if (const std::string counts = cause_count_line(input.causes); !counts.empty())
            text += "causes: " + counts + "\n";
        // These header widths match the padding of each row below, column by column.
        text += padded("kind", 16) + padded("first", 8, true) + padded("length", 8, true) + padded("worst", 8, true) +
                padded("worst_value", 13, true) + padded("start_s", 10, true) + "  " + padded("cause", 19) + "evidence\n";
        for (std::size_t i = 0; i < input.incidents.size(); ++i) {
            const Incident& incident = input.incidents[i];
            const auto& found = input.causes[i];
            std::string line = padded(std::string(incident_kind_key(incident.kind)), 16) +
                               padded(std::to_string(incident.first), 8, true) +
                               padded(std::to_string(incident.length), 8, true) +
                               padded(std::to_string(incident.worst), 8, true) +
                               padded(number_text(incident.worst_value), 13, true) +
                               padded(seconds_text(input.clock.time_of(incident.first)), 10, true);
            // An incident without a cause finding ends after start_s, with no cause or evidence
            // columns.
            if (found)
                line += "  " + padded(std::string(cause_key(found->cause)), 19) + evidence_text(*found);
            text += line + "\n";
        }
    }
    if (!input.placed.empty())
        text += stretch_listing(input);
    return text;
}

// CLI11 writes the parsed values into the Options fields; the shared pointer, captured by both
// lambdas, keeps those fields alive after this function returns.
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
    // Parsing only records the run in `chosen`; the log is read later, when the caller invokes the
    // run with its streams.
    command->callback([options, &chosen] {
        chosen = [options](Streams& streams) {
            const SessionInput input = read_session(options->log, options->markers);
            // Marker problems go to the error stream, so the output stream holds only the summary
            // text or JSON.
            streams.err << marker_problem_lines(input);
            if (options->json) {
                write_summary_json(streams.out, input);
                // dump writes no trailing newline, so one is added to end the output.
                streams.out << '\n';
            }
            else
                streams.out << summary_listing(input);
            return exit_passed;
        };
    });
}

}  // namespace zarvo::cli
