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
          // Start-up failures; "%1" stands for the path, filled in after translation.
          {"ZARVO Performance Tool cannot start", "ZARVO Performance Tool 无法启动"},
          {"Cannot create the folder %1 for the tool's data and error log: a file of that name is in the way. "
           "Rename or move that file, then start the tool again.",
           "无法创建存放本工具数据和错误日志的文件夹 %1：已有同名文件。请重命名或移走该文件，然后重新启动本工具。"},
          {"Cannot create the folder %1 for the tool's data and error log: you may not write to the folder "
           "that should hold it. Allow yourself to write there (or make that disk writable), then start the "
           "tool again.",
           "无法创建存放本工具数据和错误日志的文件夹 %1：您没有写入其上级文件夹的权限。"
           "请为该文件夹开启写入权限（或使该磁盘可写），然后重新启动本工具。"},
          {"Cannot create the folder %1 for the tool's data and error log: your home folder, which should "
           "hold it, does not exist. Create your home folder, or set the right one, then start the tool again.",
           "无法创建存放本工具数据和错误日志的文件夹 %1：应包含它的主文件夹不存在。"
           "请创建主文件夹或设置正确的主文件夹，然后重新启动本工具。"},
          {"Cannot open the error log %1 for writing. Make sure it is a file you may write to, not a folder "
           "and not read-only, then start the tool again.",
           "无法打开错误日志 %1 进行写入。请确认它是可以写入的文件（不是文件夹，也不是只读文件），然后重新启动本工具。"},
          {"Cannot find your home folder: HOME is not set and the user database has no home folder for your "
           "account. Set HOME to your home folder, then start the tool again.",
           "找不到您的主文件夹：未设置HOME，用户数据库中也没有您账户的主文件夹。"
           "请将HOME设置为您的主文件夹，然后重新启动本工具。"},
          // The export's notice when its pull failed and the earlier export was put back.
          {"The export failed: the performance logs could not be copied from the Zarvo VR Device. The earlier "
           "export was kept. Check the USB connection and try again.",
           "导出失败：无法从Zarvo设备复制性能日志。已保留之前导出的文件。请检查USB连接后重试。"},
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
