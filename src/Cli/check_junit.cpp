// The JUnit XML report, written by hand: three elements and their
// attributes need no XML library, and every build writes the same bytes.

#include "Cli/check_report.h"

#include "Cli/cli_app.h"
#include "Data/utf8.h"

#include <string_view>

namespace zarvo::cli {

std::string xml_escaped(std::string_view text)
{
    std::string out;
    for (const char c : markup_text(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // Written as references so that an attribute keeps them: a parser
        // turns raw ones into spaces.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

std::string attribute(std::string_view name, std::string_view value)
{
    return " " + std::string(name) + "=\"" + xml_escaped(value) + "\"";
}

}  // namespace

std::string check_junit(const CheckReport& report)
{
    std::size_t failures = 0;
    for (const GateOutcome& outcome : report.outcomes)
        failures += outcome.result.passed ? 0 : 1;
    const std::string tests = std::to_string(report.outcomes.size());
    const std::string failed = std::to_string(failures);

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites" + attribute("name", program_name) + attribute("tests", tests) + attribute("failures", failed) +
           ">\n";
    xml += "  <testsuite" + attribute("name", "zarvo-perf check") + attribute("tests", tests) +
           attribute("failures", failed) + attribute("errors", "0") + ">\n";
    xml += "    <properties>\n";
    xml += "      <property" + attribute("name", "log") + attribute("value", report.log_file) + " />\n";
    if (report.reference_file)
        xml += "      <property" + attribute("name", "reference") + attribute("value", *report.reference_file) + " />\n";
    xml += "    </properties>\n";
    for (const GateOutcome& outcome : report.outcomes) {
        xml += "    <testcase" + attribute("classname", "zarvo-perf.check") + attribute("name", outcome.gate.text) + ">\n";
        const std::string line = gate_line(outcome);
        if (!outcome.result.passed) {
            // The message without the verdict that starts the line.
            xml += "      <failure" + attribute("message", line.substr(line.find("  ") + 2)) + attribute("type", "gate") +
                   ">" + xml_escaped(line) + "</failure>\n";
        } else {
            xml += "      <system-out>" + xml_escaped(line) + "</system-out>\n";
        }
        xml += "    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}

}  // namespace zarvo::cli
