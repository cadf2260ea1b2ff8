#include "Graph/timeline_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zarvo {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

float finite_or_nan(double value)
{
    return std::isfinite(value) ? static_cast<float>(value) : std::numeric_limits<float>::quiet_NaN();
}

// The index range [begin, end) of the samples whose x lies in [lower, upper].
std::pair<std::size_t, std::size_t> indices_within(double lower, double upper, std::size_t count)
{
    const double size = static_cast<double>(count);
    const double first = std::clamp(std::ceil(lower), 0.0, size);
    const double past = std::clamp(std::floor(upper) + 1.0, 0.0, size);
    const auto begin = static_cast<std::size_t>(first);
    const auto end = static_cast<std::size_t>(past);
    return {begin, std::max(begin, end)};
}

ColumnExtremes single(std::span<const float> values, std::size_t i)
{
    const double value = std::isfinite(values[i]) ? static_cast<double>(values[i]) : nan;
    return {static_cast<double>(i), value, value};
}

// Shifts `view` into `whole`; a view at least as wide as `whole` becomes it.
TimeRange kept_inside(TimeRange view, const TimeRange& whole)
{
    if (view.width() >= whole.width())
        return whole;
    if (view.lower < whole.lower)
        view = {whole.lower, whole.lower + view.width()};
    if (view.upper > whole.upper)
        view = {whole.upper - view.width(), whole.upper};
    return view;
}

}  // namespace

TimelineSeries timeline_series(std::span<const ZarvoData> samples)
{
    TimelineSeries series;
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

std::vector<ColumnExtremes> column_extremes(std::span<const float> values, double x_lower, double x_upper,
                                            int columns)
{
    std::vector<ColumnExtremes> out;
    if (values.empty() || columns <= 0 || !(x_upper > x_lower))
        return out;
    const auto [begin, end] = indices_within(x_lower, x_upper, values.size());
    if (begin > 0)
        out.push_back(single(values, begin - 1));

    if (end - begin <= static_cast<std::size_t>(columns)) {
        for (std::size_t i = begin; i < end; ++i)
            out.push_back(single(values, i));
    } else {
        out.reserve(2 + static_cast<std::size_t>(columns));
        const double width = x_upper - x_lower;
        const double count = columns;
        // The column of sample i; every boundary below is checked against it.
        const auto column_of = [&](std::size_t i) {
            return std::min(columns - 1, static_cast<int>((static_cast<double>(i) - x_lower) * count / width));
        };
        // The first sample of column c: estimated, then moved onto the exact boundary.
        const auto first_of = [&](int c) {
            const double estimate = std::ceil(x_lower + c * width / count);
            auto at = static_cast<std::size_t>(
                std::clamp(estimate, static_cast<double>(begin), static_cast<double>(end)));
            while (at > begin && column_of(at - 1) >= c)
                --at;
            while (at < end && column_of(at) < c)
                ++at;
            return at;
        };
        std::size_t from = begin;
        for (int c = column_of(begin); c < columns && from < end; ++c) {
            const std::size_t to = c + 1 < columns ? first_of(c + 1) : end;
            if (to <= from)
                continue;
            // NaN fails both comparisons and so never counts.
            float low = std::numeric_limits<float>::infinity();
            float high = -low;
            for (std::size_t i = from; i < to; ++i) {
                const float v = values[i];
                low = v < low ? v : low;
                high = v > high ? v : high;
            }
            const bool none = low > high;
            out.push_back({static_cast<double>(from), none ? nan : static_cast<double>(low),
                           none ? nan : static_cast<double>(high)});
            from = to;
        }
    }

    if (end < values.size())
        out.push_back(single(values, end));
    return out;
}

TimeSpan incident_span(const Incident& incident)
{
    const double first = static_cast<double>(incident.first);
    return {first - 0.5, first + static_cast<double>(incident.length) - 0.5};
}

std::vector<TimeSpan> kind_spans(std::span<const Incident> incidents, IncidentKind kind, double x_lower,
                                 double x_upper, double min_width)
{
    std::vector<TimeSpan> spans;
    for (const Incident& incident : incidents) {
        if (incident.kind != kind)
            continue;
        TimeSpan span = incident_span(incident);
        if (span.end - span.begin < min_width) {
            const double centre = (span.begin + span.end) / 2;
            span = {centre - min_width / 2, centre + min_width / 2};
        }
        if (span.end < x_lower || span.begin > x_upper)
            continue;
        if (!spans.empty() && span.begin - spans.back().end < min_width)
            spans.back().end = std::max(spans.back().end, span.end);
        else
            spans.push_back(span);
    }
    return spans;
}

std::optional<std::size_t> incident_at(std::span<const Incident> incidents, std::span<const IncidentKind> kinds,
                                       double x, double min_width)
{
    std::optional<std::size_t> found;
    for (std::size_t row = 0; row < incidents.size(); ++row) {
        const Incident& incident = incidents[row];
        if (std::find(kinds.begin(), kinds.end(), incident.kind) == kinds.end())
            continue;
        TimeSpan span = incident_span(incident);
        const double centre = (span.begin + span.end) / 2;
        const double half = std::max(span.end - span.begin, min_width) / 2;
        if (x < centre - half || x > centre + half)
            continue;
        if (!found || incident.length < incidents[*found].length)
            found = row;
    }
    return found;
}

std::optional<std::size_t> nearest_sample(double x, std::size_t sample_count)
{
    if (sample_count == 0 || std::isnan(x))
        return std::nullopt;
    const double last = static_cast<double>(sample_count - 1);
    return static_cast<std::size_t>(std::clamp(std::ceil(x - 0.5), 0.0, last));
}

std::optional<SampleRange> samples_between(double a, double b, std::size_t sample_count)
{
    if (std::isnan(a) || std::isnan(b))
        return std::nullopt;
    const auto [begin, end] = indices_within(std::min(a, b), std::max(a, b), sample_count);
    if (begin >= end)
        return std::nullopt;
    return SampleRange{begin, end - 1};
}

TimeRange whole_range(std::size_t session_samples, std::size_t reference_samples)
{
    const double samples = static_cast<double>(std::max(session_samples, reference_samples));
    return {-0.5, std::max(samples - 0.5, -0.5 + shortest_view)};
}

TimeRange zoom_range(const TimeRange& view, double x, double factor, const TimeRange& whole)
{
    if (!(factor > 0) || !std::isfinite(x) || !(view.width() > 0))
        return kept_inside(view, whole);
    const double width = std::clamp(view.width() * factor, std::min(shortest_view, whole.width()), whole.width());
    const double lower = x - (x - view.lower) * width / view.width();
    return kept_inside({lower, lower + width}, whole);
}

TimeRange pan_range(const TimeRange& view, double dx, const TimeRange& whole)
{
    if (!std::isfinite(dx))
        return kept_inside(view, whole);
    return kept_inside({view.lower + dx, view.upper + dx}, whole);
}

TimeRange range_showing(const TimeRange& view, const TimeSpan& span, const TimeRange& whole)
{
    if (span.begin >= view.lower && span.end <= view.upper)
        return view;
    const double width = std::max(view.width(), (span.end - span.begin) * 1.2);
    const double centre = (span.begin + span.end) / 2;
    return kept_inside({centre - width / 2, centre + width / 2}, whole);
}

}  // namespace zarvo
