#pragma once
// The few facts that differ between Windows, macOS and Linux. Every #ifdef on
// the platform lives in platform.cpp, but for the log code's own text decoding
// and decimal conversion (Data/); the rest of the system asks is_windows().

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// The operating system's name as the platform reports it: "Windows",
// "Darwin", "Linux", ...
std::string get_os_name();

// True exactly when get_os_name() is "Windows".
bool is_windows();

// The user's home directory: the user profile on Windows; elsewhere $HOME or,
// when HOME is unset or empty, the home in the real user's entry of the user
// database. Throws when it has none.
std::filesystem::path home_dir();

// The user's default locale as language and territory ("zh_CN"), without an
// encoding suffix; nothing when no locale is set.
std::optional<std::string> default_locale_code();

// The directory that really holds the running executable, as the platform
// reports it (not derived from argv[0]).
std::filesystem::path executable_dir();

// The line end of text files on this platform.
const char* platform_line_end();

// The current call stack, innermost frame first, as readable as the platform
// can make it. `skip` drops that many innermost frames.
std::vector<std::string> capture_call_stack(int skip = 0);

// Paths are kept as std::filesystem::path; these convert to and from UTF-8
// text without going through the narrow code page on Windows.
std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(const std::string& text);

// Names the calling thread as the system's tools (top -H, a debugger) show it;
// a name longer than the platform allows is cut. Does nothing on Windows.
void name_current_thread(const char* name);

// Shows `folder` in the desktop's file manager: the shell's default action on
// Windows (returns at once); elsewhere the opener program ("open" on macOS,
// "xdg-open" on other systems) started with the folder as its one argument,
// waited for, its exit status ignored. Throws when the opener cannot be run.
void open_in_file_manager(const std::filesystem::path& folder);

}  // namespace zarvo
