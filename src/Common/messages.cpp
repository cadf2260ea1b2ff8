#include "Common/messages.h"

#include "Common/platform.h"
#include "Common/zarvo_helper.h"

#include <iterator>
#include <memory>
#include <utility>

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

namespace {

// The Session tab's texts. Captions of the summary rows are the English
// captions the summary code gives; the incident kind "Invalid frames" shares
// its key with that row.
const std::pair<const char*, const char*> session_tab_messages[] = {
    {"Samples", "样本数"},
    {"Duration (s)", "时长 (s)"},
    {"FPS average", "FPS 平均值"},
    {"FPS minimum", "FPS 最小值"},
    {"FPS 1% low", "FPS 1% 低值"},
    {"Frame time median (ms)", "帧时间中位数 (ms)"},
    {"Frame time 95th percentile (ms)", "帧时间 95 百分位 (ms)"},
    {"Frame time 99th percentile (ms)", "帧时间 99 百分位 (ms)"},
    {"Invalid frames", "无效帧"},
    {"Samples with invalid frames (%)", "含无效帧的样本占比 (%)"},
    {"CPU utilization average (%)", "CPU 利用率平均值 (%)"},
    {"CPU utilization maximum (%)", "CPU 利用率最大值 (%)"},
    {"GPU utilization average (%)", "GPU 利用率平均值 (%)"},
    {"GPU utilization maximum (%)", "GPU 利用率最大值 (%)"},
    {"CPU temperature maximum (\u2103)", "CPU 温度最大值 (\u2103)"},
    {"GPU temperature maximum (\u2103)", "GPU 温度最大值 (\u2103)"},
    {"Used memory maximum (MB)", "已用内存最大值 (MB)"},
    {"Available memory minimum (MB)", "可用内存最小值 (MB)"},
    {"Display refresh rate (Hz)", "显示刷新率 (Hz)"},
    {"Summary", "摘要"},
    {"This session", "本次会话"},
    {"Reference", "参考日志"},
    {"Change", "变化"},
    {"worse", "变差"},
    {"This session:", "本次会话："},
    {"no app shown", "未显示应用"},
    {"no samples", "无样本"},
    {"Reference:", "参考日志："},
    {"none", "无"},
    {"Open reference log\u2026", "打开参考日志\u2026"},
    {"Copy summary", "复制摘要"},
    {"Incidents", "异常事件"},
    {"FPS below (% of refresh rate)", "FPS 低于刷新率的百分比"},
    {"Temperature at or above (\u2103)", "温度达到或高于 (\u2103)"},
    {"Kind", "类型"},
    {"Start (s)", "开始 (s)"},
    {"Length (samples)", "长度 (样本数)"},
    {"Worst value", "最差值"},
    {"Low FPS", "FPS 过低"},
    {"CPU temperature", "CPU 温度"},
    {"GPU temperature", "GPU 温度"},
    {"Double-click to show it on the Performance tab", "双击即可在 Performance 页中查看"},
    {"Open reference log", "打开参考日志"},
    {"Performance logs", "性能日志"},
    {"All files", "所有文件"},
    {"Reference log", "参考日志"},
    {"The reference log cannot be read.", "无法读取参考日志。"},
    {"The reference log cannot be opened.", "无法打开参考日志。"},
    {"File:", "文件："},
    {"Line:", "行："},
    {"Column:", "列："},
    {"Cell:", "单元格："},
    {"The cell does not hold a value of the column's kind.", "该单元格的值不符合该列的类型。"},
    {"A byte cannot be decoded in the workstation's text encoding:", "有字节无法按本机的文本编码解码："},
    {"You may not read this file.", "您没有读取此文件的权限。"},
    {"The file does not exist.", "文件不存在。"},
};

}  // namespace

const std::map<std::string, std::string>& message_catalogue()
{
    static const std::map<std::string, std::string> catalogue = [] {
        std::map<std::string, std::string> all{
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
            // The headset is attached but has not yet allowed USB debugging from this computer.
            {"The Zarvo VR Device does not allow USB debugging from this computer yet. Put the headset on, choose "
             "\"Allow\" when it asks to allow USB debugging, and tick \"Always allow from this computer\".",
             "Zarvo设备尚未允许这台电脑进行USB调试。请戴上头显，在询问是否允许USB调试时选择“允许”，"
             "并勾选“一律允许使用这台计算机进行调试”。"},
        };
        all.insert(std::begin(session_tab_messages), std::end(session_tab_messages));
        return all;
    }();
    return catalogue;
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
