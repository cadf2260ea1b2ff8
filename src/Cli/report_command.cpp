/*
 * Adds the report subcommand and runs it. The run checks the output file, then reads the log and
 * an optional reference as sessions. It gathers the app name, markers, screen pictures and, when a
 * history source exists, the trend across builds into a ReportInput, then writes the rendered
 * HTML. Options live in a shared ReportOptions that CLI11 fills while parsing. The stored run
 * still reads those options after add_report_command returns, and run_zarvo_perf calls that run
 * only after parsing succeeds.
 */
#include "Cli/report_command.h"

#include "Cli/baseline_source.h"
#include "Cli/output_file.h"
#include "Cli/session_input.h"
#include "Data/csv_reader.h"
#include "Data/screen_captures.h"
#include "Data/session_clock.h"
#include "Data/utf8.h"
#include "Data/whole_file.h"
#include "Report/session_report.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

namespace zarvo::cli {

namespace {

// Filled by CLI11; each optional stays empty when its option is absent.
struct ReportOptions {
    std::string log;
    std::optional<std::string> reference;
    std::string output;
    std::optional<std::string> screens;
    std::optional<std::string> markers;
    std::optional<std::string> history;
};

// The pictures of `dir`: the folder itself when it holds the list, else its
// "Screens" folder, as zarvo-perf record leaves them.
ReportScreens read_screens(const std::string& dir)
{
    const std::filesystem::path given = path_from_utf8(dir);
    std::error_code code;
    // A folder holding the list itself wins over its Screens subfolder; a failed exists check
    // counts as absent.
    const std::filesystem::path folder =
        std::filesystem::exists(given / captures_file_name, code) ? given : given / "Screens";
    if (!std::filesystem::exists(folder / captures_file_name, code))
        throw UsageError("no " + std::string(captures_file_name) + " in " + dir + " nor in its Screens folder");
    try {
        return ReportScreens{folder, read_captures(folder)};
    } catch (const std::exception& error) {
        throw UsageError("cannot read the list of screen pictures in " + path_to_utf8(folder) + ": " + error.what());
    }
}

int write_session_report(const ReportOptions& options, Streams& streams)
{
    // The log and the reference are the inputs the output must not be.
    std::vector<std::string> inputs{options.log};
    if (options.reference)
        inputs.push_back(*options.reference);
    // Checked before any log is read, so a bad output path costs no reading.
    check_output(options.output, inputs);
    const SessionInput session = read_session(options.log, options.markers);
    // Only the log's marker problems are printed, not the reference's.
    streams.err << marker_problem_lines(session);
    std::optional<SessionInput> reference;
    if (options.reference)
        reference = read_session(*options.reference);

    ReportInput input;
    // The app as the log's name carries it, as the log store reader finds it.
    const std::string name = path_to_utf8(path_from_utf8(options.log).filename());
    // A name that yields no app leaves app empty, which turns the trend off below.
    input.app = std::string(app_name_of(name).value_or(""));
    input.log_file = options.log;
    input.samples = session.samples;
    input.markers = session.markers;
    if (reference)
        input.reference = ReportReference{reference->log_file, reference->samples, reference->markers};
    input.tool_version = ZARVO_TOOL_VERSION;
    if (options.screens)
        input.screens = read_screens(*options.screens);
    // A session that is in the history carries its trend across builds; a
    // history that cannot be read costs the report only that section.
    if (const TrendSource trend = trend_source(); trend && !input.app.empty() && !session.samples.empty()) {
        try {
            // The session's start in seconds: the first sample's timestamp divided by the ticks
            // per second of the clock unit the summary found.
            input.trend = trend(TrendRequest{
                input.app,
                static_cast<double>(session.samples.front().timeStamp) / ticks_per_second(session.summary.clock_unit),
                options.history});
        } catch (const UsageError& error) {
            // Only a UsageError is absorbed here, and the report is still written; any other
            // exception ends the command through run_zarvo_perf.
            streams.err << program_name << ": the report has no trend across builds: " << error.what() << '\n';
        }
    }
    write_output(options.output, render_report(input), streams.err);
    // The page's name, unless the page itself went to a terminal or a pipe.
    if (output_place(path_from_utf8(options.output)) == OutputPlace::file)
        streams.out << options.output << '\n';
    return exit_passed;
}

}  // namespace

void add_report_command(CLI::App& app, CommandRun& chosen)
{
    // Shared so the options outlive this function: the callback and the run it stores each hold a
    // copy of the pointer.
    auto options = std::make_shared<ReportOptions>();
    CLI::App* command = app.add_subcommand(
        "report", "Writes the session report (one HTML file, as the Session tab saves it) of a performance log.");
    command->add_option("LOG", options->log, "the performance log (a .csv file)")->required();
    command->add_option("--reference", options->reference, "a reference log to compare with")->type_name("REF");
    command->add_option("-o,--output", options->output, "the HTML file to write")->required()->type_name("FILE.html");
    command->add_option("--screens", options->screens,
                        "embed the pictures of the screen that zarvo-perf record kept in DIR (DIR/Screens)")
        ->type_name("DIR");
    command->add_option("--markers", options->markers, "the markers file (default: LOG.markers.json beside LOG)")
        ->type_name("FILE");
    command->add_option("--history", options->history,
                        "the history whose builds the report shows this session among (default: the one history "
                        "commands use, when it exists)")
        ->type_name("URL");
    // The callback only stores the run; the report is written later, when run_zarvo_perf calls
    // `chosen`.
    command->callback([options, &chosen] {
        chosen = [options](Streams& streams) { return write_session_report(*options, streams); };
    });
}

}  // namespace zarvo::cli
