/*
 * Finds runs of consecutive samples for each incident kind in one pass. Each of the four
 * RunFinders keeps at most one open run and closes it into the shared list at the first sample
 * that misses its test. Runs are closed out of start order, so the list is sorted at the end.
 */
#include "Data/session_incidents.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace zarvo {

namespace {

// The run of one kind that is open at the current sample, if any.
class RunFinder {
public:
    RunFinder(IncidentKind kind, bool lower_is_worse) : kind_(kind), lower_is_worse_(lower_is_worse) {}

    void add(std::size_t index, bool hit, double value, std::vector<Incident>& found)
    {
        if (!hit) {
            close(found);
            return;
        }
        if (!open_) {
            open_ = Incident{kind_, index, 1, index, value};
            return;
        }
        ++open_->length;
        // The comparison is strict, so the earliest of equal worst values stays the worst.
        if (lower_is_worse_ ? value < open_->worst_value : value > open_->worst_value) {
            open_->worst = index;
            open_->worst_value = value;
        }
    }

    void close(std::vector<Incident>& found)
    {
        if (open_)
            found.push_back(*open_);
        open_.reset();
    }

private:
    IncidentKind kind_;
    bool lower_is_worse_;
    std::optional<Incident> open_;
};

bool reaches(double temperature, double threshold)
{
    return std::isfinite(temperature) && temperature >= threshold;
}

// Snapped to a millionth: a share typed with a few decimals times a whole
// refresh rate then gives its exact decimal product, not one just above it.
double to_a_millionth(double value)
{
    // 0.07 × 100 comes out as 7.000000000000001; rounding to a millionth gives 7, so an fps of 7
    // is not below the limit.
    return std::round(value * 1e6) / 1e6;
}

}  // namespace

double low_fps_limit(double fps_share, double refresh_rate)
{
    return to_a_millionth(fps_share * refresh_rate);
}

std::optional<double> frame_budget(double refresh_rate)
{
    // The test is negated so that NaN, like 0 and negatives, gives no budget. 90 Hz gives
    // 11.111111.
    if (!(refresh_rate > 0))
        return std::nullopt;
    return to_a_millionth(1000.0 / refresh_rate);
}

std::vector<Incident> find_incidents(std::span<const ZarvoData> samples, const IncidentThresholds& thresholds)
{
    std::vector<Incident> found;
    RunFinder low_fps(IncidentKind::low_fps, true);
    RunFinder invalid(IncidentKind::invalid_frames, false);
    RunFinder cpu_hot(IncidentKind::cpu_temperature, false);
    RunFinder gpu_hot(IncidentKind::gpu_temperature, false);

    for (std::size_t i = 0; i < samples.size(); ++i) {
        const ZarvoData& s = samples[i];
        const double fps = static_cast<double>(s.fps);
        const double refresh_rate = static_cast<double>(s.display_refresh_rate);
        low_fps.add(i, fps < low_fps_limit(thresholds.fps_share, refresh_rate), fps, found);
        invalid.add(i, s.invalid_frame > 0, static_cast<double>(s.invalid_frame), found);
        cpu_hot.add(i, reaches(s.cpu_temperature.value, thresholds.temperature), s.cpu_temperature.value, found);
        gpu_hot.add(i, reaches(s.gpu_temperature.value, thresholds.temperature), s.gpu_temperature.value, found);
    }
    // Runs still open at the last sample end there.
    for (RunFinder* finder : {&low_fps, &invalid, &cpu_hot, &gpu_hot})
        finder->close(found);

    std::sort(found.begin(), found.end(), [](const Incident& a, const Incident& b) {
        // Within one kind, runs never share a first sample, so first and kind order every pair and
        // the unstable sort still gives one order.
        return a.first != b.first ? a.first < b.first : a.kind < b.kind;
    });
    return found;
}

}  // namespace zarvo
