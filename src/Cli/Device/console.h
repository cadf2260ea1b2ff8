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

// Ctrl-C (SIGINT) and SIGTERM only ask the program to stop: stop_signal()
// says which came. After watch_for_stop_signals() a second signal ends every
// child and the process at once (end_child_processes_on_termination).
void watch_for_stop_signals();
int stop_signal();
// The second signal ends the program at once, taking its children with it.
void end_at_next_signal();

}  // namespace zarvo::cli
