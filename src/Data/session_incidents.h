#pragma once
// Where a session went wrong: runs of consecutive samples with low FPS,
// invalid frames or a hot CPU or GPU. Plain values with no pointer into the
// samples, so a worker can find them and hand them to the UI thread whole.

#include "Data/zarvo_data.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace zarvo {

// In the order incidents that start at the same sample are listed.
enum class IncidentKind {
    low_fps,          // fps below the share of that sample's display refresh rate
    invalid_frames,   // invalid_frame above 0
    cpu_temperature,  // cpu_temperature at or above the threshold
    gpu_temperature,  // gpu_temperature at or above the threshold
};

inline constexpr std::array<IncidentKind, 4> incident_kinds = {
    IncidentKind::low_fps, IncidentKind::invalid_frames, IncidentKind::cpu_temperature,
    IncidentKind::gpu_temperature};

struct IncidentThresholds {
    double fps_share = 0.9;     // of the display refresh rate
    double temperature = 50.0;  // degrees Celsius, for CPU and GPU alike
};

// The FPS below which a sample at `refresh_rate` Hz is low:
// fps_share × refresh_rate taken to a millionth, so that a share such as 0.07
// at 100 Hz gives exactly 7. Every view of the limit (incidents, timeline,
// report) takes it from here.
double low_fps_limit(double fps_share, double refresh_rate);

// The time one frame may take at `refresh_rate` Hz, 1000 / refresh_rate ms,
// taken to a millionth like the low-FPS limit; none without a refresh rate
// above 0.
std::optional<double> frame_budget(double refresh_rate);

// One run of samples of one kind. Indices count in the sample list, as the
// Performance tab does; the charts place them on the log's clock.
struct Incident {
    IncidentKind kind = IncidentKind::low_fps;
    std::size_t first = 0;   // index of the run's first sample
    std::size_t length = 0;  // samples in the run, at least 1
    std::size_t worst = 0;   // index of its worst sample, the first of equals
    double worst_value = 0;  // the lowest fps, the most invalid frames or the highest temperature
    bool operator==(const Incident&) const = default;
};

// Every run of every kind, by first sample and then by kind; runs of different
// kinds are independent and may overlap. A sample is low on FPS when its fps
// lies below low_fps_limit of its display_refresh_rate; with a refresh rate
// of 0 no sample of 0 FPS or more is low. A temperature that is
// not a finite number never reaches the threshold, so it ends a run.
std::vector<Incident> find_incidents(std::span<const ZarvoData> samples,
                                     const IncidentThresholds& thresholds = {});

}  // namespace zarvo
