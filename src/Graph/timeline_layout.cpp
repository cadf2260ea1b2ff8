/*
 * Turns the log's samples into what the Session timeline draws and handles, with no widget code.
 * timeline_series copies four value arrays and the clock once. column_extremes cuts a visible
 * range of those arrays into one low/high stroke per pixel column, using the sorted clock times to
 * find sample ranges by binary search. kind_spans, incident_at, nearest_sample and samples_between
 * map incidents, points and drags to time spans or sample indices. whole_range, zoom_range,
 * pan_range and range_showing move the visible range, and each passes its result through
 * kept_inside so the view never leaves the session.
 */
#include "Graph/timeline_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zarvo {

namespace {

// A value with no point: column_extremes emits it for a column with no finite value and for the
// gap entry after a pause.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Non-finite temperatures become float NaN, which column_extremes skips when it takes extremes.
float finite_or_nan(double value)
{
    return std::isfinite(value) ? static_cast<float>(value) : std::numeric_limits<float>::quiet_NaN();
}

// The index range [begin, end) of the first `count` samples whose x lies in
// [lower, upper].
std::pair<std::size_t, std::size_t> indices_within(double lower, double upper, const SessionClock& clock,
                                                   std::size_t count)
{
    // Needs clock.seconds sorted ascending for both bounds to be valid. Example: seconds {0, 1,
    // 2}, lower 0.5, upper 1.5 gives begin 1 and end 2, that is sample 1 alone.
    const auto first = clock.seconds.begin();
    const auto past = first + static_cast<std::ptrdiff_t>(std::min(count, clock.size()));
    const auto begin = static_cast<std::size_t>(std::lower_bound(first, past, lower) - first);
    const auto end = static_cast<std::size_t>(std::upper_bound(first, past, upper) - first);
    // When lower is above upper, upper_bound can land before lower_bound, and max turns that into
    // an empty range rather than a reversed one.
    return {begin, std::max(begin, end)};
}

// One sample as its own entry, low equal to high. A non-finite value becomes NaN so that it draws
// as a gap.
ColumnExtremes single(std::span<const float> values, const SessionClock& clock, std::size_t i)
{
    const double value = std::isfinite(values[i]) ? static_cast<double>(values[i]) : nan;
    return {clock.seconds[i], value, value};
}

// Shifts `view` into `whole`; a view at least as wide as `whole` becomes it.
TimeRange kept_inside(TimeRange view, const TimeRange& whole)
{
    // A view this wide cannot fit inside `whole` by shifting, so `whole` itself is returned.
    if (view.width() >= whole.width())
        return whole;
    // Example: whole [0, 100] and view [-5, 15] becomes [0, 20]. At most one of the two shifts
    // applies, because the view is narrower than `whole`.
    if (view.lower < whole.lower)
        view = {whole.lower, whole.lower + view.width()};
    if (view.upper > whole.upper)
        view = {whole.upper - view.width(), whole.upper};
    return view;
}

}  // namespace

// The clock comes from session_clock, and every array gets one entry per sample in sample order,
// so index i means the same sample in all of them.
TimelineSeries timeline_series(std::span<const ZarvoData> samples)
{
    TimelineSeries series;
    series.clock = session_clock(samples);
    series.fps.reserve(samples.size());
    series.frame_time.reserve(samples.size());
    series.cpu_temperature.reserve(samples.size());
    series.gpu_temperature.reserve(samples.size());
    for (const ZarvoData& s : samples) {
        series.fps.push_back(static_cast<float>(s.fps));
        series.frame_time.push_back(static_cast<float>(s.frameTime));
        series.cpu_temperature.push_back(finite_or_nan(s.cpu_temperature.value));
        series.gpu_temperature.push_back(finite_or_nan(s.gpu_temperature.value));
    }
    return series;
}

