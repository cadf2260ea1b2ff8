#pragma once
// The core services: every other unit starts from here.

#include "Common/error_log.h"
#include "Common/messages.h"
#include "Common/notice.h"
#include "Common/paths.h"
#include "Common/platform.h"
#include "Common/zarvo_device.h"
#include "Data/errors.h"
#include "Data/utf8.h"

#include <map>
#include <string>

namespace zarvo {

// The message catalogue for one language: the translator that `_` uses.
class ZarvoHelper {
public:
    // Chinese when `lang` is "zh_CN"; the catalogue is message_catalogue().
    explicit ZarvoHelper(const std::string& lang);

    // The Chinese text of a catalogue key in a zh_CN build, otherwise `msg`
    // itself; always followed by one line feed.
    std::string help_get_util_help(const std::string& msg) const;

    bool isChinese = false;
    std::map<std::string, std::string> zh_msg;
};

// File name of the companion app's installation package.
inline constexpr const char* zarvo_performance_tools_apk = "Zarvo_Performance_Tool_v1.2.0.apk";

// The process-wide device record.
ZarvoDevice& get_device();

// Start-up of the core services, once per process before any other work: the
// device record, the user data directory, the error log (opened for
// appending, and the sink of the data layer's reports) and the translator for
// the user's language. Throws when the user data directory cannot be created
// or the error log cannot be opened.
void start_core_services();

// What the user is told when start_core_services has failed: a title and a
// text that names the path in the way and what to do, both through `_`.
// Chosen from the file system as it is now, not from the failure's wording.
struct StartFailureNotice {
    std::string title;
    std::string text;
};
StartFailureNotice start_failure_notice();

}  // namespace zarvo
