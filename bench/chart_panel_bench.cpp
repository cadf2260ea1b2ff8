// One drawing pass of the chart panel, as the chart updater runs it every
// 10 ms: the description of the five charts and their rendering into a
// 1300 x 1100 raster image. Reports the median and the 99th percentile.

#include "Graph/zarvo_graph.h"

#include <QApplication>
#include <QImage>
#include <qcustomplot.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

// Both the canvas and the raster image use this size, so toPainter fills the whole image and
// nothing is scaled.
constexpr int figure_width = 1300;
constexpr int figure_height = 1100;

// Every field cycles with its own period, so the charts are never flat; for example, sample 14
// gets fps 60 + 14 % 13 = 61 and a CPU temperature of 40 + 14 / 10 = 41.4.
std::vector<zarvo::ZarvoData> samples(std::size_t count)
{
    std::vector<zarvo::ZarvoData> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        zarvo::ZarvoData& s = out[i];
        const auto n = static_cast<std::int64_t>(i);
        s.fps = 60 + n % 13;
        s.used_memory = 2000 + n % 500;
        s.available_memory = 3000 - n % 400;
        s.cpu_utilization = 30 + n % 40;
        s.gpu_utilization = 50 + n % 35;
        s.cpu_temperature = zarvo::Temperature::real(40 + static_cast<double>(n % 50) / 10);
        s.gpu_temperature = zarvo::Temperature::real(45 + static_cast<double>(n % 30) / 10);
        s.frameTime = 11 + n % 5;
        s.system_render_time = 3 + n % 2;
        s.cpu_renderer_time = 8 + n % 4;
    }
    return out;
}

// Sorts a copy and takes the element at floor(fraction × (size − 1)); with the 1000 times of a
// run, 0.99 gives index 989. The vector must not be empty.
double percentile(std::vector<double> times, double fraction)
{
    std::sort(times.begin(), times.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(times.size() - 1));
    return times[index];
}

// range(0): samples in the log; range(1): 1 marks a sample (inspect view).
void BM_DrawingPass(benchmark::State& state)
{
    const std::vector<zarvo::ZarvoData> log = samples(static_cast<std::size_t>(state.range(0)));
    std::vector<std::int64_t> line;
    // The marker sits 30 samples before the end of the log, so with 100 samples it is at index 70.
    if (state.range(1) != 0)
        line.push_back(static_cast<std::int64_t>(log.size()) - 30);

    // The canvas, chart set and image are made once, outside the loop, so each iteration times
    // only the update and the painting.
    QCustomPlot canvas;
    canvas.resize(figure_width, figure_height);
    zarvo::setup_figure(&canvas);
    zarvo::ZarvoGraph graph(&canvas);
    QImage image(figure_width, figure_height, QImage::Format_ARGB32_Premultiplied);

    std::vector<double> times;
    for (auto _ : state) {
        // The timed span covers the chart update and the rendering up to painter.end(), so the
        // whole drawing of the pass is counted.
        const auto start = std::chrono::steady_clock::now();
        graph.update(log, line, 1.0);
        QCPPainter painter(&image);
        canvas.toPainter(&painter, figure_width, figure_height);
        painter.end();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // UseManualTime makes this span the reported time; the same span is kept in milliseconds
        // for the percentiles below.
        state.SetIterationTime(took.count());
        times.push_back(took.count() * 1000);
    }
    // Reading the image's bits keeps the rendering from counting as unused work.
    benchmark::DoNotOptimize(image.constBits());
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
}
// The four cases are 100 or 100,000 samples, each with or without a marker. The fixed 1000
// iterations give the 99th percentile 1000 values to rest on.
BENCHMARK(BM_DrawingPass)
    ->ArgNames({"samples", "marker"})
    ->Args({100, 0})
    ->Args({100000, 0})
    ->Args({100, 1})
    ->Args({100000, 1})
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
