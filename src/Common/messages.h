#pragma once
// The message catalogue and the translator `_`. Every text shown in a notice
// is an English key passed through `_`.

#include <map>
#include <string>

namespace zarvo {

// "zh_CN" when the user's default locale is exactly Chinese (China), else "en_US".
std::string get_os_language();

class ZarvoHelper {
public:
    explicit ZarvoHelper(const std::string& lang);

    // The Chinese text of a catalogue key in a zh_CN build, otherwise `msg`
    // itself; always followed by one line feed.
    std::string help_get_util_help(const std::string& msg) const;

    bool isChinese = false;
    std::map<std::string, std::string> zh_msg;
};

// Builds the process-wide translator for `lang`; called once at start-up.
void install_translator(const std::string& lang);

// Translates through the process-wide translator (English before start-up).
std::string _(const std::string& msg);

}  // namespace zarvo
