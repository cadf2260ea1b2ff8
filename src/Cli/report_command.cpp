#include "Cli/report_command.h"

#include "Cli/session_input.h"
#include "Data/csv_reader.h"
#include "Data/utf8.h"
#include "Report/report_file.h"
#include "Report/session_report.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <ostream>

namespace zarvo::cli {

namespace {

struct ReportOptions {
    std::string log;
    std::optional<std::string> reference;
    std::string output;
    std::optional<std::string> markers;
};

int write_session_report(const ReportOptions& options, Streams& streams)
{
    const SessionInput session = read_session(options.log, options.markers);
    streams.err << marker_problem_lines(session);
    std::optional<SessionInput> reference;
    if (options.reference)
        reference = read_session(*options.reference);

    ReportInput input;
    // The app as the log's name carries it, as the log store reader finds it.
    const std::string name = path_to_utf8(path_from_utf8(options.log).filename());
    input.app = std::string(app_name_of(name).value_or(""));
    input.log_file = options.log;
    input.samples = session.samples;
    input.markers = session.markers;
    if (reference)
        input.reference = ReportReference{reference->log_file, reference->samples, reference->markers};
    input.tool_version = ZARVO_TOOL_VERSION;
    try {
        write_report(path_from_utf8(options.output), input);
    } catch (const ReportWriteError& error) {
        throw UsageError(error.what());
    }
    streams.out << options.output << '\n';
    return exit_passed;
}

}  // namespace

void add_report_command(CLI::App& app, CommandRun& chosen)
{
    auto options = std::make_shared<ReportOptions>();
    CLI::App* command = app.add_subcommand(
        "report", "Writes the session report (one HTML file, as the Session tab saves it) of a performance log.");
    command->add_option("LOG", options->log, "the performance log (a .csv file)")->required();
    command->add_option("--reference", options->reference, "a reference log to compare with")->type_name("REF");
    command->add_option("-o,--output", options->output, "the HTML file to write")->required()->type_name("FILE.html");
    command->add_option("--markers", options->markers, "the markers file (default: LOG.markers.json beside LOG)")
        ->type_name("FILE");
    command->callback([options, &chosen] {
        chosen = [options](Streams& streams) { return write_session_report(*options, streams); };
    });
}

}  // namespace zarvo::cli
