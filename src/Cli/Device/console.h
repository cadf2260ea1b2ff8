#pragma once
// What the device subcommands need of the process and its terminal; the
// platform choices of the command line's device part, in one place.

#include <string>

namespace zarvo::cli {

// True when standard error is a terminal, where a progress line may be
// rewritten in place.
bool error_stream_is_terminal();

// Sets an environment variable of this process, inherited by every child it
// starts from then on.
void set_environment(const char* name, const std::string& value);

// Ctrl-C (SIGINT), SIGTERM and SIGHUP (taken as SIGTERM) ask the program to
// stop: the running adb child ends at once (interrupt_child_processes), and
// stop_signal() says which came. A second signal ends every child and the
// process at once, with exit status 128 + the signal.
void watch_for_stop_signals();
int stop_signal();

}  // namespace zarvo::cli
