#include "Cli/report_command.h"

#include "Cli/output_file.h"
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
};

int write_session_report(const ReportOptions& options, Streams& streams)
{
    std::vector<std::string> inputs{options.log};
    if (options.reference)
        inputs.push_back(*options.reference);
    check_output(options.output, inputs);
    const SessionInput session = read_session(options.log);
    std::optional<SessionInput> reference;
    if (options.reference)
        reference = read_session(*options.reference);

    ReportInput input;
    // The app as the log's name carries it, as the log store reader finds it.
    const std::string name = path_to_utf8(path_from_utf8(options.log).filename());
    input.app = std::string(app_name_of(name).value_or(""));
    input.log_file = options.log;
    input.samples = session.samples;
    if (reference)
        input.reference = ReportReference{reference->log_file, reference->samples};
    input.tool_version = ZARVO_TOOL_VERSION;
    write_output(options.output, render_report(input), streams.err);
    // The page's name, unless the page itself went to a terminal or a pipe.
    if (output_place(path_from_utf8(options.output)) == OutputPlace::file)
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
    command->callback([options, &chosen] {
        chosen = [options](Streams& streams) { return write_session_report(*options, streams); };
    });
}

}  // namespace zarvo::cli
