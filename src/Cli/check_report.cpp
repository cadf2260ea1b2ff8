/*
 * Turns a CheckReport into a terminal line per gate and into JSON. gate_message is shared by both,
 * so the line and the JSON "message" field always say the same thing. check_junit reuses gate_line
 * and relies on the verdict being followed by two spaces. Text that goes into JSON passes through
 * markup_text first.
 */
#include "Cli/check_report.h"

#include "Cli/cli_app.h"
#include "Cli/number_text.h"
#include "Data/session_text.h"
#include "Data/summary_keys.h"
#include "Data/utf8.h"

#include <algorithm>

namespace zarvo::cli {

namespace {

// "value 70.2, limit 68 (ref 65)", or the reason there is nothing to compare.
std::string gate_message(const GateOutcome& outcome)
{
    const GateResult& result = outcome.result;
    // A reason is set when there is nothing to compare, and it replaces the whole numeric message.
    if (!result.reason.empty())
        return result.reason;
    // value_cell formats by the gate's row and writes "n/a" for a missing value. The limit is
    // added only when set, and the reference only when the result carries one, e.g. "value 70.2,
    // limit 68 (ref 65)".
    std::string message = "value " + value_cell(outcome.gate.row, result.value, "n/a");
    if (result.limit)
        message += ", limit " + number_text(*result.limit);
    if (result.reference)
        message += " (ref " + value_cell(outcome.gate.row, result.reference, "n/a") + ")";
    return message;
}

nlohmann::ordered_json optional_number(const std::optional<double>& value)
{
    // An absent number becomes JSON null rather than being left out, so every gate object has the
    // same keys.
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

bool CheckReport::passed() const
{
    // With no outcomes all_of is true, so an empty report passes.
    return std::all_of(outcomes.begin(), outcomes.end(), [](const GateOutcome& o) { return o.result.passed; });
}

std::string gate_line(const GateOutcome& outcome)
{
    // Verdict, gate text and message are separated by two spaces; check_junit cuts the failure
    // message at the first two spaces to drop the verdict.
    return std::string(outcome.result.passed ? "PASS" : "FAIL") + "  " + outcome.gate.text + "  " +
           gate_message(outcome);
}

nlohmann::ordered_json check_json(const CheckReport& report)
{
    nlohmann::ordered_json gates = nlohmann::ordered_json::array();
    for (const GateOutcome& outcome : report.outcomes) {
        gates.push_back({{"gate", markup_text(outcome.gate.text)},
                         {"key", summary_key(outcome.gate.row)},
                         {"op", gate_op_text(outcome.gate.op)},
                         {"value", optional_number(outcome.result.value)},
                         {"limit", optional_number(outcome.result.limit)},
                         {"reference_value", optional_number(outcome.result.reference)},
                         {"passed", outcome.result.passed},
                         {"message", markup_text(gate_message(outcome))}});
    }
    // Names reach JSON as text its encoder takes, whatever bytes they hold.
    return {{"log", markup_text(report.log_file)},
            {"reference", report.reference_file ? nlohmann::ordered_json(markup_text(*report.reference_file))
                                                : nlohmann::ordered_json(nullptr)},
            {"passed", report.passed()},
            {"gates", gates}};
}

}  // namespace zarvo::cli
