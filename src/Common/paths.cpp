/*
 * Builds the tool's folder paths under home_dir, and creates or removes those folders. File
 * failures become error reports, and permission errors also show the "File" notice.
 */
#include "Common/paths.h"

#include "Common/error_log.h"
#include "Common/messages.h"
#include "Common/notice.h"
#include "Common/platform.h"
#include "Data/errors.h"
#include "Data/utf8.h"

namespace zarvo {

void create_directory_one_level(const std::filesystem::path& dir)
{
    std::error_code code;
    if (std::filesystem::is_directory(dir, code))
        return;
    // create_directory never makes missing parents.
    if (!std::filesystem::create_directory(dir, code) && code)
        throw_system_error(code, "cannot create the folder " + path_to_utf8(dir));
}

std::filesystem::path get_user_dir()
{
    const auto dir = home_dir() / user_dir_name;
    create_directory_one_level(dir);
    return dir;
}

std::filesystem::path dialog_start_dir()
{
    try {
        return get_user_dir();
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
        return home_dir();
    }
}

std::filesystem::path get_temp_csv_dir()
{
    return home_dir() / ".tempcsv";
}

std::filesystem::path get_log_store_dir()
{
    return get_temp_csv_dir() / "Performance";
}

void delete_csv_files()
{
    try {
        const auto store = get_log_store_dir();
        std::error_code code;
        // symlink_status does not follow a link, so a link in the store's place counts as present,
        // and remove_all removes the link itself.
        if (!std::filesystem::exists(std::filesystem::symlink_status(store, code)))
            return;
        std::filesystem::remove_all(store, code);
        if (code)
            throw_system_error(code, "cannot remove the log store " + path_to_utf8(store));
    } catch (...) {
        report_file_failure(std::current_exception());
    }
}

void report_file_failure(std::exception_ptr failure, std::source_location caught_at)
{
    // Only a PermissionError adds the notice; every failure is logged, with the place where it was
    // caught.
    if (is_kind<PermissionError>(failure))
        show_notice("File", _("please close csv file and try again."));
    set_log_text(error_report(failure, caught_at));
}

}  // namespace zarvo
