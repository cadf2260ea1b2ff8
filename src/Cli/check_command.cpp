/*
 * Implements the check command, which judges a log's summary, or one marked stretch, against
 * --gate expressions and exits with exit_passed or exit_failed by the result. Gates are parsed
 * first, then output paths are checked against the inputs, then the logs are read. The reference
 * is either a second log or, with --baseline, a median summary from the history source, wrapped as
 * a SessionInput so both go through the same judging. Each outcome is printed as a line and may
 * also be written as JUnit XML or JSON.
 */
#include "Cli/check_command.h"

#include "Cli/baseline_source.h"
#include "Cli/output_file.h"
#include "Cli/session_input.h"
#include "Data/csv_reader.h"
#include "Data/session_clock.h"
#include "Data/utf8.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <ostream>

namespace zarvo::cli {

namespace {

// The message, then the gate with a caret under the fault (without the last line end).
std::string pointed(const std::string& message, const std::string& gate, std::size_t position)
{
    std::string text = message + "\n" + caret_lines(gate, position);
    text.pop_back();
    return text;
}

// The gate on one stretch: the session's and the reference's stretch of that
// name. A stretch that is not there fails the gate, saying so.
GateResult judge_stretch(const Gate& gate, const std::string& name, const SessionInput& session,
                         const SessionInput* reference)
{
    // A stretch missing from the session fails just this gate with a reason instead of throwing,
    // so the other gates are still judged and reported.
    const StretchSummary* ours = find_stretch(session.stretches, name);
    if (!ours) {
        GateResult missing;
        missing.reason = "no stretch \"" + name + "\" in " + session.log_file;
        return missing;
    }
    const StretchSummary* theirs = reference ? find_stretch(reference->stretches, name) : nullptr;
    // Only a gate whose limit is based on ref needs the reference's stretch; a fixed limit is
    // judged with theirs null. A ref gate reaches here only with a reference, since parse_gates
    // refuses it without --reference or --baseline, and the baseline fills reference.
    if (gate.limit.base == GateLimit::Base::reference && !theirs) {
        GateResult missing;
        missing.reason = "no stretch \"" + name + "\" in the reference " + reference->log_file;
        return missing;
    }
    return judge_gate(gate, ours->summary, theirs ? &theirs->summary : nullptr);
}

}  // namespace

// Parses the gates in order. The first bad one throws a UsageError with the gate text and a caret
// at the syntax error's position, or at the limit when the gate compares with ref and
// have_reference is false.
std::vector<Gate> parse_gates(const std::vector<std::string>& texts, bool have_reference)
{
    std::vector<Gate> gates;
    for (const std::string& text : texts) {
        try {
            gates.push_back(parse_gate(text));
        } catch (const GateSyntaxError& error) {
            throw UsageError(pointed("bad gate: " + error.reason(), text, error.position()));
        }
        const Gate& gate = gates.back();
        if (!have_reference && gate.limit.base == GateLimit::Base::reference)
            throw UsageError(pointed("the gate compares with ref, but no --reference log was given", text,
                                     gate.limit_position));
    }
    return gates;
}

void add_check_command(CLI::App& app, CommandRun& chosen)
{
    struct Options {
        std::string log;
        std::optional<std::string> reference;
        std::vector<std::string> gates;
        std::optional<std::string> junit;
        std::optional<std::string> json;
        std::optional<std::string> baseline;
        std::optional<std::string> history;
        std::optional<std::string> device;
        std::optional<std::string> stretch;
        std::optional<std::string> markers;
    };
    // Options are shared so the runner can read what CLI11 wrote after this function has returned.
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("check", "Judges a performance log against gates, for CI.");
    command->add_option("LOG", options->log, "the performance log (a .csv file)")->required();
    command->add_option("--reference", options->reference, "a reference log that gates may compare with as ref")
        ->type_name("REF");
    command
        ->add_option("--gate", options->gates,
                     "KEY OP VALUE, OP one of < <= > >= ==, VALUE a number or ref, ref-2%, ref+0.5 "
                     "(e.g. 'fps_1pct_low>=68', 'frame_time_p99<=ref+5%'); repeatable")
        ->required()
        ->allow_extra_args(false)
        ->type_name("EXPR");
    // --baseline excludes --reference, so ref has a single source.
    command
        ->add_option("--baseline", options->baseline,
                     "ref is the median of the last N sessions of the log's app in the history (history: 5)")
        ->type_name("history[:N]")
        ->excludes("--reference");
    command->add_option("--history", options->history, "the history's URL (sqlite:///FILE or postgresql://...)")
        ->type_name("URL");
    command->add_option("--device", options->device, "with --baseline: only sessions on this headset model")
        ->type_name("MODEL");
    command->add_option("--junit", options->junit, "also write a JUnit XML report to FILE")->type_name("FILE");
    command->add_option("--json", options->json, "also write the results as JSON to FILE")->type_name("FILE");
    command->add_option("--stretch", options->stretch,
                        "judge only this stretch of the log's markers (against the reference's stretch of that name)")
        ->type_name("NAME");
    command->add_option("--markers", options->markers, "the markers file (default: LOG.markers.json beside LOG)")
        ->type_name("FILE");
    command->footer("Keys: fps_avg fps_min fps_1pct_low frame_time_p50 frame_time_p95 frame_time_p99\n"
                    "invalid_frames invalid_frames_pct cpu_util_avg cpu_util_max gpu_util_avg gpu_util_max\n"
                    "cpu_temp_max gpu_temp_max used_memory_max available_memory_min refresh_rate samples duration_s\n"
                    "Exit status: 0 every gate passed, 1 a gate failed, 2 bad input or usage.");
    command->callback([options, &chosen] {
        chosen = [options](Streams& streams) {
            // Every gate is checked before any log is read, so a typo costs no time.
            const auto gates = parse_gates(options->gates, options->reference || options->baseline);
            std::optional<BaselineRequest> baseline_request;
            if (options->baseline) {
                // The --baseline text is checked before whether the history is reachable, so a
                // malformed value is reported as such in any build.
                const int sessions = baseline_sessions_of(*options->baseline);
                if (!baseline_source())
                    throw UsageError("--baseline needs the history, which this build of zarvo-perf cannot reach");
                // The app comes from the log's file name, as history add takes it, so the baseline
                // looks at sessions of that app.
                const std::string name = path_to_utf8(path_from_utf8(options->log).filename());
                const auto app = app_name_of(name);
                if (!app)
                    throw UsageError("--baseline takes the app from the log's name, and " + name + " names none");
                baseline_request = BaselineRequest{std::string(*app), options->device, std::nullopt, sessions, std::nullopt,
                                                   options->history};
            }
            // And no file is written over a log it reads, or where no file may be replaced.
            std::vector<std::string> inputs{options->log};
            if (options->reference)
                inputs.push_back(*options->reference);
            // Each output path given is checked against the input logs before any log is read or
            // any file is written.
            for (const auto& output : {options->junit, options->json})
                if (output)
                    check_output(*output, inputs);
            const SessionInput session = read_session(options->log, options->markers);
            std::optional<SessionInput> reference;
            if (options->reference)
                reference = read_session(*options->reference);
            if (baseline_request) {
                // The builds before this one: a session already added for this log is not its own baseline.
                if (!session.samples.empty())
                    baseline_request->before = static_cast<double>(session.samples.front().timeStamp) /
                                               ticks_per_second(session.summary.clock_unit);
                baseline_request->stretch = options->stretch;
                // The source throws UsageError when the history cannot give a baseline.
                const BaselineSummary baseline = baseline_source()(*baseline_request);
                std::string ids;
                for (const std::int64_t id : baseline.sessions)
                    ids += (ids.empty() ? "" : ", ") + std::to_string(id);
                streams.out << "baseline: the median of session" << (baseline.sessions.size() == 1 ? " " : "s ")
                            << ids << (options->stretch ? " in the stretch " + *options->stretch : std::string())
                            << " in " << baseline.history << '\n';
                // The baseline becomes a reference with no log: its name lists the ids, and with
                // --stretch its median is also stored under that stretch's name, since the source
                // already took the median over that stretch, so judge_stretch finds it.
                reference.emplace();
                reference->log_file = "history:" + ids;
                reference->summary = baseline.summary;
                if (options->stretch)
                    reference->stretches.push_back({Stretch{*options->stretch}, baseline.summary});
            }
            if (options->stretch) {
                streams.err << marker_problem_lines(session);
                // Marker problems are printed only for logs that were read; a baseline reference
                // has no markers file.
                if (reference && !baseline_request)
                    streams.err << marker_problem_lines(*reference);
            }

            // outcomes starts empty and gets one entry per gate, in the gates' order.
            CheckReport report{session.log_file, reference ? std::optional(reference->log_file) : std::nullopt, {}};
            for (const Gate& gate : gates) {
                report.outcomes.push_back({gate, options->stretch ? judge_stretch(gate, *options->stretch, session,
                                                                                  reference ? &*reference : nullptr)
                                                                  : judge_gate(gate, session.summary,
                                                                               reference ? &reference->summary : nullptr)});
                streams.out << gate_line(report.outcomes.back()) << '\n';
            }
            if (options->junit)
                write_output(*options->junit, check_junit(report), streams.err);
            if (options->json)
                write_output(*options->json, check_json(report).dump(2) + "\n", streams.err);
            // A single failed gate gives exit_failed.
            return report.passed() ? exit_passed : exit_failed;
        };
    });
}

}  // namespace zarvo::cli
