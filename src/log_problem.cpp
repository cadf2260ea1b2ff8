#include "log_problem.h"

#include "Common/messages.h"
#include "Data/log_parser.h"
#include "Data/utf8.h"

#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace zarvo {
namespace {

// The translation of `key` with %1, %2, ... replaced by `values` in order.
std::string filled(const std::string& key, std::initializer_list<std::string> values)
{
    std::string translated = _(key);
    if (!translated.empty() && translated.back() == '\n')
        translated.pop_back();
    // One pass, so that a value holding "%2" (an app may be named so) stays as it is.
    const std::vector<std::string> by_number(values);
    std::string text;
    for (std::size_t at = 0; at < translated.size(); ++at) {
        const char next = at + 1 < translated.size() ? translated[at + 1] : '\0';
        if (translated[at] == '%' && next >= '1' && next <= '9' &&
            static_cast<std::size_t>(next - '1') < by_number.size()) {
            text += by_number[static_cast<std::size_t>(next - '1')];
            ++at;
        } else {
            text += translated[at];
        }
    }
    return text;
}

std::string bare_name(const std::string& file)
{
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
        if (error.column() == 0) {
            const std::string byte = byte_text(static_cast<unsigned char>(error.cell().empty() ? 0 : error.cell()[0]));
            return filled("The newest log of %1 cannot be read: %2, line %3, a byte (%4) cannot be decoded in the "
                          "workstation's text encoding. The charts follow it again once it can be read.",
                          {app, file, line, byte});
        }
        const std::size_t column = error.column();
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
