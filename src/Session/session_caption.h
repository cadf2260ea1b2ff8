#pragma once
// The Session tab's words in the user's language, through the message
// catalogue without the line feed that `_` adds.

#include "Data/session_incidents.h"

#include <QString>

#include <string>

namespace zarvo {

QString session_text(const std::string& key);
// The same as UTF-8.
std::string text_of(const std::string& key);
// "File: x" in English, "文件：x" in Chinese: a blank only after an ASCII colon.
std::string labelled(const std::string& key, const std::string& value);

}  // namespace zarvo
