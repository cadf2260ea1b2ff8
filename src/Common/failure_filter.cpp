/*
 * Writes each failure's error report to the error log unless it repeats the last one kept for the
 * same place. report builds a key from the catch site and the exception, compares and stores it
 * under the mutex, then writes outside the lock; clear forgets a place.
 */
#include "Common/failure_filter.h"

#include "Common/error_log.h"
#include "Data/errors.h"

#include <typeinfo>

namespace zarvo {
namespace {

// The catch site leads the key, so the same exception caught elsewhere counts as new; a ZarvoError
// adds its kind and throw site.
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

void FailureFilter::report(std::exception_ptr error, std::string_view place, std::source_location caught_at)
{
    std::string key = identity(error, caught_at);
    {
        const std::scoped_lock guard(mutex_);
        auto [last, is_new] = last_.try_emplace(std::string(place));
        // A first failure at a place is always written.
        if (!is_new && last->second == key)
            return;
        last->second = std::move(key);
    }
    set_log_text(error_report(error, caught_at));
}

void FailureFilter::clear(std::string_view place)
{
    const std::scoped_lock guard(mutex_);
    if (const auto last = last_.find(place); last != last_.end())
        last_.erase(last);
}

}  // namespace zarvo
