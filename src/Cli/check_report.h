#pragma once
// What zarvo-perf check found, and its three forms: a line per gate for the
// terminal, JSON, and a JUnit XML report for CI (one testcase per gate).

#include "Data/perf_gate.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::cli {

struct GateOutcome {
    Gate gate;
    GateResult result;
};

struct CheckReport {
    std::string log_file;
    std::optional<std::string> reference_file;
    std::vector<GateOutcome> outcomes;

    bool passed() const;
};

// "PASS  fps_1pct_low>=68  value 70.2, limit 68", or FAIL with the reason
// when there is no value to compare. No line end.
std::string gate_line(const GateOutcome& outcome);

// {"log", "reference", "passed", "gates": [{"gate", "key", "op", "value",
// "limit", "reference_value", "passed", "message"}]}; numbers as shown.
nlohmann::ordered_json check_json(const CheckReport& report);

// The JUnit XML report: one testsuite "zarvo-perf check" with a testcase per
// gate, named by the gate's text; a failed gate has a <failure> whose message
// holds the value and the limit. Names and paths go through xml_escaped.
std::string check_junit(const CheckReport& report);

// `text` as XML text or an attribute's value: markup_text, then & < > " '
// and tab, line feed and carriage return as references.
std::string xml_escaped(std::string_view text);

}  // namespace zarvo::cli
