/*
 * Guards and writes the command line's output files. check_output rejects a folder, a block device
 * or a socket, and any path that names one of the inputs. write_output then writes the file whole,
 * or writes through a FIFO or character device. It turns a FileWriteError into a UsageError naming
 * the file.
 */
#include "Cli/output_file.h"

#include "Cli/cli_app.h"
#include "Data/utf8.h"
#include "Data/whole_file.h"

#include <filesystem>
#include <ostream>

namespace zarvo::cli {

namespace fs = std::filesystem;

namespace {

bool is_block(const fs::path& path)
{
    std::error_code code;
    // The error_code overload returns false instead of throwing, so an "other" place that cannot
    // be confirmed as a block device is named a socket.
    return fs::is_block_file(path, code);
}

}  // namespace

void check_output(const std::string& file, const std::vector<std::string>& inputs)
{
    const fs::path path = path_from_utf8(file);
    switch (output_place(path)) {
    case OutputPlace::folder:
        throw UsageError("cannot write " + file + ": it is a folder; name a file");
    case OutputPlace::other:
        throw UsageError("cannot write " + file + ": it is " + (is_block(path) ? "a block device" : "a socket") +
                         ", not a regular file, a character device or a FIFO; it is not replaced");
    case OutputPlace::file:
    case OutputPlace::passage:
        break;
    }
    for (const std::string& input : inputs) {
        std::error_code code;
        // With an error_code, equivalent yields false when a path does not exist, so an output not
        // yet created never matches an input.
        if (fs::equivalent(path, path_from_utf8(input), code))
            throw UsageError("cannot write " + file + ": it is the log " + input + " itself; name another file");
    }
}

void write_output(const std::string& file, std::string_view bytes, std::ostream& err)
{
    const fs::path path = path_from_utf8(file);
    try {
        if (output_place(path) == OutputPlace::passage) {
            write_file_through(path, bytes);
            std::error_code code;
            // Tells standard error which kind of passage took the bytes, since nothing was
            // replaced.
            err << program_name << ": wrote through " << file << " ("
                << (fs::is_fifo(path, code) ? "a FIFO" : "a character device") << "): written to, not replaced\n";
        } else {
            write_file_whole(path, bytes);
        }
    } catch (const FileWriteError& error) {
        throw UsageError("cannot write " + file + ": " + error.reason());
    }
}

}  // namespace zarvo::cli
