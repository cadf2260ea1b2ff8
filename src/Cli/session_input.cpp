#include "Cli/session_input.h"

#include "Cli/cli_app.h"
#include "Data/csv_reader.h"
#include "Data/log_parser.h"
#include "Data/utf8.h"

#include <filesystem>

namespace zarvo::cli {

SessionInput read_session(const std::string& log_file)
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
    input.clock = session_clock(input.samples);
    input.summary = summarize_session(input.samples, input.clock.unit);
    input.incidents = find_incidents(input.samples);
    return input;
}

}  // namespace zarvo::cli
