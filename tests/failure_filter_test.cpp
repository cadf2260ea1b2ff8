#include "Common/failure_filter.h"
#include "Common/zarvo_helper.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

std::exception_ptr failure(const std::string& message)
{
    try {
        throw ValueError(message);
    } catch (...) {
        return std::current_exception();
    }
}

size_t records(const test::TempHome& home)
{
    const std::string log = home.error_log_text();
    size_t count = 0;
    for (size_t at = log.find("] ERROR "); at != std::string::npos; at = log.find("] ERROR ", at + 1))
        ++count;
    return count;
}

TEST(FailureFilter, WritesARunOfIdenticalFailuresOnce)
{
    const test::TempHome home;
    start_core_services();
    FailureFilter filter;
    for (int pass = 0; pass < 5; ++pass)
        filter.report(failure("cell 7 of line 9"));
    EXPECT_EQ(records(home), 1u);

    filter.report(failure("cell 8 of line 9"));  // another failure
    EXPECT_EQ(records(home), 2u);

    filter.clear();  // a pass went well in between
    filter.report(failure("cell 8 of line 9"));
    EXPECT_EQ(records(home), 3u);
}

// Two places fail in turn, as the pull and the activities query of one poll
// do; one of them going well does not end the other's run.
TEST(FailureFilter, KeepsARunPerPlace)
{
    const test::TempHome home;
    start_core_services();
    FailureFilter filter;
    // One catcher, as in the adb manager, where the place tells them apart.
    const auto fails = [&](const char* place, const char* message) { filter.report(failure(message), place); };
    for (int pass = 0; pass < 20; ++pass) {
        filter.clear("pull");
        fails("activities", "not UTF-8");
    }
    EXPECT_EQ(records(home), 1u);

    for (int pass = 0; pass < 20; ++pass) {
        fails("pull", "killed");
        fails("activities", "not UTF-8");
    }
    EXPECT_EQ(records(home), 2u);  // the pull's run began

    filter.clear("activities");
    fails("activities", "not UTF-8");
    fails("pull", "killed");
    EXPECT_EQ(records(home), 3u);  // a new run at the activities only
}

}  // namespace
}  // namespace zarvo
