/*
 * Builds the one CLI11 app, lets each adder register its subcommand, and turns parsing into an
 * exit status. Parsing only records the chosen subcommand's run in `chosen`. That run is called
 * afterwards, outside CLI11, and each exception it throws is printed after the program name and
 * ends with status 2. Help requests print to `out` with status 0. Parse errors print to `err` with
 * a hint naming the relevant help.
 */
#include "Cli/cli_app.h"

#include "Data/errors.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <ostream>

namespace zarvo::cli {

int run_zarvo_perf(const std::vector<std::string>& args, Streams& streams, std::span<const CommandAdder> commands)
{
    CLI::App app("Performance logs of the Zarvo headset, for automated runs.", program_name);
    app.require_subcommand(1);
    // Options are the same on every platform: on Windows CLI11 would take an
    // argument such as /tmp/x.csv for an option "/tmp".
    app.allow_windows_style_options(false);
    app.footer("Exit status: 0 done (every gate passed), 1 a gate failed, 2 bad input or usage.\n"
               "Run 'zarvo-perf COMMAND --help' for a command's options.");
    CommandRun chosen;
    for (const CommandAdder add : commands)
        add(app, chosen);

    // A first word that names no command is told as such, with the commands
    // there are (CLI11 would only say that a subcommand is required).
    const CLI::App& all = app;
    // An empty filter makes get_subcommands return every subcommand added, parsed or not.
    const auto commands_known = all.get_subcommands(std::function<bool(const CLI::App*)>{});
    const auto named = [&](const std::string& word) {
        return std::any_of(commands_known.begin(), commands_known.end(),
                           [&](const CLI::App* sub) { return sub->check_name(word); });
    };
    // Only a first word that is not empty and does not start with '-' is judged here, so "--help"
    // still reaches CLI11. For example, "zarvo-perf sumary" stops here with status 2 and the list
    // of commands.
    if (!args.empty() && !args.front().empty() && args.front().front() != '-' && !named(args.front())) {
        std::string names;
        for (const CLI::App* sub : commands_known)
            names += (names.empty() ? "" : ", ") + sub->get_name();
        streams.err << program_name << ": error: unknown command '" << args.front() << "'; the commands are "
                    << names << "\nRun '" << program_name << " --help' for more information.\n";
        return exit_usage;
    }

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // Shows the help of the last subcommand parsed, or the program's own help when none was
        // parsed.
        const CLI::App* shown = &app;
        for (const CLI::App* sub : app.get_subcommands())
            shown = sub;
        streams.out << shown->help();
        return exit_passed;
    } catch (const CLI::CallForAllHelp&) {
        streams.out << app.help("", CLI::AppFormatMode::All);
        return exit_passed;
    } catch (const CLI::ParseError& error) {
        streams.err << program_name << ": error: " << error.what() << '\n';
        // The hint points at the parsed subcommand's help when there is one, e.g. "Run 'zarvo-perf
        // check --help'".
        const auto subs = app.get_subcommands();
        streams.err << "Run '" << program_name << (subs.empty() ? "" : " " + subs.front()->get_name())
                    << " --help' for more information.\n";
        return exit_usage;
    }
    // `chosen` is still empty when no subcommand's callback stored a run.
    if (!chosen)
        return exit_usage;
    try {
        return chosen(streams);
    } catch (const UsageError& error) {
        streams.err << program_name << ": error: " << error.what() << '\n';
    } catch (const ZarvoError& error) {
        streams.err << program_name << ": error: " << error.what() << '\n';
    } catch (const std::exception& error) {
        streams.err << program_name << ": error: " << error.what() << '\n';
    }
    return exit_usage;
}

}  // namespace zarvo::cli