std::vector<ColumnExtremes> column_extremes(std::span<const float> values, const SessionClock& clock,
                                            double x_lower, double x_upper, int columns)
{
    std::vector<ColumnExtremes> out;
    // values and the clock may differ in length, so only their common prefix is read.
    const std::size_t count = std::min(values.size(), clock.size());
    if (count == 0 || columns <= 0 || !(x_upper > x_lower))
        return out;
    const auto [begin, end] = indices_within(x_lower, x_upper, clock, count);
    const std::span<const double> x(clock.seconds);

    // Each entry starts at a sample; one that follows a pause of the clock
    // is parted from the entry before by a gap.
    bool any = false;
    const auto add = [&](std::size_t first, const ColumnExtremes& entry) {
        // The gap goes at the midpoint between the two samples, and only between entries, never
        // before the first one.
        if (any && first > 0 && clock.follows_pause(first))
            out.push_back({(x[first - 1] + x[first]) / 2, nan, nan});
        out.push_back(entry);
        any = true;
    };
    // The neighbour just left of the range keeps the line running to the left edge.
    if (begin > 0)
        add(begin - 1, single(values, clock, begin - 1));

    // With no more samples than columns, each sample is drawn exactly. Otherwise the else branch
    // gives one low/high stroke per occupied column.
    if (end - begin <= static_cast<std::size_t>(columns)) {
        for (std::size_t i = begin; i < end; ++i)
            add(i, single(values, clock, i));
    } else {
        // Room for one entry per column plus the two neighbours outside the range. Pause gaps can
        // add more.
        out.reserve(2 + static_cast<std::size_t>(columns));
        const double width = x_upper - x_lower;
        const double count_columns = columns;
        // The column of sample i; rising with i, as the times do.
        const auto column_of = [&](std::size_t i) {
            // Example: range [0, 10] with 5 columns puts x = 4 in column 2 (4·5/10), and x = 10 in
            // column min(4, 5) = 4. That clamp is why a sample at x_upper belongs to the last
            // column.
            return std::min(columns - 1, static_cast<int>((x[i] - x_lower) * count_columns / width));
        };
        // About this many samples fall in a column: the search for the next
        // column's first sample starts that far on and widens from there, so
        // that it reads memory close to where the column is read anyway.
        const std::size_t per_column = std::max<std::size_t>(1, (end - begin) / static_cast<std::size_t>(columns));
        // `from` is always the first sample of a column not yet emitted. Each pass emits that
        // column and jumps to the first sample of the next occupied column.
        std::size_t from = begin;
        while (from < end) {
            const int column = column_of(from);
            // The first sample of a later column lies in [low_index, high_index].
            std::size_t low_index = from + 1;
            std::size_t reach = per_column;
            // Galloping search: while high_index is still in the same column, the window moves
            // past it and doubles. It stops at a sample of a later column or at end.
            std::size_t high_index = std::min(end, from + reach);
            while (high_index < end && column_of(high_index) <= column) {
                low_index = high_index + 1;
                reach *= 2;
                high_index = std::min(end, high_index + reach);
            }
            // Binary search for the first index whose column exceeds `column`. This works because
            // column_of never decreases with i.
            while (low_index < high_index) {
                const std::size_t middle = low_index + (high_index - low_index) / 2;
                if (column_of(middle) <= column)
                    low_index = middle + 1;
                else
                    high_index = middle;
            }
            const std::size_t to = low_index;
            // NaN fails both comparisons and so never counts.
            float low = std::numeric_limits<float>::infinity();
            float high = -low;
            for (std::size_t i = from; i < to; ++i) {
                const float v = values[i];
                low = v < low ? v : low;
                high = v > high ? v : high;
            }
            // With no non-NaN value, low stays +inf and high stays -inf, so low > high marks an
            // empty column.
            const bool none = low > high;
            add(from, {x[from], none ? nan : static_cast<double>(low), none ? nan : static_cast<double>(high)});
            from = to;
        }
    }

    // The neighbour just right of the range, so the line reaches the right edge.
    if (end < count)
        add(end, single(values, clock, end));
    return out;
}

TimeSpan samples_span(std::size_t first, std::size_t last, const SessionClock& clock)
{
    // Widening the span by half a step on each side lets a single sample (first == last) still
    // cover one step of time.
    return {clock.time_of(first) - clock.step / 2, clock.time_of(last) + clock.step / 2};
}

TimeSpan incident_span(const Incident& incident, const SessionClock& clock)
{
    // A length of 0 is treated as 1. Example: first 5 and length 3 covers samples 5 to 7, while
    // first 5 and length 0 covers sample 5 alone.
    return samples_span(incident.first, incident.first + std::max<std::size_t>(incident.length, 1) - 1, clock);
}

std::vector<TimeSpan> kind_spans(std::span<const Incident> incidents, const SessionClock& clock, IncidentKind kind,
                                 double x_lower, double x_upper, double min_width)
{
    std::vector<TimeSpan> spans;
    for (const Incident& incident : incidents) {
        if (incident.kind != kind)
            continue;
        TimeSpan span = incident_span(incident, clock);
        // Short spans are widened about their centre, so an incident keeps at least min_width on
        // screen.
        if (span.end - span.begin < min_width) {
            const double centre = (span.begin + span.end) / 2;
            span = {centre - min_width / 2, centre + min_width / 2};
        }
        // This test is made after the widening, so a widened span that only just reaches the range
        // is still kept.
        if (span.end < x_lower || span.begin > x_upper)
            continue;
        // Merging compares each span only with the last kept one, which relies on list order
        // running forward in time. Example with min_width 2: [1, 3] then [4, 6] are 1 apart and
        // merge into [1, 6].
        if (!spans.empty() && span.begin - spans.back().end < min_width)
            spans.back().end = std::max(spans.back().end, span.end);
        else
            spans.push_back(span);
    }
    return spans;
}

