#pragma once
// How often the threads of this process named `name` have gone to sleep and
// been woken (their voluntary context switches), as the system counts them.

#include <filesystem>
#include <fstream>
#include <string>

namespace zarvo::test {

// -1 when no thread has that name (Linux names are cut to 15 bytes).
inline long wakeups_of(const std::string& name)
{
    long total = -1;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name)
            continue;
        std::ifstream status(task.path() / "status");
        const std::string field = "voluntary_ctxt_switches:";
        for (std::string line; std::getline(status, line);)
            if (line.rfind(field, 0) == 0)
                total = (total < 0 ? 0 : total) + std::stol(line.substr(field.size()));
    }
    return total;
}

}  // namespace zarvo::test
