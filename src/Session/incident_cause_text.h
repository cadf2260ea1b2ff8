#pragma once
// An incident's cause and evidence in the user's language, as the Session
// tab's list and timeline show them.

#include "Data/incident_cause.h"

#include <QString>

#include <optional>
#include <span>

namespace zarvo {

// "GPU-bound"; empty without a cause.
QString cause_text(const std::optional<CauseFinding>& found);
// "GPU utilization 98 % at GPU level 4"; empty without a cause.
QString evidence_text_of(const std::optional<CauseFinding>& found);
// "Causes: 5 GPU-bound, 2 thermal throttling"; empty when no incident has a cause.
QString cause_count_text(std::span<const std::optional<CauseFinding>> causes);

}  // namespace zarvo
