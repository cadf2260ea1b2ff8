#include "Common/messages.h"
#include "Common/zarvo_helper.h"
#include "Data/incident_cause.h"
#include "support/named_rows.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

struct TranslationCase {
    const char* name;
    const char* lang;
    const char* msg;
    const char* expected;  // without the added line feed
};

class Translation : public testing::TestWithParam<TranslationCase> {};

TEST_P(Translation, AddsOneLineFeed)
{
    const auto& c = GetParam();
    EXPECT_EQ(ZarvoHelper(c.lang).help_get_util_help(c.msg), std::string(c.expected) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, Translation,
    testing::Values(
        TranslationCase{"ChineseKey", "zh_CN", "adb disconnected.", "adb 未连接到设备"},
        TranslationCase{"EnglishKey", "en_US", "adb disconnected.", "adb disconnected."},
        TranslationCase{"ChineseNotAKey", "zh_CN", "no such key", "no such key"},
        TranslationCase{"EnglishNotAKey", "en_US", "no such key", "no such key"},
        TranslationCase{"FullWidthComma", "zh_CN", "Zarvo Device not found，please connect with usb",
                        "未连接到Zarvo设备，请使用usb线连接设备。"},
        TranslationCase{"AsciiCommaTwin", "zh_CN", "Zarvo Device not found,please connect with usb",
                        "Zarvo Device not found,please connect with usb"},
        TranslationCase{"CaseMatters", "zh_CN", "ADB disconnected.", "ADB disconnected."},
        TranslationCase{"CsvNotice", "zh_CN", "please close csv file and try again.", "请关闭csv文件再试。"},
        TranslationCase{"ExportFailedNotice", "zh_CN",
                        "The export failed: the performance logs could not be copied from the Zarvo VR Device. "
                        "The earlier export was kept. Check the USB connection and try again.",
                        "导出失败：无法从Zarvo设备复制性能日志。已保留之前导出的文件。请检查USB连接后重试。"},
        TranslationCase{"MoreThanOneDeviceNotice", "zh_CN",
                        "More than one Android device is attached (a phone beside the headset, say), and adb does "
                        "not know which one is the Zarvo VR Device. Choose the headset in the Headset list on the "
                        "Device tab.",
                        "连接了多台Android设备（例如头显旁还连着一部手机），adb无法确定哪一台是Zarvo设备。"
                        "请在 Device 页的 Headset 列表中选择头显。"},
        TranslationCase{"OtherChineseIsEnglish", "zh_TW", "adb disconnected.", "adb disconnected."}),
    test::row_name);

// Paths and a failure's words are filled in for "%1" and "%2" after
// translation: a text that lost or doubled one in either language would show
// nothing or a stray marker.
TEST(Catalogue, PathMarkerIsKeptByTheChineseText)
{
    const auto markers = [](const std::string& text, const std::string& marker) {
        std::size_t count = 0;
        for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 2))
            ++count;
        return count;
    };
    const ZarvoHelper helper("zh_CN");
    EXPECT_TRUE(helper.isChinese);
    EXPECT_FALSE(ZarvoHelper("en_US").isChinese);
    std::size_t with_path = 0;
    std::size_t with_two = 0;
    std::size_t walked = 0;
    for (const auto& [english, chinese] : helper.zh_msg) {
        for (const char* marker : {"%1", "%2", "%3", "%4", "%5", "%6"}) {
            EXPECT_LE(markers(english, marker), 1u) << english;
            EXPECT_EQ(markers(chinese, marker), markers(english, marker)) << english;
        }
        with_path += markers(english, "%1");
        with_two += markers(english, "%2");
        ++walked;
    }
    EXPECT_EQ(with_path, 33u);
    EXPECT_EQ(with_two, 17u);
    // Every entry was looked at: the notices' texts (the export's, the
    // unauthorized headset's and the second copy's among them), the start-up
    // failures', the Session tab's with its timeline, report, markers and
    // incident causes with their evidence, and those of
    // logs that cannot be read (the reference's refusals, the live view's
    // banner, adb that may not be run), the units of a log's clock, the
    // screen captures' and the history's.
    EXPECT_EQ(walked, 181u);
}

