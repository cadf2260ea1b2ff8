#include "Cli/session_input.h"

#include "Cli/cli_app.h"
#include "Data/csv_reader.h"
#include "Data/log_parser.h"
#include "Data/marker_file.h"
#include "Data/utf8.h"

#include <filesystem>

namespace zarvo::cli {

namespace {

std::vector<Marker> read_markers(const std::string& log_file, const std::optional<std::string>& markers_file)
{
    const std::filesystem::path file =
        markers_file ? path_from_utf8(*markers_file) : markers_file_beside(path_from_utf8(log_file));
    std::error_code code;
    if (markers_file && !std::filesystem::is_regular_file(file, code))
        throw UsageError("cannot read the markers file " + *markers_file + ": no such file");
    std::vector<std::string> errors;
    try {
        return read_markers_file(file, errors);
    } catch (const ZarvoError& error) {
        throw UsageError(std::string("cannot read the markers: ") + error.what());
    }
}

}  // namespace

std::string marker_problem_lines(const SessionInput& input)
{
    std::string text;
    for (const std::string& problem : input.placed.problems)
        text += input.log_file + ": markers: " + problem + "\n";
    return text;
}

SessionInput read_session(const std::string& log_file, const std::optional<std::string>& markers_file)
{
    const std::filesystem::path path = path_from_utf8(log_file);
    std::error_code code;
    if (!std::filesystem::exists(path, code))
        throw UsageError("cannot read " + log_file + ": no such file");
    if (std::filesystem::is_directory(path, code))
        throw UsageError("cannot read " + log_file + ": it is a folder, not a performance log");
    SessionInput input;
    input.log_file = log_file;
    try {
        input.samples = read_log_file(path);
    } catch (const LogFormatError& error) {
        // Its message names the file, the line, the column and the cell.
        throw UsageError(std::string("not a performance log: ") + error.what());
    } catch (const ZarvoError& error) {
        throw UsageError("cannot read " + log_file + ": " + error.what());
    }
    input.summary = summarize_session(input.samples);
    input.incidents = find_incidents(input.samples);
    input.markers = read_markers(log_file, markers_file);
    input.placed = place_markers(input.markers, input.samples);
    input.stretches = summarize_stretches(input.placed, input.samples);
    return input;
}

}  // namespace zarvo::cli
