#pragma once
// Records the notices raised while it lives, in place of message boxes.

#include "Common/notice.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zarvo::test {

struct Notice {
    std::string title;
    std::string text;
    bool operator==(const Notice&) const = default;
};

class NoticeRecorder {
public:
    NoticeRecorder();
    ~NoticeRecorder();
    NoticeRecorder(const NoticeRecorder&) = delete;
    NoticeRecorder& operator=(const NoticeRecorder&) = delete;

    std::vector<Notice> notices() const;

private:
    mutable std::mutex mutex_;
    std::vector<Notice> notices_;
};

}  // namespace zarvo::test
