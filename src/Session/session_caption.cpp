/*
 * Turns catalogue keys into the Session tab's display strings, with the catalogue's trailing line
 * feed removed.
 */
#include "Session/session_caption.h"

#include "Common/messages.h"

namespace zarvo {

std::string text_of(const std::string& key)
{
    std::string text = _(key);
    // Only one trailing line feed is stripped; an empty translation stays empty.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

QString session_text(const std::string& key)
{
    return QString::fromStdString(text_of(key));
}

std::string labelled(const std::string& key, const std::string& value)
{
    std::string text = text_of(key);
    // Only a single-byte ':' gets a blank, so "File:" gives "File: x", while a full-width colon
    // gets no blank.
    if (!text.empty() && text.back() == ':')
        text += ' ';
    return text + value;
}

}  // namespace zarvo
