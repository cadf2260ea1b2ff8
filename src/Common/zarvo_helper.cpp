/*
 * Starts the core services and serves the Chinese lookups and the single device record. It also
 * builds the notice shown when start-up fails. start_core_services runs once before other work.
 * When it throws, start_failure_notice tests the file system anew to name the likeliest failed
 * step.
 */
#include "Common/zarvo_helper.h"
#include "Data/utf8.h"

#include <filesystem>
#include <system_error>

namespace zarvo {
namespace {

// The catalogue's start-up texts hold "%1" where the path goes.
std::string with_path(const std::string& text, const std::filesystem::path& path)
{
    return filled_in(text, {path_to_utf8(path)});
}

std::string start_failure_text()
{
    namespace fs = std::filesystem;
    fs::path home;
    try {
        // A ZarvoError here means no home folder was found, and no later test can be made without
        // one.
        home = home_dir();
    } catch (const ZarvoError&) {
        return _("Cannot find your home folder: HOME is not set and the user database has no home folder for "
                 "your account. Set HOME to your home folder, then start the tool again.");
    }
    const fs::path user_dir = home / user_dir_name;
    // A failed test counts as false, so the checks fall through to the next cause.
    std::error_code ignored;
    // The folder exists, so creating it was not the problem and opening the log file was.
    if (fs::is_directory(user_dir, ignored))
        return with_path(_("Cannot open the error log %1 for writing. Make sure it is a file you may write to, "
                           "not a folder and not read-only, then start the tool again."),
                         user_dir / error_log_name);
    if (!fs::is_directory(home, ignored))
        return with_path(_("Cannot create the folder %1 for the tool's data and error log: your home folder, "
                           "which should hold it, does not exist. Create your home folder, or set the right "
                           "one, then start the tool again."),
                         user_dir);
    // symlink_status, so that even a dangling link at that path counts as in the way.
    if (fs::exists(fs::symlink_status(user_dir, ignored)))
        return with_path(_("Cannot create the folder %1 for the tool's data and error log: a file of that name "
                           "is in the way. Rename or move that file, then start the tool again."),
                         user_dir);
    // With the home folder there and nothing at the path, the only cause left is a parent that
    // cannot be written.
    return with_path(_("Cannot create the folder %1 for the tool's data and error log: you may not write to the "
                       "folder that should hold it. Allow yourself to write there (or make that disk writable), "
                       "then start the tool again."),
                     user_dir);
}

}  // namespace

ZarvoHelper::ZarvoHelper(const std::string& lang) : isChinese(lang == "zh_CN"), zh_msg(message_catalogue()) {}

std::string ZarvoHelper::help_get_util_help(const std::string& msg) const
{
    // Only exactly "zh_CN" looks the key up, and a key missing from the catalogue falls back to
    // the key itself.
    if (isChinese) {
        if (const auto found = zh_msg.find(msg); found != zh_msg.end())
            return found->second + "\n";
    }
    return msg + "\n";
}

ZarvoDevice& get_device()
{
    // A function-local static, built once on the first call, so every caller shares one record.
    static ZarvoDevice device;
    return device;
}

void start_core_services()
{
    get_device();
    open_error_log(get_user_dir() / error_log_name);
    // What the data layer passes over is logged like any other failure.
    set_report_sink(&set_log_text);
    install_translator(get_os_language());
}

StartFailureNotice start_failure_notice()
{
    std::string title = _("ZARVO Performance Tool cannot start");
    title.pop_back();  // the line feed that `_` adds has no place in a window title
    return {title, start_failure_text()};
}

}  // namespace zarvo
