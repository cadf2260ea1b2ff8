/*
 * Builds error reports and routes them to one sink. ZarvoError kinds carry their raise site and
 * the stack taken when they were built, while other exceptions get the catch site and a stack
 * taken while reporting. hand_up_report sends text to the sink from set_report_sink, or to
 * standard error while none is set.
 */
#include "Data/errors.h"

#include "Data/call_stack.h"

#include <atomic>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <system_error>
#include <typeinfo>

namespace zarvo {
namespace {

std::string type_name(const std::exception& error)
{
    return demangle(typeid(error).name());
}

std::string place(const std::source_location& where)
{
    std::ostringstream text;
    text << std::filesystem::path(where.file_name()).filename().string() << ':' << where.line()
         << " in " << where.function_name();
    return text.str();
}

void append_frames(std::ostringstream& text, const std::vector<std::string>& frames)
{
    for (const auto& frame : frames)
        text << "\n    " << frame;
}

}  // namespace

ZarvoError::ZarvoError(const std::string& message, std::source_location where)
    : std::runtime_error(message), where_(where), call_stack_(capture_call_stack(1))
{
}

void throw_system_error(const std::error_code& code, const std::string& what, std::source_location where)
{
    const std::string message = what + ": " + code.message();
    // Both denial codes become PermissionError and a missing path becomes FileNotFoundError, while
    // any other code becomes OSError, each with the message "what: " plus the code's text.
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted)
        throw PermissionError(message, where);
    if (code == std::errc::no_such_file_or_directory)
        throw FileNotFoundError(message, where);
    throw OSError(message, where);
}

std::string error_report(const std::exception& error, std::source_location caught_at)
{
    std::ostringstream text;
    // Only own errors hold a stack from where they were raised, so for any other exception the
    // stack is taken here, at the catch.
    if (const auto* own = dynamic_cast<const ZarvoError*>(&error)) {
        text << own->kind() << ": " << own->what();
        text << "\n  raised at " << place(own->where());
        text << "\n  call stack where it was raised (innermost first):";
        append_frames(text, own->call_stack());
        text << "\n  caught at " << place(caught_at);
    } else {
        text << type_name(error) << ": " << error.what();
        text << "\n  caught at " << place(caught_at);
        text << "\n  call stack where it was caught (innermost first):";
        append_frames(text, capture_call_stack(1));
    }
    return text.str();
}

std::string error_report(std::exception_ptr error, std::source_location caught_at)
{
    // Rethrowing is the only way to reach the exception held in the pointer, and a null pointer or
    // a non-std exception ends in the unknown text.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return error_report(e, caught_at);
    } catch (...) {
    }
    std::ostringstream text;
    text << "unknown exception\n  caught at " << place(caught_at);
    return text.str();
}

namespace {
// Atomic, so a sink set on one thread is read whole by reports handed up on others.
std::atomic<ReportSink> report_sink{nullptr};
}  // namespace

void set_report_sink(ReportSink sink)
{
    report_sink.store(sink);
}

void hand_up_report(const std::string& report)
{
    if (const ReportSink sink = report_sink.load())
        sink(report);
    else
        std::cerr << "zarvo_performance_tool: " << report << '\n';
}

}  // namespace zarvo
