/*
 * Escapes text into a rich-text paragraph that keeps spaces and line breaks.
 */
#include "plain_text.h"

#include <QTextDocument>

namespace zarvo {

QString plain_tool_tip(const QString& text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

}  // namespace zarvo
