/*
 * Points the home variable at a fresh temporary folder while a TempHome lives, then restores or
 * unsets it. It reads the program's error log from there and splits it into messages. The file
 * also holds plain file helpers and a way to stop a folder's entries being removed. Without root
 * this drops the owner's write right; with root it uses chattr's immutable flag, since root passes
 * permission checks.
 */
#include "support/temp_home.h"

#include "Common/error_log.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace zarvo::test {
namespace {
#if defined(_WIN32)
constexpr const char* home_variable = "USERPROFILE";
#else
constexpr const char* home_variable = "HOME";
#endif
}  // namespace

void set_env(const char* name, const std::optional<std::string>& value)
{
#if defined(_WIN32)
    // On Windows, _putenv_s with an empty value removes the variable.
    _putenv_s(name, value ? value->c_str() : "");
#else
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
#endif
}

TempHome::TempHome()
{
    path_ = make_temp_dir("zarvo-home");
    // An absent home stays nullopt, so the destructor unsets it instead of setting it empty.
    if (const char* old = std::getenv(home_variable))
        old_home_ = old;
    set_env(home_variable, path_.string());
}

TempHome::~TempHome()
{
    set_env(home_variable, old_home_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempHome::error_log() const
{
    return path_ / "ZarvoPerformanceData" / error_log_name;
}

std::string TempHome::error_log_text() const
{
    std::error_code code;
    // A missing log reads as empty text, not an error.
    if (!std::filesystem::exists(error_log(), code))
        return {};
    return read_file(error_log());
}

std::vector<std::string> TempHome::error_log_messages() const
{
    std::string log;
    // Every \r is dropped so logs with CRLF line ends match the same pattern.
    for (const char c : error_log_text()) {
        if (c == '\r')
            continue;  // Windows line ends
        log += c;
    }
    // A header is a weekday, day, month, year and time, a [line:N] tag, ERROR, then a second
    // numeric timestamp ending in a colon. It counts only at the start of the text or right after
    // a newline.
    static const std::regex header(
        R"((^|\n)[A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} \[line:\d+\] ERROR )"
        R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:)");
    std::vector<std::string> messages;
    std::size_t message_start = std::string::npos;
    // A message runs from the end of one header to the start of the next. The newline before a
    // header belongs to that match, so messages do not end with it. Text before the first header
    // is dropped.
    for (auto it = std::sregex_iterator(log.begin(), log.end(), header); it != std::sregex_iterator(); ++it) {
        const auto at = static_cast<std::size_t>(it->position());
        if (message_start != std::string::npos)
            messages.push_back(log.substr(message_start, at - message_start));
        message_start = at + static_cast<std::size_t>(it->length());
    }
    if (message_start != std::string::npos) {
        std::string last = log.substr(message_start);
        // Only the last message can carry the file's final newline, so just one is trimmed.
        if (!last.empty() && last.back() == '\n')
            last.pop_back();
        messages.push_back(std::move(last));
    }
    return messages;
}

std::string read_file(const std::filesystem::path& file)
{
    // A file that cannot be opened yields an empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& file, const std::string& content)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

bool make_unremovable(const std::filesystem::path& dir)
{
#if defined(_WIN32)
    (void)dir;
    // Windows gets no protection here, and false tells the caller none was applied.
    return false;
#else
    // Without root, removing the owner's write right on the folder stops entries in it from being
    // created or removed.
    if (geteuid() != 0) {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
        return true;
    }
    // Success is chattr's exit status, so a missing chattr or an unsupported filesystem gives
    // false.
    const std::string command = "chattr +i '" + dir.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
#endif
}

void undo_unremovable([[maybe_unused]] const std::filesystem::path& dir)
{
#if !defined(_WIN32)
    if (geteuid() != 0) {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        return;
    }
    const std::string command = "chattr -i '" + dir.string() + "' 2>/dev/null";
    // The result is ignored; undoing is best effort.
    [[maybe_unused]] const int ignored = std::system(command.c_str());
#endif
}

}  // namespace zarvo::test
