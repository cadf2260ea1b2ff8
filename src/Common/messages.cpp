#include "Common/messages.h"

#include "Common/platform.h"

#include <memory>

namespace zarvo {

std::string get_os_language()
{
    try {
        if (default_locale_code() == "zh_CN")
            return "zh_CN";
    } catch (...) {
        // An unreadable locale counts as no locale.
    }
    return "en_US";
}

ZarvoHelper::ZarvoHelper(const std::string& lang)
    : isChinese(lang == "zh_CN"),
      zh_msg{
          {"please run the performance app in Zarvo VR Device,and turn on the options of save csv.",
           "请在一体机中运行Performance应用，并开启保存csv选项。"},
          {"please use usb line to connect the Zarvo VR Device.", "请先使用USB数据线连接一体机。"},
          {"adb not found, please add adb to environment variables.", "没有找到adb，请将adb添加到环境变量"},
          {"adb disconnected.", "adb 未连接到设备"},
          {"Zarvo Device not found，please connect with usb", "未连接到Zarvo设备，请使用usb线连接设备。"},
          {"Please install Zarvo_Performance_Tool apk to Zarvo Device.",
           "请先在Zarvo设备中安装Performance apk应用。"},
          {"please close csv file and try again.", "请关闭csv文件再试。"},
      }
{
}

std::string ZarvoHelper::help_get_util_help(const std::string& msg) const
{
    if (isChinese) {
        if (const auto found = zh_msg.find(msg); found != zh_msg.end())
            return found->second + "\n";
    }
    return msg + "\n";
}

namespace {
// Written once at start-up, before any other thread exists; read-only after.
std::unique_ptr<const ZarvoHelper> translator;
}  // namespace

void install_translator(const std::string& lang)
{
    translator = std::make_unique<const ZarvoHelper>(lang);
}

std::string _(const std::string& msg)
{
    if (!translator)
        return msg + "\n";
    return translator->help_get_util_help(msg);
}

}  // namespace zarvo
