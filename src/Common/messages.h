#pragma once
// The message catalogue and the translator `_`. Every text shown in a notice
// is an English key passed through `_`.

#include <map>
#include <string>

namespace zarvo {

// "zh_CN" when the user's default locale is exactly Chinese (China), else "en_US".
std::string get_os_language();

// Every English key with its Chinese text; a ZarvoHelper takes its zh_msg
// from here.
const std::map<std::string, std::string>& message_catalogue();

// Builds the process-wide translator (a ZarvoHelper) for `lang`; called once
// at start-up.
void install_translator(const std::string& lang);

// Translates through the process-wide translator (English before start-up).
std::string _(const std::string& msg);

}  // namespace zarvo
