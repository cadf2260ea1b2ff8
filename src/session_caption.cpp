/*
 * Looks up a key's text in the user's language through `_` and drops one trailing line feed. Each
 * incident kind gets an English caption, which is also its lookup key.
 */
#include "session_caption.h"

#include "Common/messages.h"

namespace zarvo {

QString session_text(const std::string& key)
{
    std::string text = _(key);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return QString::fromStdString(text);
}

const char* kind_caption(IncidentKind kind)
{
    switch (kind) {
    case IncidentKind::low_fps:
        return "Low FPS";
    case IncidentKind::invalid_frames:
        return "Invalid frames";
    case IncidentKind::cpu_temperature:
        return "CPU temperature";
    case IncidentKind::gpu_temperature:
        return "GPU temperature";
    }
    return "";
}

}  // namespace zarvo
