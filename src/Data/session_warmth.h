#pragma once
// Two views of a session beyond its averages: how much of the frame budget
// its frames left (headroom), and whether it lost frame rate as it warmed
// (its first stretch against its last).

#include "Data/session_summary.h"
#include "Data/zarvo_data.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zarvo {

// The first and last stretch compared: 300 samples, or a fifth of a session
// shorter than 1500 samples; 0 for fewer than 5 samples.
inline constexpr std::size_t warm_stretch_samples = 300;
std::size_t warm_stretch_length(std::size_t sample_count);

// How much of the frame budget a sample left, in percent:
// 100 × (1 − frameTime × refresh rate / 1000), negative when over. Nothing
// for a sample without a refresh rate.
std::optional<double> headroom_of(const ZarvoData& sample);

// The headroom percentiles of a session, fed one sample at a time so that the
// summary reads each sample once. Headroom falls as frameTime × refresh rate,
// a whole number, rises, so the percentiles are taken on that product; the
// products of a headset's samples are small and counted in a table, any
// others kept aside and sorted.
class HeadroomPercentiles {
public:
    void add(const ZarvoData& sample);
    // headroom_median and headroom_p5, nearest-rank over the samples that
    // have a refresh rate; nothing when none has.
    void fill(SessionSummary& summary) const;

private:
    static constexpr std::int64_t counted_below = 1 << 16;
    std::vector<std::uint32_t> counts_;
    std::vector<std::int64_t> others_;
    std::size_t total_ = 0;
};

// Fills warm_fps_drop (100 × (first − last) / first of the stretches' median
// FPS; nothing when the first is 0) and the CPU and GPU temperatures at start
// and end (the stretches' medians of finite temperatures).
void add_warm_rows(std::span<const ZarvoData> samples, SessionSummary& summary);

// Both of the above over `samples`: every row this unit gives.
void add_warmth_rows(std::span<const ZarvoData> samples, SessionSummary& summary);

}  // namespace zarvo
