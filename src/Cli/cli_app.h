#pragma once
// The command line for automated runs, zarvo-perf: a program of subcommands,
// each added to the one CLI11 app by a unit of its own. Data goes to `out`,
// diagnostics to `err`; the exit status is 0 (done, every gate passed), 1 (a
// gate failed) or 2 (bad input or usage).

#include <functional>
#include <iosfwd>
#include <memory>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace zarvo::cli {

inline constexpr int exit_passed = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;

inline constexpr const char* program_name = "zarvo-perf";

// Bad input or usage: the message is printed after "zarvo-perf: error: " and
// the program ends with exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Streams {
    std::ostream& out;
    std::ostream& err;
    bool err_is_terminal = false;
};

// What a subcommand runs once its options are parsed; returns the exit status.
using CommandRun = std::function<int(Streams&)>;

// Adds one subcommand to `app`; the chosen one's run is stored in `chosen`.
using CommandAdder = void (*)(CLI::App& app, CommandRun& chosen);

// The offline subcommands (summary, check, and report where it is built).
std::vector<CommandAdder> offline_commands();

// Parses `args` (the program's arguments, without its name) and runs the
// chosen subcommand. Help goes to `out` with exit status 0.
int run_zarvo_perf(const std::vector<std::string>& args, Streams& streams, std::span<const CommandAdder> commands);

}  // namespace zarvo::cli
