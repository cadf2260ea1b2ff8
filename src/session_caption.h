#pragma once
// The Session tab's words in the user's language, through the message
// catalogue without the line feed that `_` adds.

#include "Data/session_incidents.h"

#include <QString>

#include <string>

namespace zarvo {

QString session_text(const std::string& key);

// The English caption of an incident kind, also the key of its translation.
const char* kind_caption(IncidentKind kind);

}  // namespace zarvo
