#pragma once
// The Session tab's view of the samples on the Performance tab: worked out on
// the chart updater's thread from the samples it has just read, and handed to
// the UI thread whole.

#include "Common/shared_value.h"
#include "Data/incident_cause.h"
#include "Data/session_incidents.h"
#include "Data/session_markers.h"
#include "Data/session_summary.h"
#include "Data/zarvo_data.h"
#include "Graph/timeline_layout.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarvo {

struct SessionReview {
    // The app whose samples these are; nothing while no app is shown.
    std::optional<std::string> app;
    // The size of the sample list the summary and the incidents come from;
    // a jump to an incident places the chart window in a list of this size.
    std::size_t sample_count = 0;
    // The samples themselves, shared by every review of the same generation.
    std::shared_ptr<const std::vector<ZarvoData>> samples = std::make_shared<const std::vector<ZarvoData>>();
    // The timeline's series of those samples, taken here rather than on the
    // UI thread; shared the same way.
    std::shared_ptr<const TimelineSeries> timeline = std::make_shared<const TimelineSeries>();
    SessionSummary summary = summarize_session({});
    IncidentThresholds thresholds;
    std::vector<Incident> incidents;
    // Why each incident happened, in the incidents' order.
    std::vector<std::optional<CauseFinding>> causes;
    // The log's markers, placed on the samples, and the summary of each stretch.
    std::shared_ptr<const std::vector<Marker>> markers = std::make_shared<const std::vector<Marker>>();
    SessionMarkers placed;
    std::vector<StretchSummary> stretches;
};

// Follows the chart updater's samples. Runs on the updater's thread and never
// takes the window's lock.
class SessionReviewer {
public:
    using Show = std::function<void(std::shared_ptr<const SessionReview>)>;

    // `thresholds` are the ones the tab's spin boxes set; `show` runs on the
    // UI thread with every new review.
    SessionReviewer(const SharedValue<IncidentThresholds>& thresholds, Show show);

    // After each pass: when the samples (told apart by `generation`), their
    // app or the thresholds differ from the last review, makes a new one and
    // hands it over. A change of thresholds alone finds the incidents again
    // and keeps the summary.
    // New markers (a list is replaced, never changed) place them afresh.
    void follow(const std::vector<ZarvoData>& samples, std::uint64_t generation,
                const std::optional<std::string>& app,
                std::shared_ptr<const std::vector<Marker>> markers = nullptr);

private:
    const SharedValue<IncidentThresholds>& thresholds_;
    Show show_;
    // What the last review was made from.
    std::optional<std::pair<std::uint64_t, std::optional<std::string>>> reviewed_;
    std::shared_ptr<const SessionReview> last_;
};

}  // namespace zarvo
