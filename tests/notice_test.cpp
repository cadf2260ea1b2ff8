// Who shows a notice: a handler set by the caller, else the message box the
// program installs, else standard error.

#include "Common/notice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarvo {
namespace {

// Each call that reaches the box, as "title: text"; SetUp empties it so every test sees only its
// own calls.
std::vector<std::string> boxes;

// The box the first test installs: it records the call and shows nothing, so a test can tell
// whether the box was reached.
void keep_box(const std::string& title, const std::string& text)
{
    boxes.push_back(title + ": " + text);
}

class NoticeShower : public testing::Test {
protected:
    void SetUp() override { boxes.clear(); }
    void TearDown() override
    {
        // After each test the handler is cleared with an empty function and the box with nullptr,
        // so neither carries over into the next test.
        set_notice_handler({});
        set_notice_box(nullptr);
    }
};

TEST_F(NoticeShower, AHandlerComesBeforeTheBoxAndClearingItRestoresTheBox)
{
    set_notice_box(&keep_box);
    std::vector<std::string> handled;
    set_notice_handler([&](const std::string& title, const std::string&) { handled.push_back(title); });
    show_notice("ADB", "device not found\n");
    EXPECT_EQ(handled, (std::vector<std::string>{"ADB"}));
    EXPECT_TRUE(boxes.empty());

    set_notice_handler({});
    show_notice("APK", "apk not found\n");
    EXPECT_EQ(boxes, (std::vector<std::string>{"APK: apk not found\n"}));
    EXPECT_EQ(handled.size(), 1u);
}

TEST_F(NoticeShower, WithoutABoxTheNoticeGoesToStandardError)
{
    testing::internal::CaptureStderr();
    show_notice("ADB", "device not found\n");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("ADB: device not found\n"));
}

}  // namespace
}  // namespace zarvo
