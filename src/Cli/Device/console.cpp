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

extern "C" void on_stop_signal(int signal_number)
{
    stop_signal_number.store(signal_number);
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
}

int stop_signal()
{
    return stop_signal_number.load();
}

void end_at_next_signal()
{
    end_child_processes_on_termination();
}

}  // namespace zarvo::cli