std::optional<std::size_t> incident_at(std::span<const Incident> incidents, const SessionClock& clock,
                                       std::span<const IncidentKind> kinds, double x, double min_width)
{
    std::optional<std::size_t> found;
    for (std::size_t row = 0; row < incidents.size(); ++row) {
        const Incident& incident = incidents[row];
        if (std::find(kinds.begin(), kinds.end(), incident.kind) == kinds.end())
            continue;
        TimeSpan span = incident_span(incident, clock);
        const double centre = (span.begin + span.end) / 2;
        // `half` is half the span or half of min_width, whichever is wider, matching the widening
        // in kind_spans.
        const double half = std::max(span.end - span.begin, min_width) / 2;
        if (x < centre - half || x > centre + half)
            continue;
        // Strict less-than keeps the earlier row when lengths tie, so the first listed wins.
        if (!found || incident.length < incidents[*found].length)
            found = row;
    }
    return found;
}

std::optional<std::size_t> nearest_sample(double x, const SessionClock& clock)
{
    // A NaN x would make lower_bound's comparisons meaningless, so it is refused before the
    // search.
    if (clock.seconds.empty() || std::isnan(x))
        return std::nullopt;
    const std::vector<double>& times = clock.seconds;
    const auto at = static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), x) - times.begin());
    // x lies before the first sample or after the last, so the end sample is the nearest.
    if (at == 0)
        return 0;
    if (at == times.size())
        return times.size() - 1;
    // On equal distances the comparison is false and the earlier sample wins. Example: times {0,
    // 2} and x = 1 give at = 1, and 1 < 1 fails, so the result is 0.
    return times[at] - x < x - times[at - 1] ? at : at - 1;
}

std::optional<SampleRange> samples_between(double a, double b, const SessionClock& clock)
{
    if (std::isnan(a) || std::isnan(b))
        return std::nullopt;
    // Ordering a and b here lets a drag run either way. Both ends are inclusive through
    // lower_bound and upper_bound.
    const auto [begin, end] = indices_within(std::min(a, b), std::max(a, b), clock, clock.size());
    if (begin >= end)
        return std::nullopt;
    // The half-open end from indices_within becomes an inclusive last index.
    return SampleRange{begin, end - 1};
}

TimeRange whole_range(const SessionClock& session, const SessionClock& reference)
{
    std::optional<TimeRange> whole;
    // Each clock with samples contributes its own range, and the result is their union. An empty
    // clock adds nothing.
    for (const SessionClock* clock : {&session, &reference}) {
        if (clock->seconds.empty())
            continue;
        const TimeRange own{-clock->step / 2, clock->seconds.back() + clock->step / 2};
        whole = whole ? TimeRange{std::min(whole->lower, own.lower), std::max(whole->upper, own.upper)} : own;
    }
    // With no samples at all, the range is a default [-0.5, 9.5].
    if (!whole)
        return {-0.5, -0.5 + shortest_view};
    // Only the upper end grows, so a short session starts at its own left edge and still spans
    // shortest_view.
    return {whole->lower, std::max(whole->upper, whole->lower + shortest_view)};
}

TimeRange zoom_range(const TimeRange& view, double x, double factor, const TimeRange& whole)
{
    // A bad factor, a non-finite anchor or an empty view only re-fits the current view.
    if (!(factor > 0) || !std::isfinite(x) || !(view.width() > 0))
        return kept_inside(view, whole);
    // The lower clamp is shortest_view unless the whole session is narrower, so the clamp bounds
    // never cross.
    const double width = std::clamp(view.width() * factor, std::min(shortest_view, whole.width()), whole.width());
    // The anchor keeps its relative place. Example: view [0, 20], x = 5 and factor 0.5 give width
    // 10 and lower 5 − 5·10/20 = 2.5, so the view becomes [2.5, 12.5].
    const double lower = x - (x - view.lower) * width / view.width();
    return kept_inside({lower, lower + width}, whole);
}

TimeRange pan_range(const TimeRange& view, double dx, const TimeRange& whole)
{
    if (!std::isfinite(dx))
        return kept_inside(view, whole);
    // Panning never changes the width, and kept_inside stops the view at either end of the
    // session.
    return kept_inside({view.lower + dx, view.upper + dx}, whole);
}

TimeRange range_showing(const TimeRange& view, const TimeSpan& span, const TimeRange& whole)
{
    if (span.begin >= view.lower && span.end <= view.upper)
        return view;
    // A span wider than the view gets the width it needs plus 20%, which leaves a margin of a
    // tenth of its width on each side. Example: a span of 50 in a view of 40 gives a width of 60.
    const double width = std::max(view.width(), (span.end - span.begin) * 1.2);
    const double centre = (span.begin + span.end) / 2;
    return kept_inside({centre - width / 2, centre + width / 2}, whole);
}

}  // namespace zarvo
