// The child launcher of ThreadSanitizer builds (POSIX only). QProcess starts
// children with a vfork-style clone() that ThreadSanitizer cannot follow: the
// child runs on the parent's sanitizer state and every later report is
// false. This launcher uses plain fork() and exec, with the same pipes, limits
// and outcome as the QProcess one.

#include "Common/child_launch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zarvo::child_launch {
namespace {

// A pipe whose ends close with it.
struct Pipe {
    int ends[2] = {-1, -1};
    // Closed on exec: the child gets only the ends it is given as 0, 1 and 2.
    bool open()
    {
        if (pipe(ends) != 0)
            return false;
        fcntl(ends[0], F_SETFD, FD_CLOEXEC);
        fcntl(ends[1], F_SETFD, FD_CLOEXEC);
        return true;
    }
    void close_end(int which)
    {
        if (ends[which] >= 0)
            close(ends[which]);
        ends[which] = -1;
    }
    ~Pipe()
    {
        close_end(0);
        close_end(1);
    }
};

// Reads what `fd` holds now into `to`; false at its end (or a read error).
bool read_some(int fd, std::string& to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            to.append(buffer, static_cast<std::size_t>(count));
            return true;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// True once the child has ended; it is left unreaped, so its id stays its own.
bool has_ended(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

}  // namespace

Launch launch_child(const std::vector<std::string>& command, const ChildLimits& limits)
{
    ChildSlot slot;
    if (auto refusal = launch_refusal(slot))
        return std::move(*refusal);
    const std::string file = program_file(QString::fromStdString(command.front())).toStdString();
    if (file.empty())
        return not_started("no such program on the search path");
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Built before fork: the child may only call async-signal-safe functions.
    std::vector<std::string> environment_entries;
    std::vector<char*> envp;
    if (!limits.android_serial.empty()) {
        environment_entries = child_environment_entries(limits.android_serial);
        for (auto& entry : environment_entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
    }

    Pipe output;
    Pipe errors;
    Pipe failure;  // carries errno when exec fails; closes by itself when exec succeeds
    if (!output.open() || (limits.keep_errors && !errors.open()) || !failure.open())
        return not_started(std::strerror(errno));

    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on: the parent has threads.
        prepare_child_side();
        const int null_device = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(null_device, 0);
        dup2(output.ends[1], 1);
        dup2(limits.keep_errors ? errors.ends[1] : null_device, 2);
        if (envp.empty())
            execv(file.c_str(), argv.data());
        else
            execve(file.c_str(), argv.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] const auto written = write(failure.ends[1], &error, sizeof error);
        _exit(127);
    }
    if (pid < 0)
        return not_started(std::strerror(errno));
    // Also here, so that the group exists whichever process runs first.
    setpgid(pid, pid);
    output.close_end(1);
    errors.close_end(1);
    failure.close_end(1);
    int exec_error = 0;
    ssize_t got = 0;
    do
        got = read(failure.ends[0], &exec_error, sizeof exec_error);
    while (got < 0 && errno == EINTR);
    if (got == sizeof exec_error) {
        int status = 0;
        waitpid(pid, &status, 0);
        return not_started(std::strerror(exec_error));
    }
    if (!slot.hold(pid))
        end_child(pid);

    Launch launch;
    launch.started = true;
    const ChildWatch watch(limits, slot);
    std::optional<ChildRun::End> ended_by_us;
    // Both pipes are read as the child writes, so neither fills up.
    while (!ended_by_us && (output.ends[0] >= 0 || errors.ends[0] >= 0)) {
        pollfd fds[2];
        nfds_t count = 0;
        for (Pipe* pipe : {&output, &errors}) {
            if (pipe->ends[0] >= 0)
                fds[count++] = {pipe->ends[0], POLLIN, 0};
        }
        if (poll(fds, count, watch.wait_ms()) > 0) {
            for (nfds_t i = 0; i < count; ++i) {
                if (fds[i].revents == 0)
                    continue;
                Pipe& pipe = fds[i].fd == output.ends[0] ? output : errors;
                if (!read_some(pipe.ends[0], &pipe == &output ? launch.output : launch.error_output))
                    pipe.close_end(0);
            }
        }
        if ((ended_by_us = watch.verdict(launch.output.size(), launch.error_output.size())))
            end_child(pid);
    }
    // Standard output has ended; so does the child, normally at once: look
    // again soon, then less often.
    for (auto pause = std::chrono::microseconds(50); !has_ended(pid);
         pause = std::min(pause * 2, std::chrono::microseconds(5000))) {
        if (!ended_by_us && (ended_by_us = watch.verdict(launch.output.size(), launch.error_output.size())))
            end_child(pid);
        std::this_thread::sleep_for(pause);
    }
    slot.release();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (ended_by_us) {
        launch.end = *ended_by_us;
    } else if (WIFEXITED(status)) {
        launch.end = ChildRun::End::Exited;
        launch.exit_status = WEXITSTATUS(status);
    } else {
        launch.end = children_ending() || slot.interrupted() ? ChildRun::End::Stopped : ChildRun::End::Signalled;
        launch.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return launch;
}

}  // namespace zarvo::child_launch
