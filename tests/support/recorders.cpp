/*
 * Routes every notice into notices_ under a mutex that notices() shares when it returns a copy;
 * the destructor installs an empty handler.
 */
#include "support/recorders.h"

namespace zarvo::test {

NoticeRecorder::NoticeRecorder()
{
    set_notice_handler([this](const std::string& title, const std::string& text) {
        const std::scoped_lock guard(mutex_);
        notices_.push_back({title, text});
    });
}

NoticeRecorder::~NoticeRecorder()
{
    set_notice_handler({});
}

std::vector<Notice> NoticeRecorder::notices() const
{
    const std::scoped_lock guard(mutex_);
    return notices_;
}

}  // namespace zarvo::test
