// A redraw of the Session tab's timeline over 1,000,000 samples: the
// reduction of every visible series to one stroke per pixel column and the
// replot of the three panes, offscreen, at the size the tab gives it. With a
// reference of as many samples, over the whole session and zoomed to a tenth.
// The reduction of one series alone is measured beside it.
// Reports the median and the 99th percentile.

#include "Data/session_incidents.h"
#include "Data/session_summary.h"
#include "Graph/timeline_layout.h"
#include "Session/session_timeline.h"

#include <QFrame>
#include <qcustomplot.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace zarvo;

constexpr std::size_t million = 1'000'000;

std::shared_ptr<const std::vector<ZarvoData>> samples(std::size_t count, int shift)
{
    auto out = std::make_shared<std::vector<ZarvoData>>(count);
    for (std::size_t i = 0; i < count; ++i) {
        ZarvoData& s = (*out)[i];
        const auto n = static_cast<std::int64_t>(i) + shift;
        s.timeStamp = n;
        s.fps = n % 50 == 0 ? 55 : 72 - n % 3;
        s.display_refresh_rate = 72;
        s.invalid_frame = n % 500 == 0 ? 3 : 0;
        s.frameTime = 11 + n % 5;
        s.cpu_temperature = Temperature::real(40 + static_cast<double>(n % 150) / 10);
        s.gpu_temperature = Temperature::real(45 + static_cast<double>(n % 90) / 10);
    }
    return out;
}

std::shared_ptr<const SessionReview> review_of(std::shared_ptr<const std::vector<ZarvoData>> all)
{
    auto review = std::make_shared<SessionReview>();
    review->app = "com.zarvo.demo";
    review->sample_count = all->size();
    review->timeline = std::make_shared<const TimelineSeries>(timeline_series(*all));
    review->summary = summarize_session(*all);
    review->incidents = find_incidents(*all);
    review->samples = std::move(all);
    return review;
}

double percentile(std::vector<double> times, double fraction)
{
    std::sort(times.begin(), times.end());
    return times[static_cast<std::size_t>(fraction * static_cast<double>(times.size() - 1))];
}

// range(0): the shown part of the session in tenths (10 = whole).
void BM_TimelineRedraw(benchmark::State& state)
{
    static const auto review = review_of(samples(million, 0));
    static const auto reference = samples(million, 7);
    QFrame parent;
    parent.resize(760, 430);
    SessionTimeline timeline(&parent);
    timeline.widget->resize(parent.size());
    parent.show();
    timeline.show_review(review);
    timeline.show_reference(reference);
    const double width = static_cast<double>(million) * static_cast<double>(state.range(0)) / 10;

    std::vector<double> times;
    double lower = 0;
    for (auto _ : state) {
        // Each pass another view, as a drag gives.
        lower = lower > 1000 ? 0 : lower + 97;
        const auto start = std::chrono::steady_clock::now();
        timeline.set_view(TimeRange{lower - 0.5, lower + width - 0.5});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        times.push_back(took.count() * 1000);
    }
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
    state.counters["plot_px"] = timeline.plot->axisRect(0)->width();
    // The replot's own share, as QCustomPlot measures it.
    state.counters["replot_ms"] = timeline.plot->replotTime(false);
}
BENCHMARK(BM_TimelineRedraw)
    ->ArgNames({"tenths"})
    ->Arg(10)
    ->Arg(1)
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ColumnExtremes(benchmark::State& state)
{
    static const TimelineSeries series = timeline_series(*samples(million, 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(column_extremes(series.fps, series.clock, -0.5, million - 0.5, 700));
}
BENCHMARK(BM_ColumnExtremes)->Unit(benchmark::kMillisecond);

}  // namespace
