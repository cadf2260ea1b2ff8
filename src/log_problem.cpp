/*
 * Turns a failed read of an app's newest log into one translated line. A LogFormatError names the
 * file and line, plus either the byte that cannot be decoded or the column, its name and the cell.
 * Any other standard exception gives its what() text, and anything else gives "?".
 */
#include "log_problem.h"

#include "Common/messages.h"
#include "Data/log_parser.h"
#include "Data/utf8.h"

#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace zarvo {
namespace {

// The translation of `key` with its marks filled in, without the line feed
// that ends every translation.
std::string filled(const std::string& key, std::initializer_list<std::string_view> values)
{
    std::string translated = _(key);
    if (!translated.empty() && translated.back() == '\n')
        translated.pop_back();
    return filled_in(translated, values);
}

std::string bare_name(const std::string& file)
{
    // Only the last part of the path, e.g. "logs/app.csv" gives "app.csv", so the notice stays
    // short.
    return path_to_utf8(path_from_utf8(file).filename());
}

}  // namespace

std::string log_problem_text(const std::string& app, std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const LogFormatError& error) {
        const std::string file = bare_name(error.file());
        const std::string line = std::to_string(error.line());
        // Column 0 marks a decoding failure: only the cell's first byte is shown, and an empty
        // cell shows byte 0.
        if (error.column() == 0) {
            const std::string byte = byte_text(static_cast<unsigned char>(error.cell().empty() ? 0 : error.cell()[0]));
            return filled("The newest log of %1 cannot be read: %2, line %3, a byte (%4) cannot be decoded in the "
                          "workstation's text encoding. The charts follow it again once it can be read.",
                          {app, file, line, byte});
        }
        const std::size_t column = error.column();
        // Columns count from 1, so column 3 takes the third name. A column past the known names
        // gets an empty name rather than an out-of-range read.
        const std::string name = column <= log_column_names.size() ? std::string(log_column_names[column - 1]) : "";
        return filled("The newest log of %1 cannot be read: %2, line %3, column %4 (%5), cell \"%6\". The charts "
                      "follow it again once it can be read.",
                      {app, file, line, std::to_string(column), name, shown_cell(error.cell())});
    } catch (const std::exception& error) {
        return filled("The newest log of %1 cannot be read: %2", {app, error.what()});
    } catch (...) {
        return filled("The newest log of %1 cannot be read: %2", {app, "?"});
    }
}

}  // namespace zarvo
