// The JUnit XML report, written with pugixml where the build has it.

#include "Cli/check_report.h"

#include "Cli/cli_app.h"

#if defined(ZARVO_HAVE_PUGIXML)
#include <pugixml.hpp>

#include <sstream>
#endif

namespace zarvo::cli {

#if defined(ZARVO_HAVE_PUGIXML)

bool junit_available()
{
    return true;
}

std::string check_junit(const CheckReport& report)
{
    std::size_t failures = 0;
    for (const GateOutcome& outcome : report.outcomes)
        failures += outcome.result.passed ? 0 : 1;

    pugi::xml_document document;
    auto declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    auto suites = document.append_child("testsuites");
    suites.append_attribute("name") = program_name;
    suites.append_attribute("tests") = static_cast<unsigned long long>(report.outcomes.size());
    suites.append_attribute("failures") = static_cast<unsigned long long>(failures);
    auto suite = suites.append_child("testsuite");
    suite.append_attribute("name") = "zarvo-perf check";
    suite.append_attribute("tests") = static_cast<unsigned long long>(report.outcomes.size());
    suite.append_attribute("failures") = static_cast<unsigned long long>(failures);
    suite.append_attribute("errors") = 0;
    auto properties = suite.append_child("properties");
    auto log = properties.append_child("property");
    log.append_attribute("name") = "log";
    log.append_attribute("value") = report.log_file.c_str();
    if (report.reference_file) {
        auto reference = properties.append_child("property");
        reference.append_attribute("name") = "reference";
        reference.append_attribute("value") = report.reference_file->c_str();
    }
    for (const GateOutcome& outcome : report.outcomes) {
        auto testcase = suite.append_child("testcase");
        testcase.append_attribute("classname") = "zarvo-perf.check";
        testcase.append_attribute("name") = outcome.gate.text.c_str();
        const std::string line = gate_line(outcome);
        if (!outcome.result.passed) {
            auto failure = testcase.append_child("failure");
            // The message without the verdict that starts the line.
            failure.append_attribute("message") = line.substr(line.find("  ") + 2).c_str();
            failure.append_attribute("type") = "gate";
            failure.text() = line.c_str();
        } else {
            testcase.append_child("system-out").text() = line.c_str();
        }
    }
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

#else

bool junit_available()
{
    return false;
}

std::string check_junit(const CheckReport&)
{
    throw UsageError("--junit is not available in this build: it was built without pugixml");
}

#endif

}  // namespace zarvo::cli
