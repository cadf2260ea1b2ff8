#include "Cli/Device/console.h"

#include "Common/child_process.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zarvo::cli {

namespace {

std::atomic<int> stop_signal_number{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The first signal asks the program to stop: the adb child it waits for, if
// any, ends at once, so that the wait ends. A second ends it all at once.
// Async-signal-safe only.
extern "C" void on_stop_signal(int signal_number)
{
#if defined(SIGHUP)
    // A closed terminal asks what SIGTERM asks.
    if (signal_number == SIGHUP)
        signal_number = SIGTERM;
#endif
    int none = 0;
    if (!stop_signal_number.compare_exchange_strong(none, signal_number))
        end_child_processes_and_exit(128 + signal_number);
    interrupt_child_processes();
}

}  // namespace

bool error_stream_is_terminal()
{
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

void set_environment(const char* name, const std::string& value)
{
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

void watch_for_stop_signals()
{
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
#if defined(SIGHUP)
    std::signal(SIGHUP, on_stop_signal);
#endif
}

int stop_signal()
{
    return stop_signal_number.load();
}

}  // namespace zarvo::cli
