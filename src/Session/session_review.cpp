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
                             const std::optional<std::string>& app)
{
    const IncidentThresholds thresholds = thresholds_.get();
    const bool same_samples = reviewed_ && last_ && reviewed_->first == generation && reviewed_->second == app;
    if (same_samples && same_thresholds(last_->thresholds, thresholds))
        return;

    auto review = std::make_shared<SessionReview>();
    review->app = app;
    review->sample_count = samples.size();
    review->samples = same_samples ? last_->samples : std::make_shared<const std::vector<ZarvoData>>(samples);
    review->timeline = same_samples ? last_->timeline : std::make_shared<const TimelineSeries>(timeline_series(samples));
    review->summary = same_samples ? last_->summary : summarize_session(samples);
    review->thresholds = thresholds;
    review->incidents = find_incidents(samples, thresholds);
    review->causes = find_causes(samples, review->incidents, thresholds);
    reviewed_.emplace(generation, app);
    last_ = review;
    if (show_)
        run_on_ui_thread([&] { show_(std::move(review)); });
}

}  // namespace zarvo
