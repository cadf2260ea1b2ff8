#include "Common/failure_filter.h"

#include "Common/error_log.h"
#include "Data/errors.h"

#include <typeinfo>

namespace zarvo {
namespace {

std::string identity(std::exception_ptr error, const std::source_location& caught_at)
{
    const std::string catcher = std::string(caught_at.file_name()) + ':' + std::to_string(caught_at.line()) + '\n';
    try {
        std::rethrow_exception(error);
    } catch (const ZarvoError& e) {
        return catcher + e.kind() + '\n' + e.what() + '\n' + e.where().file_name() + ':' +
               std::to_string(e.where().line());
    } catch (const std::exception& e) {
        return catcher + typeid(e).name() + '\n' + e.what();
    } catch (...) {
        return catcher + "unknown";
    }
}

}  // namespace

void FailureFilter::report(std::exception_ptr error, std::source_location caught_at)
{
    std::string key = identity(error, caught_at);
    {
        const std::scoped_lock guard(mutex_);
        if (key == last_)
            return;
        last_ = std::move(key);
    }
    set_log_text(error_report(error, caught_at));
}

void FailureFilter::clear()
{
    const std::scoped_lock guard(mutex_);
    last_.clear();
}

}  // namespace zarvo
