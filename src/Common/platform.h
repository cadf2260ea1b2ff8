#pragma once
// The facts about the operating system and the user that differ between
// Windows, macOS and Linux. The rest of the system makes its choices with
// is_windows(); the few units that must call the platform's own interfaces
// keep a small #ifdef of their own and say why at their top.

#include <filesystem>
#include <optional>
#include <string>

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

// The running executable, and the directory that really holds it, as the
// platform reports them (not derived from argv[0]).
std::filesystem::path executable_path();
std::filesystem::path executable_dir();

// The line end of text files on this platform.
const char* platform_line_end();

// Names the calling thread as the system's tools (top -H, a debugger) show it;
// a name longer than the platform allows is cut. Does nothing on Windows.
void name_current_thread(const char* name);

}  // namespace zarvo
