#pragma once
// Running one external program and turning its standard output into text.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// The default bounds on one child: far above any real answer, so that a
// child past one is hung or broken.
inline constexpr std::chrono::milliseconds default_time_limit = std::chrono::seconds(60);
inline constexpr std::size_t default_output_cap = std::size_t{16} << 20;  // bytes

// Bounds on one child. Past either limit the child is ended, with whatever it
// started in its process group, and the run says why.
struct ChildLimits {
    std::chrono::milliseconds time_limit = default_time_limit;
    std::size_t output_cap = default_output_cap;  // bytes of standard output, and of kept standard error
    bool keep_errors = false;  // capture standard error; else it is thrown away as written
    // The device adb talks to: ANDROID_SERIAL in the child's environment, the
    // rest of it as the tool was started. Empty leaves the environment alone.
    std::string android_serial{};
};

struct ChildRun {
    enum class Outcome {
        Finished,         // the child ran and ended (see `end`)
        ProgramNotFound,  // no file by the program's name
        NotPermitted,     // the file exists but cannot be run (no execute right, a folder, not a
                          // program for this system, a script whose interpreter is missing)
        StartFailed,      // it exists and looks runnable, yet could not be started
        Refused,          // not started: end_child_processes() has run
    };
    // How a child that ran came to its end.
    enum class End {
        Exited,          // by itself, with `exit_status`
        Signalled,       // by a signal that the tool did not send (`signal`; a crash on Windows)
        TimedOut,        // past its time limit, ended by the tool
        OutputTooLarge,  // past the output cap, ended by the tool
        Stopped,         // ended by end_child_processes()
    };
    Outcome outcome = Outcome::Finished;
    End end = End::Exited;
    int exit_status = 0;
    int signal = 0;
    std::string output;        // the raw bytes of standard output
    std::string error_output;  // the raw bytes of standard error, when kept
    std::string message;       // why the child did not start, in the launcher's words
};

// Starts command[0] with the other elements as its arguments, directly (no
// command interpreter), as the leader of a process group of its own (POSIX),
// and waits for it within `limits`. Standard input is empty; both pipes are
// drained while the child runs, so it never stalls on a full pipe. Works from
// any thread, with or without a Qt application object.
ChildRun run_child(const std::vector<std::string>& command, const ChildLimits& limits = {});

// The text of a child's standard output: strict UTF-8 (throws ValueError on
// the first invalid byte), CR LF and lone CR turned into LF, white space
// removed at both ends.
std::string child_output_text(std::string_view bytes);

// The same for the error log, never failing: bytes that are not UTF-8 become
// U+FFFD.
std::string child_output_for_log(std::string_view bytes);

// For the program's end: ends every running child with its process group,
// and refuses new ones from then on. The calls that waited for those children
// return at once, their runs `Stopped`. Safe from any thread, any number of
// times.
void end_child_processes();
// True once end_child_processes() has run.
bool child_processes_ending();

// On POSIX, SIGTERM, SIGINT and SIGHUP end every running child and then the
// process (exit status 128 + the signal's number). Nothing elsewhere.
void end_child_processes_on_termination();

// For a signal handler (async-signal-safe): ends every running child with its
// process group at once, and the calls that waited for them return, their
// runs `Stopped`; children started afterwards run as usual. A program that
// carries on after a signal calls this.
void interrupt_child_processes() noexcept;

// For a signal handler (async-signal-safe): ends every running child, as
// end_child_processes() does, then the process with `exit_status`.
[[noreturn]] void end_child_processes_and_exit(int exit_status) noexcept;

}  // namespace zarvo
