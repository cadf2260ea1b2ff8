#pragma once
// The message catalogue and the translator `_`. Every text shown in a notice
// is an English key passed through `_`.

#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>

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

// `text` with "%1" to "%9" replaced by the values, the first value for "%1",
// in one pass: a value that holds "%2" (a folder named "100%2off") is put in
// as it is. A mark without a value stays as written. Values are filled in
// after translation, so that each language puts them where its sentence
// needs them and the keys stay free of paths and names.
std::string filled_in(std::string_view text, std::span<const std::string_view> values);
std::string filled_in(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace zarvo
