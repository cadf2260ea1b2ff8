#pragma once
// The arithmetic of the Session tab's timeline: the series it draws, their
// reduction to one low and one high value per pixel column, the incident
// spans, the visible time range under zoom and pan, and the samples a range or
// a point picks. Nothing here touches a widget.
//
// The time axis counts seconds from the first sample on the log's own clock
// (SessionClock): a sample lies where its time stamp puts it, and a pause in
// the log is a gap in the lines. Samples are still picked by their index, the
// Performance tab's and the incident list's.

#include "Data/session_clock.h"
#include "Data/session_incidents.h"
#include "Data/zarvo_data.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace zarvo {

// The timeline's series, taken from the samples once so that a redraw walks
// four compact arrays rather than the samples themselves. Temperatures that
// are not finite numbers become NaN: no point, a gap in the line.
struct TimelineSeries {
    SessionClock clock;  // where each sample lies
    std::vector<float> fps;
    std::vector<float> frame_time;
    std::vector<float> cpu_temperature;
    std::vector<float> gpu_temperature;

    std::size_t size() const { return fps.size(); }
};
TimelineSeries timeline_series(std::span<const ZarvoData> samples);

// The values of one pixel column: the lowest and highest finite value among
// its samples, drawn as a vertical stroke at `x`. Both are NaN when the column
// holds samples but no finite value.
struct ColumnExtremes {
    double x = 0;
    double low = 0;
    double high = 0;
    bool operator==(const ColumnExtremes&) const = default;
};

// Sample i lies at x = clock.seconds[i]; `values` has one value per sample
// of the clock. The range [x_lower, x_upper] is cut into `columns` equal
// columns; a sample on a boundary belongs to the column on its right, and one
// at x_upper to the last. Each column with samples gives one entry at the x of
// its first sample. When the range holds no more samples than columns, every
// sample is its own entry (low = high = its value), so a close view shows the
// samples exactly. The nearest sample on each side outside the range is
// added, so that the line runs on to the edges. Between two entries that a
// pause of the clock parts comes one with no value halfway, a gap in the
// line. Empty for no samples, no columns or an empty range.
std::vector<ColumnExtremes> column_extremes(std::span<const float> values, const SessionClock& clock,
                                            double x_lower, double x_upper, int columns);

// A span of time on the axis.
struct TimeSpan {
    double begin = 0;
    double end = 0;
    bool operator==(const TimeSpan&) const = default;
};

// The samples first … last as a span: each sample owns the clock's step
// centred on it, so it runs from half a step before the first to half a step
// after the last (first − 0.5 up to last + 0.5 on a clock of one a second).
TimeSpan samples_span(std::size_t first, std::size_t last, const SessionClock& clock);

// An incident as a shaded span, the span of its samples.
TimeSpan incident_span(const Incident& incident, const SessionClock& clock);

// The spans of the incidents of `kind`, in list order, that reach into
// [x_lower, x_upper]; spans less than `min_width` apart are merged and each
// span is at least `min_width` wide (a pixel, so that no incident vanishes in
// a long view). At most about one span per `min_width` of the range.
std::vector<TimeSpan> kind_spans(std::span<const Incident> incidents, const SessionClock& clock, IncidentKind kind,
                                 double x_lower, double x_upper, double min_width);

// The row of the incident whose span holds x, looking only at `kinds`; a span
// narrower than `min_width` is widened to it about its centre. The shortest
// such incident wins, then the first listed. Nothing when none holds x.
std::optional<std::size_t> incident_at(std::span<const Incident> incidents, const SessionClock& clock,
                                       std::span<const IncidentKind> kinds, double x, double min_width);

// The index of the sample nearest to x on the clock, a tie going to the
// earlier; nothing when there are no samples or x is not a number.
std::optional<std::size_t> nearest_sample(double x, const SessionClock& clock);

// The samples whose x lies between a and b (either order), both ends
// included: first and last index. Nothing when none does.
struct SampleRange {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t count() const { return last - first + 1; }
    bool operator==(const SampleRange&) const = default;
};
std::optional<SampleRange> samples_between(double a, double b, const SessionClock& clock);

// The visible part of the time axis.
struct TimeRange {
    double lower = 0;
    double upper = 0;
    double width() const { return upper - lower; }
    bool operator==(const TimeRange&) const = default;
};

// The whole session: from the first to the last sample of the longer of the
// session and the reference, with half a step of its clock on each side, and
// at least `shortest_view` wide.
inline constexpr double shortest_view = 10.0;
TimeRange whole_range(const SessionClock& session, const SessionClock& reference);

// `view` zoomed by `factor` (below 1 zooms in) about x, kept inside `whole`
// and at least `shortest_view` wide.
TimeRange zoom_range(const TimeRange& view, double x, double factor, const TimeRange& whole);

// `view` moved by dx seconds, kept inside `whole`.
TimeRange pan_range(const TimeRange& view, double dx, const TimeRange& whole);

// `view` moved, at its width, so that [begin, end] lies inside it, centred
// when it has to move; unchanged when it already shows the span whole.
TimeRange range_showing(const TimeRange& view, const TimeSpan& span, const TimeRange& whole);

}  // namespace zarvo
