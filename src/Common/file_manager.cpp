// Windows shows a folder through the shell's own call; elsewhere a program of
// the desktop does, and its name differs between macOS and the other
// systems. Hence the #ifdefs.

#include "Common/file_manager.h"

#include "Data/errors.h"
#include "Data/utf8.h"

#include <string>

#if defined(_WIN32)
#include <windows.h>
// shellapi.h needs windows.h first
#include <shellapi.h>
#else
#include "Common/child_process.h"

#include <chrono>
#endif

namespace zarvo {

#if !defined(_WIN32)
namespace {

#if defined(__APPLE__)
constexpr const char* opener = "open";
#else
// On Linux "open" is often another program entirely; xdg-open is the
// desktop's way to show a folder.
constexpr const char* opener = "xdg-open";
#endif

// Without a desktop session xdg-open runs the file manager itself and waits
// for it; ending the opener would close the window the user asked for, so
// the time limit is one no user reaches.
ChildLimits opener_limits()
{
    ChildLimits limits;
    limits.time_limit = std::chrono::hours(24);
    return limits;
}

std::string why_not_run(const ChildRun& run)
{
    switch (run.outcome) {
    case ChildRun::Outcome::ProgramNotFound:
        return "no such program on the search path (" + run.message + ")";
    case ChildRun::Outcome::NotPermitted:
        return "the program file may not be run (" + run.message + ")";
    case ChildRun::Outcome::Refused:
        return "the tool is closing";
    case ChildRun::Outcome::StartFailed:
    case ChildRun::Outcome::Finished:
        break;
    }
    return run.message;
}

}  // namespace
#endif

void open_in_file_manager(const std::filesystem::path& folder)
{
#if defined(_WIN32)
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32)
        throw OSError("cannot show " + path_to_utf8(folder) + " in the file manager (error " +
                      std::to_string(result) + ")");
#else
    // How the opener ended, its exit status included, says nothing the user
    // needs: it has done what it could.
    const ChildRun run = run_child({opener, path_to_utf8(folder)}, opener_limits());
    if (run.outcome != ChildRun::Outcome::Finished)
        throw OSError(std::string("cannot run ") + opener + " to show " + path_to_utf8(folder) + ": " +
                      why_not_run(run));
#endif
}

}  // namespace zarvo
