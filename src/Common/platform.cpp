#include "Common/platform.h"

#include "Common/errors.h"
#include "Common/utf8.h"

#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <version>

#if defined(_WIN32)
#include <windows.h>
// shellapi.h needs windows.h first
#include <shellapi.h>
#else
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#include <xlocale.h>
#endif
#endif

namespace zarvo {

std::string get_os_name()
{
#if defined(_WIN32)
    return "Windows";
#else
    utsname info{};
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
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (std::size_t{1} << 20))
        buffer.resize(buffer.size() * 2);
    if (error != 0)
        throw_system_error(std::error_code(error, std::generic_category()),
                           "cannot read the user database entry of user id " + std::to_string(user));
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
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        if (const char* value = std::getenv(name); value && *value) {
            code = value;
            break;
        }
    }
#endif
    code = code.substr(0, code.find_first_of(".@"));
    if (code.empty() || code == "C" || code == "POSIX")
        return std::nullopt;
    return code;
}

std::filesystem::path executable_dir()
{
#if defined(_WIN32)
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return std::filesystem::path(buffer).parent_path();
#elif defined(__APPLE__)
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    _NSGetExecutablePath(buffer.data(), &size);
    return std::filesystem::weakly_canonical(buffer.c_str()).parent_path();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

const char* platform_line_end()
{
#if defined(_WIN32)
    return "\r\n";
#else
    return "\n";
#endif
}

std::vector<std::string> capture_call_stack(int skip)
{
    std::vector<std::string> frames;
#if defined(_WIN32)
    void* addresses[64];
    const USHORT count = CaptureStackBackTrace(static_cast<DWORD>(skip + 1), 64, addresses, nullptr);
    for (USHORT i = 0; i < count; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%p", addresses[i]);
        frames.emplace_back(text);
    }
#else
    void* addresses[64];
    const int count = backtrace(addresses, 64);
    for (int i = skip + 1; i < count; ++i) {
        Dl_info info{};
        std::string frame;
        if (dladdr(addresses[i], &info) && info.dli_sname) {
            int status = 0;
            char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            frame = status == 0 && demangled ? demangled : info.dli_sname;
            std::free(demangled);
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "%p", addresses[i]);
            frame = text;
            if (info.dli_fname)
                frame += std::string(" in ") + std::filesystem::path(info.dli_fname).filename().string();
        }
        frames.push_back(std::move(frame));
    }
#endif
    return frames;
}

std::string path_to_utf8(const std::filesystem::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path path_from_utf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}


#if defined(_WIN32)
namespace {

// Appends the UTF-8 form of `piece`, written in code page `code_page`, to
// `out`; false when a byte cannot be decoded.
bool append_as_utf8(UINT code_page, std::string_view piece, std::wstring& wide, std::string& out)
{
    if (piece.empty())
        return true;
    if (piece.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    const int size = static_cast<int>(piece.size());
    const int wide_size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, piece.data(), size, nullptr, 0);
    if (wide_size <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(wide_size));
    MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, piece.data(), size, wide.data(), wide_size);
    const int utf8_size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
    const std::size_t old_size = out.size();
    out.resize(old_size + static_cast<std::size_t>(utf8_size));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, out.data() + old_size, utf8_size, nullptr, nullptr);
    return true;
}

}  // namespace
#endif

std::optional<std::size_t> decode_default_encoding(std::string& text)
{
#if defined(_WIN32)
    const UINT code_page = GetACP();
    if (code_page == CP_UTF8)
        return first_invalid_utf8(text);
    std::string out;
    out.reserve(text.size());
    std::wstring wide;
    // Line by line: a line feed is never part of a multi-byte character in
    // the ANSI code pages, and a failure is then placed at its line.
    std::size_t line_start = 0;
    while (line_start < text.size()) {
        const std::size_t feed = text.find('\n', line_start);
        const std::size_t line_end = feed == std::string::npos ? text.size() : feed + 1;
        if (!append_as_utf8(code_page, std::string_view(text).substr(line_start, line_end - line_start), wide, out))
            return line_start;
        line_start = line_end;
    }
    text = std::move(out);
    return std::nullopt;
#else
    return first_invalid_utf8(text);
#endif
}

std::optional<double> decimal_to_double(std::string_view text)
{
#if defined(__cpp_lib_to_chars)
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
#else
    // Without a floating-point from_chars (libc++ before 20): strtod in the
    // C locale, so that the decimal point is always ".".
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string terminated(text);
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(terminated.c_str(), &end, c_locale);
    if (errno == ERANGE || end != terminated.c_str() + terminated.size())
        return std::nullopt;
    return value;
#endif
}

void open_in_file_manager(const std::filesystem::path& folder)
{
#if defined(_WIN32)
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32)
        throw OSError("cannot show " + path_to_utf8(folder) + " in the file manager (error " +
                      std::to_string(result) + ")");
#else
#if defined(__APPLE__)
    const QString opener = "open";
#else
    // On Linux "open" is often another program entirely; xdg-open is the
    // desktop's way to show a folder.
    const QString opener = "xdg-open";
#endif
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(opener, {QString::fromStdString(path_to_utf8(folder))});
    if (!process.waitForStarted(-1))
        throw OSError("cannot run " + opener.toStdString() + " to show " + path_to_utf8(folder) + ": " +
                      process.errorString().toStdString());
    process.waitForFinished(-1);
#endif
}

}  // namespace zarvo
