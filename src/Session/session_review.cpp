/*
 * Turns each pass of the chart updater's samples into an immutable SessionReview and hands it to
 * the UI thread. SessionReviewer::follow compares the generation, app, marker list and current
 * thresholds with what the last review was built from, and returns early when none changed.
 * Otherwise it reuses the shared samples, timeline and summary when the samples are the same, and
 * the placed markers and stretches when the markers are also the same, while incidents and causes
 * are always found again.
 */
#include "Session/session_review.h"

#include "Common/ui_thread.h"

namespace zarvo {
namespace {

bool same_thresholds(const IncidentThresholds& a, const IncidentThresholds& b)
{
    return a.fps_share == b.fps_share && a.temperature == b.temperature;
}

}  // namespace

SessionReviewer::SessionReviewer(const SharedValue<IncidentThresholds>& thresholds, Show show)
    : thresholds_(thresholds), show_(std::move(show))
{
}

void SessionReviewer::follow(const std::vector<ZarvoData>& samples, std::uint64_t generation,
                             const std::optional<std::string>& app,
                             std::shared_ptr<const std::vector<Marker>> markers)
{
    const IncidentThresholds thresholds = thresholds_.get();
    // Samples count as the same only when both the generation and the app match the last call, so
    // a new generation rebuilds everything even if its content is unchanged.
    const bool same_samples = reviewed_ && last_ && reviewed_->first == generation && reviewed_->second == app;
    if (!markers)
        markers = std::make_shared<const std::vector<Marker>>();
    const bool same_markers = last_ && (last_->markers == markers || (last_->markers->empty() && markers->empty()));
    if (same_samples && same_markers && same_thresholds(last_->thresholds, thresholds))
        return;

    auto review = std::make_shared<SessionReview>();
    review->app = app;
    review->sample_count = samples.size();
    review->samples = same_samples ? last_->samples : std::make_shared<const std::vector<ZarvoData>>(samples);
    review->timeline = same_samples ? last_->timeline : std::make_shared<const TimelineSeries>(timeline_series(samples));
    review->summary = same_samples ? last_->summary : summarize_session(samples);
    review->thresholds = thresholds;
    // Incidents and causes are recomputed on every rebuild because a change of thresholds alone
    // can lead here.
    review->incidents = find_incidents(samples, thresholds);
    review->causes = find_causes(samples, review->incidents, thresholds);
    review->markers = std::move(markers);
    if (same_samples && same_markers) {
        review->placed = last_->placed;
        review->stretches = last_->stretches;
    } else {
        review->placed = place_markers(*review->markers, samples);
        review->stretches = summarize_stretches(review->placed, samples);
    }
    // The last review is recorded before handing it over, so the next pass compares against it
    // whatever the UI thread does with it.
    reviewed_.emplace(generation, app);
    last_ = review;
    if (show_)
        run_on_ui_thread([&] { show_(std::move(review)); });
}

}  // namespace zarvo
