/*
 * Reads a performance log into a SessionInput and derives from it everything the commands judge or
 * report. read_session checks the path and streams the samples, turning each reader failure into a
 * UsageError with its own wording. It then computes the clock, summary, incidents, causes,
 * markers, placed markers and stretch summaries, each step using the ones before.
 * marker_problem_lines formats the placing problems for standard error.
 */
#include "Cli/session_input.h"

#include "Cli/cli_app.h"
#include "Data/csv_reader.h"
#include "Data/log_parser.h"
#include "Data/log_stream.h"
#include "Data/marker_file.h"
#include "Data/utf8.h"

#include <filesystem>

namespace zarvo::cli {

namespace {

std::vector<Marker> read_markers(const std::string& log_file, const std::optional<std::string>& markers_file)
{
    // A markers file named on the command line wins; otherwise the file beside the log is used.
    const std::filesystem::path file =
        markers_file ? path_from_utf8(*markers_file) : markers_file_beside(path_from_utf8(log_file));
    std::error_code code;
    // Only a named markers file must exist as a regular file; the one beside the log is left to
    // read_markers_file.
    if (markers_file && !std::filesystem::is_regular_file(file, code))
        throw UsageError("cannot read the markers file " + *markers_file + ": no such file");
    std::vector<std::string> errors;
    try {
        return read_markers_file(file, errors);
    } catch (const ZarvoError& error) {
        // A ZarvoError from the markers reader becomes a UsageError, so it ends with exit status
        // 2.
        throw UsageError(std::string("cannot read the markers: ") + error.what());
    }
}

}  // namespace

std::string marker_problem_lines(const SessionInput& input)
{
    std::string text;
    // One line per problem, each prefixed with the log's name, e.g. "run.csv: markers: ...".
    for (const std::string& problem : input.placed.problems)
        text += input.log_file + ": markers: " + problem + "\n";
    return text;
}

SessionInput read_session(const std::string& log_file, const std::optional<std::string>& markers_file)
{
    const std::filesystem::path path = path_from_utf8(log_file);
    std::error_code code;
    // With an error_code these checks return false when the status cannot be read, leaving such a
    // path to the stream reader's errors.
    if (!std::filesystem::exists(path, code))
        throw UsageError("cannot read " + log_file + ": no such file");
    if (std::filesystem::is_directory(path, code))
        throw UsageError("cannot read " + log_file + ": it is a folder, not a performance log");
    SessionInput input;
    input.log_file = log_file;
    // Read as the Session tab reads a reference: piece by piece, a regular
    // file only, up to the first row that is not a log's.
    try {
        input.samples = stream_log_file(path);
    } catch (const LogFormatError& error) {
        // Its message names the file, the line, the column and the cell.
        throw UsageError(std::string("not a performance log: ") + error.what());
    } catch (const LogLineTooLongError& error) {
        // The line number comes from the error; the message says the line is too long rather than
        // quoting it.
        throw UsageError("not a performance log: " + log_file + ", line " + std::to_string(error.line()) +
                         ": a line is longer than any row of a performance log");
    } catch (const NotRegularFileError&) {
        throw UsageError("cannot read " + log_file + ": it is not a regular file (a FIFO or a device)");
    } catch (const PermissionError&) {
        throw UsageError("cannot read " + log_file + ": you may not read this file");
    } catch (const ZarvoError& error) {
        // Any other ZarvoError keeps its own message after the file's name.
        throw UsageError("cannot read " + log_file + ": " + error.what());
    }
    // A header with no rows is rejected here, so every later step, and the report's trend, can
    // rely on a first sample.
    if (input.samples.empty())
        throw UsageError("not a performance log: " + log_file + " holds no samples: it has no row after the header");
    // The clock comes first because the summary needs its unit; causes need the incidents, placing
    // needs the markers, and stretches need the placed markers.
    input.clock = session_clock(input.samples);
    input.summary = summarize_session(input.samples, input.clock.unit);
    input.incidents = find_incidents(input.samples);
    input.causes = find_causes(input.samples, input.incidents);
    input.markers = read_markers(log_file, markers_file);
    input.placed = place_markers(input.markers, input.samples);
    input.stretches = summarize_stretches(input.placed, input.samples);
    return input;
}

}  // namespace zarvo::cli