// Every cause, its count in the line above the incident list and the way the
// counts are joined have their Chinese text, with the count's marker kept.
TEST(Catalogue, EveryCauseHasItsChineseText)
{
    const ZarvoHelper helper("zh_CN");
    const auto chinese = [&](std::string_view english) {
        const auto found = helper.zh_msg.find(std::string(english));
        return found == helper.zh_msg.end() ? std::string() : found->second;
    };
    for (IncidentCause cause : incident_causes) {
        EXPECT_NE(chinese(cause_caption(cause)), "") << cause_caption(cause);
        EXPECT_NE(chinese(cause_count_wording(cause)).find("%1"), std::string::npos) << cause_count_wording(cause);
    }
    EXPECT_EQ(chinese(cause_count_joint), "%1\uFF0C%2");
}

// One pass: what a value brings in is never taken for a mark.
struct FillCase {
    const char* name;
    const char* text;
    std::vector<std::string> values;
    const char* expected;
};

class Filler : public testing::TestWithParam<FillCase> {};

TEST_P(Filler, FillsEveryMarkOnce)
{
    const FillCase& row = GetParam();
    const std::vector<std::string_view> values(row.values.begin(), row.values.end());
    EXPECT_EQ(filled_in(row.text, values), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Filler,
    testing::Values(
        FillCase{"OneMark", "The export failed: %1.", {"disk full"}, "The export failed: disk full."},
        FillCase{"FolderNamedLikeTheSecondMark", "The export failed: %1. The earlier export is kept in %2.",
                 {"cannot move /home/100%2off/a.csv", "/home/100%2off/.ExportCSV-kept"},
                 "The export failed: cannot move /home/100%2off/a.csv. The earlier export is kept in "
                 "/home/100%2off/.ExportCSV-kept."},
        FillCase{"ValueHoldsItsOwnMark", "Another export into %1 is running.", {"/home/a%1b"},
                 "Another export into /home/a%1b is running."},
        FillCase{"MarksOutOfOrder", "%2 then %1", {"first", "second"}, "second then first"},
        FillCase{"MarkTwice", "%1 and %1", {"x"}, "x and x"},
        FillCase{"MarkWithoutValue", "%1 of %3", {"a", "b"}, "a of %3"},
        FillCase{"PercentNotAMark", "100% of %1, %0 and %", {"them"}, "100% of them, %0 and %"},
        FillCase{"NoValues", "left as %1", {}, "left as %1"},
        FillCase{"ChineseText", "参考日志在%1秒内没有响应，已放弃读取。", {"5"}, "参考日志在5秒内没有响应，已放弃读取。"},
        FillCase{"SixMarks", "%1 %2 %3 %4 %5 %6", {"%6", "%5", "%4", "%3", "%2", "%1"}, "%6 %5 %4 %3 %2 %1"}),
    test::row_name);

struct LocaleCase {
    const char* name;
    std::optional<std::string> lc_all;
    std::optional<std::string> lang;
    const char* expected;
};

class Language : public testing::TestWithParam<LocaleCase> {};

TEST_P(Language, ComesFromTheDefaultLocale)
{
    const auto& c = GetParam();
    test::set_env("LC_ALL", c.lc_all);
    test::set_env("LC_CTYPE", std::nullopt);
    test::set_env("LANG", c.lang);
    EXPECT_EQ(get_os_language(), c.expected);
}

#if !defined(_WIN32) && !defined(__APPLE__)
INSTANTIATE_TEST_SUITE_P(
    Locales, Language,
    testing::Values(LocaleCase{"ChinaChinese", std::nullopt, "zh_CN", "zh_CN"},
                    LocaleCase{"WithEncoding", std::nullopt, "zh_CN.UTF-8", "zh_CN"},
                    LocaleCase{"WithModifier", "zh_CN.GB18030@stroke", std::nullopt, "zh_CN"},
                    LocaleCase{"TaiwanChinese", std::nullopt, "zh_TW.UTF-8", "en_US"},
                    LocaleCase{"English", std::nullopt, "en_US.UTF-8", "en_US"},
                    LocaleCase{"LcAllWins", "en_GB.UTF-8", "zh_CN.UTF-8", "en_US"},
                    LocaleCase{"NoLocale", std::nullopt, std::nullopt, "en_US"},
                    LocaleCase{"PosixLocale", "C", std::nullopt, "en_US"}),
    test::row_name);
#endif

TEST(Translator, EnglishBeforeStartUp)
{
    EXPECT_EQ(_("adb disconnected."), "adb disconnected.\n");
}

TEST(Translator, UsesTheInstalledCatalogue)
{
    install_translator("zh_CN");
    EXPECT_EQ(_("adb disconnected."), "adb 未连接到设备\n");
    install_translator("en_US");
    EXPECT_EQ(_("adb disconnected."), "adb disconnected.\n");
}

}  // namespace
}  // namespace zarvo
