#pragma once
// Text from a log, a file name, adb or the user, where a widget would take
// markup: a tool tip is rich text whenever it looks like it, so such text is
// escaped into a paragraph of its own, line breaks kept.

#include <QString>

namespace zarvo {

QString plain_tool_tip(const QString& text);

}  // namespace zarvo
