#pragma once
// Waiting on the clock for something another process or thread brings about.

#include <chrono>
#include <functional>
#include <thread>

namespace zarvo::test {

// Asks `done` every 50 ms until it says yes or `limit` has passed; then once more.
inline bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    using namespace std::chrono_literals;
    for (auto waited = 0ms; waited < limit; waited += 50ms) {
        if (done())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

}  // namespace zarvo::test
