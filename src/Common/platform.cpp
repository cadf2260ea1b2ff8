// The operating system answers each of these facts its own way: hence the
// #ifdefs, one per fact.

#include "Common/platform.h"

#include "Data/errors.h"
#include "Data/utf8.h"

#include <QLocale>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif
#endif

namespace zarvo {

std::string get_os_name()
{
#if defined(_WIN32)
    return "Windows";
#else
    utsname info{};
    // A failed uname gives an empty name, which is_windows then reads as not Windows.
    if (uname(&info) != 0)
        return {};
    return info.sysname;
#endif
}

bool is_windows()
{
    return get_os_name() == "Windows";
}

#if !defined(_WIN32)
namespace {

// The home directory in the real user's own entry of the user database.
std::filesystem::path account_home_dir()
{
    const uid_t user = getuid();
    // sysconf answers -1 when it has no suggested size; the buffer then starts at 1024 bytes.
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    // Each ERANGE doubles the buffer, for example from 1024 to 2048 to 4096 bytes, up to 1 MiB. An
    // ERANGE at that size ends the loop and is thrown below.
    while ((error = getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (std::size_t{1} << 20))
        buffer.resize(buffer.size() * 2);
    if (error != 0)
        throw_system_error(std::error_code(error, std::generic_category()),
                           "cannot read the user database entry of user id " + std::to_string(user));
    // getpwuid_r returns 0 with a null result when the user id has no entry, so both that case and
    // an empty home field end here.
    if (!found || !found->pw_dir || !*found->pw_dir)
        throw OSError("no home directory: HOME is empty or not set, and the user database has none for "
                      "user id " + std::to_string(user));
    return std::filesystem::path(found->pw_dir);
}

}  // namespace
#endif

std::filesystem::path home_dir()
{
#if defined(_WIN32)
    if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile && *profile)
        return std::filesystem::path(profile);
    // Qt's home location is used when USERPROFILE is unset or empty.
    return path_from_utf8(QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString());
#else
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home);
    // Qt would answer the file system root here, and the tool's folders
    // would be made there.
    return account_home_dir();
#endif
}

std::optional<std::string> default_locale_code()
{
    std::string code;
#if defined(_WIN32) || defined(__APPLE__)
    // GUI programs on these systems get no locale variables; ask the system.
    code = QLocale::system().name().toStdString();
#else
    // LC_ALL wins over LC_CTYPE, which wins over LANG; an empty variable is skipped.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        if (const char* value = std::getenv(name); value && *value) {
            code = value;
            break;
        }
    }
#endif
    // Cuts off the encoding and the modifier: "zh_CN.UTF-8" gives "zh_CN", and "de_DE@euro" gives
    // "de_DE". When the code has neither, npos keeps the whole string.
    code = code.substr(0, code.find_first_of(".@"));
    if (code.empty() || code == "C" || code == "POSIX")
        return std::nullopt;
    return code;
}

std::filesystem::path executable_path()
{
#if defined(_WIN32)
    std::wstring buffer(32768, L'\0');
    // The returned length leaves out the terminating null, so the resize keeps only the path's
    // characters.
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return std::filesystem::path(buffer);
#elif defined(__APPLE__)
    uint32_t size = 0;
    // The first call only reports the needed size, which counts the terminating null; c_str below
    // leaves that null out of the path.
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    _NSGetExecutablePath(buffer.data(), &size);
    return std::filesystem::weakly_canonical(buffer.c_str());
#else
    return std::filesystem::read_symlink("/proc/self/exe");
#endif
}

std::filesystem::path executable_dir()
{
    return executable_path().parent_path();
}

const char* platform_line_end()
{
#if defined(_WIN32)
    return "\r\n";
#else
    return "\n";
#endif
}

void name_current_thread(const char* name)
{
#if defined(__APPLE__)
    pthread_setname_np(name);
#elif !defined(_WIN32)
    // Linux takes at most 15 bytes and refuses a longer name whole.
    char cut[16] = {};
    // snprintf writes at most 15 characters plus the terminating null, so a longer name is cut
    // rather than refused.
    std::snprintf(cut, sizeof cut, "%s", name);
    pthread_setname_np(pthread_self(), cut);
#else
    (void)name;
#endif
}

}  // namespace zarvo
