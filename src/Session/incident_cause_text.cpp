/*
 * Wraps the shared cause wording in QString for the Session tab, translating each key through the
 * message catalogue and leaving every text empty when there is no cause.
 */
#include "Session/incident_cause_text.h"

#include "Session/session_caption.h"

#include <string>

namespace zarvo {

namespace {

// Adapts `text_of` to a string_view key, so it can be handed to `cause_count_line` as its
// translator.
std::string translated(std::string_view key)
{
    return text_of(std::string(key));
}

}  // namespace

QString cause_text(const std::optional<CauseFinding>& found)
{
    return found ? session_text(std::string(cause_caption(found->cause))) : QString();
}

QString evidence_text_of(const std::optional<CauseFinding>& found)
{
    if (!found)
        return {};
    return QString::fromStdString(fill_figures(translated(found->evidence), found->figures));
}

QString cause_count_text(std::span<const std::optional<CauseFinding>> causes)
{
    const std::string line = cause_count_line(causes, translated);
    if (line.empty())
        return {};
    return QString::fromStdString(labelled("Causes:", line));
}

}  // namespace zarvo
