/*
 * Holds the English-to-Chinese message catalogue, picks the interface language from the user's
 * locale, and translates and fills in the texts of notices. message_catalogue builds one map from
 * an inline list and three grouped tables. install_translator builds the process-wide ZarvoHelper
 * for a language, and `_` passes each key through it, so texts are in the chosen language only
 * after install_translator has run. filled_in then puts paths, names and figures into the
 * translated text, which lets every catalogue key stay a fixed string that both languages share.
 */
#include "Common/messages.h"

#include "Common/platform.h"
#include "Common/zarvo_helper.h"

#include <iterator>
#include <memory>
#include <utility>

namespace zarvo {

// default_locale_code yields an optional, and comparing it with "zh_CN" is false for nullopt. Only
// the exact code matches: LANG=zh_CN.UTF-8 (cut to "zh_CN") gives "zh_CN", while "zh_TW", "zh" or
// no locale gives "en_US".
std::string get_os_language()
{
    try {
        if (default_locale_code() == "zh_CN")
            return "zh_CN";
    } catch (...) {
        // An unreadable locale counts as no locale.
    }
    // Every locale other than that code, and a locale whose reading threw, ends here.
    return "en_US";
}

namespace {

// The Session tab's texts. Captions of the summary rows are the English
// captions the summary code gives; the incident kind "Invalid frames" shares
// its key with that row.
const std::pair<const char*, const char*> session_tab_messages[] = {
    {"Samples", "样本数"},
    // The screen captures on the Performance and Session tabs.
    {"Capture screen", "截取屏幕"},
    {" s", " 秒"},
    {"Seconds between two pictures of the headset's screen", "两次截取头显屏幕之间的秒数"},
    {"The picture cannot be read", "无法读取该图片"},
    {"Screen at sample:", "屏幕截图所在样本："},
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
    {"Headroom median (%)", "帧预算余量中位数 (%)"},
    {"Headroom 5th percentile (%)", "帧预算余量 5 百分位 (%)"},
    {"FPS drop when warm (%)", "升温后 FPS 降幅 (%)"},
    {"CPU temperature at start (\u2103)", "开始时 CPU 温度 (\u2103)"},
    {"CPU temperature at end (\u2103)", "结束时 CPU 温度 (\u2103)"},
    {"GPU temperature at start (\u2103)", "开始时 GPU 温度 (\u2103)"},
    {"GPU temperature at end (\u2103)", "结束时 GPU 温度 (\u2103)"},
    {"Display refresh rate (Hz)", "显示刷新率 (Hz)"},
    {"Summary", "摘要"},
    {"This session", "本次会话"},
    {"Reference", "参考日志"},
    {"Change", "变化"},
    {"worse", "变差"},
    {"This session:", "本次会话："},
    {"no app shown", "未显示应用"},
    {"no samples", "无样本"},
    {"time stamps in milliseconds", "时间戳以毫秒计"},
    {"time stamps in microseconds", "时间戳以微秒计"},
    {"time stamps in nanoseconds", "时间戳以纳秒计"},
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
    // Why an incident happened: the causes, their count line and their
    // evidence; "%1" and the like are the figures, filled in after translation.
    {"Cause", "原因"},
    {"Causes:", "原因："},
    {"Thermal throttling", "过热降频"},
    {"Memory pressure", "内存不足"},
    {"GPU-bound", "GPU 瓶颈"},
    {"CPU-bound", "CPU 瓶颈"},
    {"Compositor", "系统合成器"},
    {"Unknown", "未知"},
    {"%1 thermal throttling", "%1 次过热降频"},
    {"%1 memory pressure", "%1 次内存不足"},
    {"%1 GPU-bound", "%1 次 GPU 瓶颈"},
    {"%1 CPU-bound", "%1 次 CPU 瓶颈"},
    {"%1 compositor", "%1 次系统合成器"},
    {"%1 unknown", "%1 次原因未知"},
    {"%1, %2", "%1，%2"},
    {"%1: %2", "%1：%2"},
    {"GPU level %1 \u2192 %2 while the GPU was at %3 \u2103", "GPU 等级 %1 \u2192 %2，此时 GPU 温度为 %3 \u2103"},
    {"GPU level %1 \u2192 %2 while the GPU heated from %3 to %4 \u2103",
     "GPU 等级 %1 \u2192 %2，此时 GPU 温度由 %3 升至 %4 \u2103"},
    {"CPU level %1 \u2192 %2 while the CPU was at %3 \u2103", "CPU 等级 %1 \u2192 %2，此时 CPU 温度为 %3 \u2103"},
    {"CPU level %1 \u2192 %2 while the CPU heated from %3 to %4 \u2103",
     "CPU 等级 %1 \u2192 %2，此时 CPU 温度由 %3 升至 %4 \u2103"},
    {"Available memory %1 \u2192 %2 MB", "可用内存 %1 \u2192 %2 MB"},
    {"Available memory %1 MB, %2 % of %3 MB", "可用内存 %1 MB，仅占 %3 MB 的 %2 %"},
    {"GPU utilization %1 % at GPU level %2", "GPU 利用率 %1 %，GPU 等级 %2"},
    {"CPU frame time %1 ms over the %2 ms frame budget", "CPU 帧时间 %1 ms，超出 %2 ms 的帧预算"},
    {"CPU utilization %1 % at CPU level %2", "CPU 利用率 %1 %，CPU 等级 %2"},
    {"System renderer time %1 ms of the %2 ms frame budget, app frame time %3 ms",
     "系统渲染时间 %1 ms（帧预算 %2 ms），应用帧时间 %3 ms"},
    {"No cause stands out: GPU utilization %1 %, CPU utilization %2 %, CPU frame time %3 ms",
     "没有明显的原因：GPU 利用率 %1 %，CPU 利用率 %2 %，CPU 帧时间 %3 ms"},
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
    // "Save report..." and its notice.
    {"Save report\u2026", "保存报告\u2026"},
    {"Save report", "保存报告"},
    {"Web pages", "网页"},
    {"Report", "报告"},
    {"The report cannot be written.", "无法写入报告。"},
    // The timeline.
    {"Timeline", "时间轴"},
    {"Whole session", "整个会话"},
    {"Wheel: zoom. Drag: move. Shift+drag: select. Double-click: inspect.",
     "滚轮：缩放。拖动：平移。Shift+拖动：选择区间。双击：查看该样本。"},
    {"Time (s) from the first sample", "自第一个样本起的时间 (s)"},
    {"FPS", "帧率 (FPS)"},
    {"Frame time (ms)", "帧时间 (ms)"},
    {"Temperature (\u2103)", "温度 (\u2103)"},
    {"CPU", "CPU"},
    {"GPU", "GPU"},
    {"Refresh rate", "刷新率"},
    {"Low FPS below", "FPS 过低阈值"},
    {"Frame budget", "帧预算"},
    {"Threshold", "阈值"},
    {"Selection", "选区"},
    // Markers.
    {"vs reference", "对比参考"},
    {"Rename mark\u2026", "重命名标记\u2026"},
    {"Rename mark", "重命名标记"},
    {"Mark:", "标记："},
    {"New name:", "新名称："},
};

// The History tab's texts and those of adding a session to the history.
const std::pair<const char*, const char*> history_messages[] = {
    {"App:", "应用："},
    {"Headset:", "头显："},
    {"Figure:", "指标："},
    {"Refresh", "刷新"},
    {"All models", "所有型号"},
    {"(unknown)", "（未知）"},
    {"Session", "会话"},
    {"Build", "版本"},
    {"Headset", "头显"},
    {"Start", "开始时间"},
    {"Regression", "退化"},
    {"Sessions, oldest first", "会话（从旧到新）"},
    {"Sessions:", "会话："},
    {"regressions:", "退化："},
    {"Reading the history\u2026", "正在读取历史记录\u2026"},
    {"The history cannot be read:", "无法读取历史记录："},
    {"The log of this session is not there any more:", "该会话的日志已不存在："},
    {"Add to history", "添加到历史记录"},
    {"Add every exported session", "添加每次导出的会话"},
    {"Adding the exported sessions to the history\u2026", "正在将导出的会话添加到历史记录\u2026"},
    {"Adding to the history\u2026", "正在添加到历史记录\u2026"},
    {"Added to the history as session", "已添加到历史记录，会话编号"},
    {"Not added to the history:", "未能添加到历史记录："},
    {"No session to add: the Performance tab shows no app's log.", "没有可添加的会话：Performance 页未显示任何应用的日志。"},
};

// Reading a log that turns out not to be one: a reference that is refused,
// the live view's banner, and an adb that may not be run. "%1" and the like
// are filled in after translation.
const std::pair<const char*, const char*> reading_messages[] = {
    {"adb is there but cannot be run: the file is not executable. Please make it executable or replace it.",
     "找到了adb，但无法运行：该文件没有执行权限。请为其添加执行权限或替换该文件。"},
    {"adb is there but cannot be run: this system cannot start it (a program for another system, or a script "
     "whose interpreter is missing). Please replace it with the platform-tools adb for this computer.",
     "找到了adb，但无法运行：本系统无法启动它（它是为其他系统编译的程序，或是其解释器缺失的脚本）。"
     "请将其替换为适用于本电脑的 platform-tools 中的 adb。"},
    {"The reference log holds no samples: it has no row after the header.",
     "参考日志中没有任何样本：表头之后没有数据行。"},
    {"The reference log is not a regular file.", "参考日志不是普通文件。"},
    {"The reference log did not answer within %1 seconds; the reading was abandoned.",
     "参考日志在%1秒内没有响应，已放弃读取。"},
    {"A line is longer than any row of a performance log: this is not a performance log.",
     "有一行比性能日志的任何数据行都长：这不是性能日志。"},
    {"Reading the reference log\u2026", "正在读取参考日志\u2026"},
    {"Cancel", "取消"},
    {"The newest log of %1 cannot be read: %2, line %3, column %4 (%5), cell \"%6\". The charts follow it again "
     "once it can be read.",
     "无法读取%1的最新日志：%2，第%3行，第%4列（%5），单元格“%6”。日志可以读取后，图表将继续更新。"},
    {"The newest log of %1 cannot be read: %2, line %3, a byte (%4) cannot be decoded in the workstation's text "
     "encoding. The charts follow it again once it can be read.",
     "无法读取%1的最新日志：%2，第%3行，有字节（%4）无法按本机的文本编码解码。日志可以读取后，图表将继续更新。"},
    {"The newest log of %1 cannot be read: %2", "无法读取%1的最新日志：%2"},
};

}  // namespace

// Builds the catalogue on the first call and returns the same map for the life of the process. A
// function-local static is initialized only once, even when threads call this together, and the
// map is const and never changed afterwards.
const std::map<std::string, std::string>& message_catalogue()
{
    // The lambda fills a local map and returns it, so the static is complete and const from the
    // moment it exists.
    static const std::map<std::string, std::string> catalogue = [] {
        // The start-up, export, lock and connection texts are listed here; the tab and reading
        // texts come from the tables above.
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
            // The export's other notices; "%1" and "%2" are filled in after translation.
            {"The export failed: %1. The earlier export was kept.", "导出失败：%1。已保留之前导出的文件。"},
            {"The export failed: %1. The earlier export is kept in %2 and is put back at the next export or "
             "start of the tool.",
             "导出失败：%1。之前导出的文件暂存在 %2，将在下次导出或启动本工具时放回原处。"},
            {"The export failed: there is no space left on the drive of the export folder %1. The earlier "
             "export was kept. Free some space on that drive, then export again.",
             "导出失败：导出文件夹 %1 所在的磁盘已没有剩余空间。已保留之前导出的文件。请在该磁盘上释放一些空间后再导出。"},
            {"Another export into %1 is running. Nothing was changed. Wait until it has ended, then export again.",
             "另一个导出正在写入 %1。未做任何更改。请等它结束后再导出。"},
            // A second copy of the tool for the same account.
            {"ZARVO Performance Tool is already running", "ZARVO Performance Tool 已在运行"},
            {"ZARVO Performance Tool is already running for this account. Its window is brought to the front "
             "where the system allows it: use that window, or close it before you start the tool again.",
             "ZARVO Performance Tool 已在本账户下运行。系统允许时其窗口已被移到最前：请使用该窗口，"
             "或先将其关闭再重新启动本工具。"},
            // A lock file that cannot be taken over; "%1" is its path.
            {"Cannot take the lock %1 that keeps a second copy of the tool from starting: a folder, or a file "
             "that may not be changed, is in its place. Remove it (or make it writable), then start the tool "
             "again. Until then a second copy of the tool is not refused.",
             "无法获取防止本工具重复启动的锁文件 %1：该位置是一个文件夹，或是一个不允许修改的文件。"
             "请将其删除（或使其可写），然后重新启动本工具。在此之前，本工具不会阻止第二个副本启动。"},
            {"The export failed: the lock %1 that keeps two exports from writing into one folder cannot be "
             "taken: a folder, or a file that may not be changed, is in its place. Remove it (or make it "
             "writable), then export again. Nothing was changed.",
             "导出失败：无法获取防止两个导出同时写入同一文件夹的锁文件 %1：该位置是一个文件夹，或是一个不允许修改的文件。"
             "请将其删除（或使其可写），然后再导出。未做任何更改。"},
            // The headset is attached but has not yet allowed USB debugging from this computer.
            {"The Zarvo VR Device does not allow USB debugging from this computer yet. Put the headset on, choose "
             "\"Allow\" when it asks to allow USB debugging, and tick \"Always allow from this computer\".",
             "Zarvo设备尚未允许这台电脑进行USB调试。请戴上头显，在询问是否允许USB调试时选择“允许”，"
             "并勾选“一律允许使用这台计算机进行调试”。"},
            // More than one Android device attached and none chosen.
            {"More than one Android device is attached (a phone beside the headset, say), and adb does not know "
             "which one is the Zarvo VR Device. Choose the headset in the Headset list on the Device tab.",
             "连接了多台Android设备（例如头显旁还连着一部手机），adb无法确定哪一台是Zarvo设备。"
             "请在 Device 页的 Headset 列表中选择头显。"},
        };
        // A range insert skips a key the map already holds. When two sources hold the same English
        // key, the inline list wins over the tables, and an earlier insert wins over a later one.
        // The order here, session tab, then reading, then history, decides which Chinese text a
        // duplicate key keeps.
        all.insert(std::begin(session_tab_messages), std::end(session_tab_messages));
        all.insert(std::begin(reading_messages), std::end(reading_messages));
        all.insert(std::begin(history_messages), std::end(history_messages));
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

// Before install_translator has run, the key comes back untranslated with a newline appended.
// After that, the ZarvoHelper built for the chosen language gives the text.
std::string _(const std::string& msg)
{
    if (!translator)
        return msg + "\n";
    return translator->help_get_util_help(msg);
}

// Walks `text` once and reads only `text`, never `out`, so a value put into `out` is never scanned
// again for marks. Example: "%1: %2" with {"a", "b"} gives "a: b"; with {"a"} alone it gives "a:
// %2".
std::string filled_in(std::string_view text, std::span<const std::string_view> by_number)
{
    std::string out;
    // The size of text is only a first guess: values longer than their marks make the string grow
    // past it, and empty values leave it shorter.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        // At the last character there is no next one. '\0' fails the digit test below, so a
        // trailing '%' is copied as it is.
        const char next = at + 1 < text.size() ? text[at + 1] : '\0';
        // For a character below '1' the subtraction is negative and the cast wraps to a huge
        // number. The digit tests come before the size test on the next line, and && stops at the
        // first false test, so that number is never used as an index.
        const auto number = static_cast<std::size_t>(next - '1');
        // A mark needs a digit from 1 to 9 and a value at that position. "%0", "%a", and "%3" with
        // only two values all take the else branch and stay in the output as written.
        if (text[at] == '%' && next >= '1' && next <= '9' && number < by_number.size()) {
            // The value goes in whole, with any '%' it holds: a value "50%1" given for %1 appears
            // as "50%1".
            out += by_number[number];
            // Skips the digit, which the loop's own increment would otherwise copy as text.
            ++at;
        } else {
            out += text[at];
        }
    }
    return out;
}

std::string filled_in(std::string_view text, std::initializer_list<std::string_view> values)
{
    // Views the initializer list's array as a span. That array outlives this inner call, so the
    // span stays valid for the whole fill.
    return filled_in(text, std::span<const std::string_view>(values.begin(), values.size()));
}

}  // namespace zarvo
