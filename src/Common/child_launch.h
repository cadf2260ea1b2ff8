#pragma once
// Inside the child launcher: what the two launchers (QProcess, and fork/exec
// for ThreadSanitizer builds) share. The build compiles exactly one of
// child_launch_qprocess.cpp and child_launch_fork.cpp; everything they have
// in common lives in child_process.cpp.

#include "Common/child_process.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QProcess;
class QProcessEnvironment;

namespace zarvo::child_launch {

// One child as a launcher saw it.
struct Launch {
    bool started = false;
    bool refused = false;  // not started: end_child_processes() has run
    std::string message;   // why it did not start, in the launcher's words
    ChildRun::End end = ChildRun::End::Exited;
    int exit_status = 0;
    int signal = 0;
    std::string output;
    std::string error_output;
};

// Starts command[0] (the vector is not empty) and runs it to its end within
// `limits`. Defined by the launcher the build picked.
Launch launch_child(const std::vector<std::string>& command, const ChildLimits& limits);

Launch not_started(std::string message);
Launch refused();

// The file a program name stands for: the name itself when it holds a
// directory part, else the first file of that name on the search path
// (also one that may not be run); empty when there is none.
QString program_file(const QString& program);

// A place in the process-wide table of running children, which
// end_child_processes() and the termination handler go through. Held for one
// launch; the table is lock-free so that a signal handler can read it.
// From its reservation until the child's id is held, the termination signals
// wait in this thread: their handler, running elsewhere, waits for the id.
class ChildSlot {
public:
    ChildSlot();
    ~ChildSlot();
    ChildSlot(const ChildSlot&) = delete;
    ChildSlot& operator=(const ChildSlot&) = delete;

    // False when every place is taken: the child must not be started.
    bool reserved() const { return slot_ != nullptr; }
    // Records the started child (its process group on POSIX, its process on
    // Windows). False when the children are being ended: the caller ends it.
    bool hold(std::int64_t id);
    // Called once the child has ended (or did not start) and before it is
    // reaped, so that its id is never used for another process.
    void release();
    // True once interrupt_child_processes() has run since the reservation.
    bool interrupted() const;

private:
    std::atomic<std::int64_t>* slot_ = nullptr;
    bool signals_held_ = false;
    unsigned interruptions_at_ = 0;
};

// Why a child may not start now: every place in the table is taken, or the
// children are being ended. Nothing when it may start.
std::optional<Launch> launch_refusal(const ChildSlot& slot);

// In a child between fork and exec (async-signal-safe): leads a process
// group of its own and takes the termination signals again.
void prepare_child_side() noexcept;

// True once end_child_processes() has run.
bool children_ending();

// Ends a child with everything it started in its process group (POSIX), or
// the child process itself (Windows). Safe on an id that has just ended.
void end_child(std::int64_t id);

// The environment of a child that talks to the device `android_serial`: the
// tool's own, with ANDROID_SERIAL set to it. Built in this one place.
QProcessEnvironment child_environment(const std::string& android_serial);
// The same as "NAME=value" entries, for execve.
std::vector<std::string> child_environment_entries(const std::string& android_serial);

// Has a QProcess child call prepare_child_side() (POSIX), so that end_child
// reaches whatever it starts.
void start_in_own_group(QProcess& child);

// One running child's clock and byte counts against its limits.
class ChildWatch {
public:
    ChildWatch(const ChildLimits& limits, const ChildSlot& slot);

    // How long to wait for the child's next output or end: never past the
    // time limit, and short enough to notice the other reasons to end it.
    int wait_ms() const;
    // Why the child must be ended now, if it must.
    std::optional<ChildRun::End> verdict(std::size_t output_bytes, std::size_t error_bytes) const;
    bool over_cap(std::size_t output_bytes, std::size_t error_bytes) const;

private:
    ChildLimits limits_;
    const ChildSlot& slot_;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace zarvo::child_launch
