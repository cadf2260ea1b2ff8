#pragma once
// The rule the tool's lock files (one copy per account, one export per
// folder) share: only a live holder keeps a lock. What a power cut or a
// crash leaves (an empty file, one cut short, zeros, any bytes that name no
// running process on this machine) is stale whatever its age, and is taken
// over; only what cannot be removed (a folder in its place, a file that may
// not be changed) blocks.

#include <QLockFile>

#include <filesystem>
#include <string>

namespace zarvo {

struct LockAttempt {
    enum class Outcome {
        Taken,    // this process holds the lock now
        Held,     // a running process holds it
        Blocked,  // something that is no lock is in its place
    };
    Outcome outcome = Outcome::Taken;
    std::string reason;  // Blocked: what is in the way, for the error log
};

// Takes `lock`, whose file is `path`, when no running process holds it.
// Never waits.
LockAttempt take_lock(QLockFile& lock, const std::filesystem::path& path);

}  // namespace zarvo
