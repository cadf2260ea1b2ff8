// The UI thread's share of a Session tab hand-off: showing a new review (the
// summary and its comparison with a reference, the incident list) as the
// chart updater hands one over after a re-read. With the tab hidden, as when
// the user watches the Performance tab, and shown, with its repaint.
// Reports the median and the 99th percentile.

#include "Common/shared_value.h"
#include "Data/session_summary.h"
#include "Session/session_tab.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using namespace zarvo;

std::vector<ZarvoData> samples(std::size_t count)
{
    std::vector<ZarvoData> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        ZarvoData& s = out[i];
        const auto n = static_cast<std::int64_t>(i);
        s.timeStamp = 1'700'000'000 + n;
        s.fps = n % 50 == 0 ? 55 : 72;
        s.display_refresh_rate = 72;
        s.invalid_frame = n % 50 == 0 ? 3 : 0;
        s.frameTime = 11 + n % 5;
        s.cpu_utilization = 30 + n % 40;
        s.gpu_utilization = 50 + n % 35;
        s.used_memory = 2000 + n % 500;
        s.available_memory = 3000 - n % 400;
        s.cpu_temperature = Temperature::real(40 + static_cast<double>(n % 50) / 10);
        s.gpu_temperature = Temperature::real(45 + static_cast<double>(n % 30) / 10);
    }
    return out;
}

// A review of 100,000 samples with `incidents` incidents.
std::shared_ptr<const SessionReview> review_with(std::size_t incidents)
{
    static const SessionSummary summary = summarize_session(samples(100'000));
    auto review = std::make_shared<SessionReview>();
    review->app = "com.zarvo.demo";
    review->sample_count = 100'000;
    review->summary = summary;
    for (std::size_t i = 0; i < incidents; ++i) {
        review->incidents.push_back(Incident{.kind = incident_kinds[i % incident_kinds.size()],
                                             .first = i * 5,
                                             .length = 3,
                                             .worst = i * 5 + 1,
                                             .worst_value = 55});
    }
    return review;
}

double percentile(std::vector<double> times, double fraction)
{
    std::sort(times.begin(), times.end());
    return times[static_cast<std::size_t>(fraction * static_cast<double>(times.size() - 1))];
}

// range(0): incidents; range(1): 1 when the tab is on screen.
void BM_ShowReview(benchmark::State& state)
{
    const auto incidents = static_cast<std::size_t>(state.range(0));
    const bool shown = state.range(1) != 0;
    QFrame parent;
    parent.resize(1344, 740);
    SharedValue<IncidentThresholds> thresholds;
    SessionTab tab(&parent, thresholds);
    tab.page->resize(parent.size());
    if (shown)
        parent.show();

    // A reference, so that every hand-off also compares.
    const zarvo::test::TempDir dir("zarvo-session-tab-bench");
    const QString reference = QString::fromStdString((dir.path() / "reference.csv").string());
    {
        std::ofstream out(reference.toStdString());
        out << "header\n";
        for (int i = 0; i < 1000; ++i)
            out << 1'700'000'000 + i << ",72,3,3,1440,1584,72,0,14,4,9,1,1,40,50,2000,3000,40.0,42.0,1.2.0\n";
    }
    tab.choose_reference_file = [&](QWidget*, const QString&) { return reference; };
    tab.open_reference_log();
    while (tab.reading_reference())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // Two reviews taking turns: each hand-off brings another incident list,
    // as a log that grows through an incident does.
    const std::shared_ptr<const SessionReview> reviews[] = {review_with(incidents), review_with(incidents + 1)};
    std::size_t turn = 0;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tab.show_review(reviews[turn++ % 2]);
        if (shown)
            tab.page->repaint();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        times.push_back(took.count() * 1000);
    }
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
}
BENCHMARK(BM_ShowReview)
    ->ArgNames({"incidents", "shown"})
    ->Args({100, 0})
    ->Args({100'000, 0})
    ->Args({100, 1})
    ->Args({100'000, 1})
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
