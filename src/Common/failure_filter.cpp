#include "Common/failure_filter.h"

#include "Common/error_log.h"
#include "Common/errors.h"

#include <typeinfo>

namespace zarvo {
namespace {

std::string identity(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ZarvoError& e) {
        return std::string(e.kind()) + '\n' + e.what() + '\n' + e.where().file_name() + ':' +
               std::to_string(e.where().line());
    } catch (const std::exception& e) {
        return std::string(typeid(e).name()) + '\n' + e.what();
    } catch (...) {
        return "unknown";
    }
}

}  // namespace

void FailureFilter::report(std::exception_ptr error, std::source_location caught_at)
{
    std::string key = identity(error);
    if (key == last_)
        return;
    last_ = std::move(key);
    set_log_text(error_report(error, caught_at));
}

}  // namespace zarvo
