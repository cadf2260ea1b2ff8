// The chart panel drawing into a real QCustomPlot figure, headless.

#include "Common/zarvo_helper.h"
#include "Graph/zarvo_graph.h"
#include "support/core_services.h"
#include "support/named_rows.h"
#include "support/temp_home.h"

#include <QImage>
#include <QMouseEvent>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

// Used for the canvas size, the rendered image, and turning the fractional cell areas into pixels.
constexpr int figure_width = 1300;
constexpr int figure_height = 1100;

// Varied but repeatable samples; sample i has frame rate 50 + i % 20.
std::vector<ZarvoData> samples(std::size_t count)
{
    std::vector<ZarvoData> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        ZarvoData& s = out[i];
        const auto n = static_cast<std::int64_t>(i);
        // Frame rate repeats every 20 samples, so sample 1062 has 50 + 2 = 52.
        s.fps = 50 + n % 20;
        s.used_memory = 2000 + n % 300;
        s.available_memory = 3000 - n % 200;
        s.cpu_utilization = 30 + n % 25;
        s.gpu_utilization = 60 + n % 7;
        // CPU temperature steps by tenths from 40.0 to 40.9 and repeats every ten samples, while
        // the GPU temperature is fixed.
        s.cpu_temperature = Temperature::real(40 + static_cast<double>(n % 10) / 10);
        s.gpu_temperature = Temperature::real(45.5);
        s.frameTime = 13;
        s.system_render_time = 4;
        s.cpu_renderer_time = 9 + n % 3;
    }
    return out;
}

QString text_of(const std::string& text)
{
    return QString::fromStdString(text);
}

// Scans the chart's inset layout for the first element that is a legend and, when asked, reports
// the inset alignment it sits at; returns null when there is none.
QCPLegend* legend_of(QCPAxisRect* chart, Qt::Alignment* alignment = nullptr)
{
    QCPLayoutInset* inset = chart->insetLayout();
    for (int i = 0; i < inset->elementCount(); ++i) {
        if (auto* legend = qobject_cast<QCPLegend*>(inset->elementAt(i))) {
            if (alignment)
                *alignment = inset->insetAlignment(i);
            return legend;
        }
    }
    return nullptr;
}

// The series are QCPGraph objects, so the first QCPCurve among the plottables is taken to be the
// marker line.
QCPCurve* marker_of(QCPAxisRect* chart)
{
    for (QCPAbstractPlottable* plottable : chart->plottables()) {
        if (auto* curve = qobject_cast<QCPCurve*>(plottable))
            return curve;
    }
    return nullptr;
}

// Collects the text of every text item on the chart, where an axis multiplier label shows up.
QStringList texts_of(QCPAxisRect* chart)
{
    QStringList texts;
    for (QCPAbstractItem* item : chart->items()) {
        if (auto* text = qobject_cast<QCPItemText*>(item))
            texts << text->text();
    }
    return texts;
}

class ChartPanel : public testing::Test {
protected:
    // The graph member has already been built from the canvas's address by now; the body then
    // sizes the canvas and sets up the figure.
    ChartPanel()
    {
        canvas.resize(figure_width, figure_height);
        setup_figure(&canvas);
    }

    // Lays the figure out at its full size, as the window's repaint does.
    void lay_out()
    {
        // Gives the axis rects their final pixel geometry, which chart_press_at and coordToPixel
        // depend on.
        canvas.setViewport(QRect(0, 0, figure_width, figure_height));
        canvas.replot();
    }

    QImage render()
    {
        // Paints the whole figure at full size into an ARGB image; painter.end finishes the
        // painting before the image is handed back.
        QImage image(figure_width, figure_height, QImage::Format_ARGB32);
        QCPPainter painter(&image);
        canvas.toPainter(&painter, figure_width, figure_height);
        painter.end();
        return image;
    }

    // The first x tick label shown on a chart, "" when the cell is empty.
    QString first_x_label(int cell) const
    {
        QCPAxisRect* chart = chart_in_cell(canvas, cell);
        if (!chart)
            return {};
        auto ticker = chart->axis(QCPAxis::atBottom)->ticker().dynamicCast<QCPAxisTickerText>();
        // Tick maps are ordered by position, so the first entry is the label at the smallest x.
        return ticker && !ticker->ticks().isEmpty() ? ticker->ticks().first() : QString();
    }

    // Declared before graph so that it is constructed by the time graph receives its address.
    QCustomPlot canvas;
    ZarvoGraph graph{&canvas};
};

TEST_F(ChartPanel, DrawsEveryChartAsDescribed)
{
    const std::vector<ZarvoData> log = samples(1300);
    const std::vector<std::int64_t> line = {1150, 3};
    // The second marker, 3, lies before the shown range that starts at 1062.
    graph.update(log, line, 0.9);
    const auto expected = describe_charts(log, line, 0.9);
    ASSERT_TRUE(expected);

    // 0.9 of the 1180 samples past the first window: samples 1062 to 1181.
    EXPECT_EQ(graph.begin_x, 1062);
    EXPECT_EQ(graph.end_x, 1183);
    // Only the marker inside the shown range is kept.
    EXPECT_EQ(graph.line, std::vector<std::int64_t>{1150});
    ASSERT_EQ(graph.fps_data.size(), 120u);
    // 1062 % 20 = 2, so the first frame rate shown is 52.
    EXPECT_EQ(graph.fps_data.front(), 50 + 1062 % 20);
    // The last sample shown is 1181, and 1181 % 3 = 2 gives 11.
    EXPECT_EQ(graph.cpu_renderer_times_data.back(), 9 + 1181 % 3);

    // Each chart the description lists must match the figure in its cell, covering labels, limits,
    // ticks, legend, series and marker.
    for (const ChartDescription& d : expected->charts) {
        SCOPED_TRACE(d.y_label);
        QCPAxisRect* chart = chart_in_cell(canvas, d.cell);
        ASSERT_NE(chart, nullptr);
        QCPAxis* x_axis = chart->axis(QCPAxis::atBottom);
        QCPAxis* y_axis = chart->axis(QCPAxis::atLeft);
        EXPECT_EQ(x_axis->label(), text_of(d.x_label));
        EXPECT_EQ(y_axis->label(), text_of(d.y_label));
        EXPECT_DOUBLE_EQ(x_axis->range().lower, d.x_limits.lower);
        EXPECT_DOUBLE_EQ(x_axis->range().upper, d.x_limits.upper);
        EXPECT_DOUBLE_EQ(y_axis->range().lower, d.y_limits.lower);
        EXPECT_DOUBLE_EQ(y_axis->range().upper, d.y_limits.upper);

        // Both axes must use a text ticker whose position-to-label map equals the description's;
        // when a multiplier string is given, it must appear as a text item on the chart.
        for (auto [axis, ticks] : {std::pair{x_axis, &d.x_ticks}, std::pair{y_axis, &d.y_ticks}}) {
            auto ticker = axis->ticker().dynamicCast<QCPAxisTickerText>();
            ASSERT_TRUE(ticker);
            QMap<double, QString> wanted;
            for (std::size_t i = 0; i < ticks->positions.size(); ++i)
                wanted.insert(ticks->positions[i], text_of(ticks->labels[i]));
            EXPECT_EQ(ticker->ticks(), wanted);
            if (!ticks->multiplier.empty()) {
                EXPECT_TRUE(texts_of(chart).contains(text_of(ticks->multiplier)));
            }
        }

        const QList<QCPGraph*> lines = chart->graphs();
        ASSERT_EQ(lines.size(), static_cast<qsizetype>(d.series.size()));
        Qt::Alignment corner;
        QCPLegend* legend = legend_of(chart, &corner);
        ASSERT_NE(legend, nullptr);
        // upper_left maps to the top-left inset alignment, and every other corner to bottom-right.
        EXPECT_EQ(corner, d.legend_corner == LegendCorner::upper_left ? (Qt::AlignLeft | Qt::AlignTop)
                                                                      : (Qt::AlignRight | Qt::AlignBottom));
        EXPECT_EQ(legend->font().pointSize(), 9);
        ASSERT_EQ(legend->itemCount(), static_cast<int>(d.series.size()));
        for (std::size_t s = 0; s < d.series.size(); ++s) {
            QCPGraph* drawn = lines[static_cast<qsizetype>(s)];
            EXPECT_EQ(drawn->name(), text_of(d.series[s].label));
            // The mask drops the alpha byte so that only the 24-bit RGB value is compared with the
            // description's colour.
            EXPECT_EQ(drawn->pen().color().rgb() & 0xFFFFFFu, d.series[s].colour);
            EXPECT_EQ(drawn->pen().widthF(), 1.0);
            EXPECT_EQ(drawn->pen().style(), Qt::SolidLine);
            ASSERT_EQ(drawn->data()->size(), static_cast<int>(d.series[s].values.size()));
            // The first point sits at the description's first x, and the last point carries the
            // description's last value.
            EXPECT_EQ(drawn->data()->at(0)->key, static_cast<double>(d.first_x));
            EXPECT_EQ(drawn->data()->at(drawn->data()->size() - 1)->value, d.series[s].values.back());
            // Legend entries follow series order, and each one is tied to the graph drawn at the
            // same index.
            auto* entry = qobject_cast<QCPPlottableLegendItem*>(legend->item(static_cast<int>(s)));
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->plottable(), drawn);
        }

        QCPCurve* marker = marker_of(chart);
        ASSERT_NE(marker, nullptr);
        ASSERT_TRUE(d.marker);
        EXPECT_EQ(marker->pen().color(), QColor(Qt::red));
        EXPECT_EQ(marker->pen().style(), Qt::DashLine);
        ASSERT_EQ(marker->data()->size(), 2);
        // The marker is a two-point vertical curve at x 1150, running from 0 up to the
        // description's marker top.
        EXPECT_EQ(marker->data()->at(0)->key, 1150);
        EXPECT_EQ(marker->data()->at(0)->value, 0);
        EXPECT_EQ(marker->data()->at(1)->key, 1150);
        EXPECT_EQ(marker->data()->at(1)->value, d.marker->top);
        // Drawn first, so the series lie over it.
        EXPECT_LT(marker->layer()->children().indexOf(marker), marker->layer()->children().indexOf(lines[0]));
    }
    // Five charts fill a grid of six cells, leaving the sixth empty.
    EXPECT_EQ(chart_in_cell(canvas, 6), nullptr);
}

TEST_F(ChartPanel, ReusesItsChartsAndKeepsOnlyTheLatestLines)
{
    graph.update(samples(50), {}, 1.0);
    QCPAxisRect* first = chart_in_cell(canvas, 1);
    // 300 samples at 0.5 start the shown range at 0.5 × (300 − 120) = 90.
    graph.update(samples(300), {200}, 0.5);
    graph.update(samples(300), {210}, 0.5);
    // The same axis rect object is still in cell 1, so the charts were updated in place rather
    // than rebuilt.
    EXPECT_EQ(chart_in_cell(canvas, 1), first);
    // Ten series and five markers; nothing left over from earlier passes.
    EXPECT_EQ(canvas.plottableCount(), 15);
    EXPECT_EQ(canvas.itemCount(), 1);  // the memory axis multiplier
    // The reused fps chart shows the latest pass's range, which starts at 90.
    EXPECT_EQ(first_x_label(1), "90");
}

TEST_F(ChartPanel, AnEmptyPassClearsTheFigureAndKeepsTheFields)
{
    graph.update(samples(300), {150}, 0.5);
    const std::vector<double> fps = graph.fps_data;
    // An empty log removes every chart and item but leaves the fields from the 300-sample pass
    // untouched.
    graph.update({}, {}, 1.0);

    for (int cell = 1; cell <= 6; ++cell)
        EXPECT_EQ(chart_in_cell(canvas, cell), nullptr) << cell;
    EXPECT_EQ(canvas.plottableCount(), 0);
    EXPECT_EQ(canvas.itemCount(), 0);
    // These values come from that pass: begin_x 90 and end_x 211.
    EXPECT_EQ(graph.begin_x, 90);
    EXPECT_EQ(graph.end_x, 211);
    EXPECT_EQ(graph.line, std::vector<std::int64_t>{150});
    EXPECT_EQ(graph.fps_data, fps);

    // Ten samples are fewer than one window, so the range starts at 0; no markers are given, so
    // the list is empty.
    graph.update(samples(10), {}, 1.0);
    for (int cell = 1; cell <= 5; ++cell)
        EXPECT_NE(chart_in_cell(canvas, cell), nullptr) << cell;
    EXPECT_EQ(graph.begin_x, 0);
    EXPECT_TRUE(graph.line.empty());
}

TEST_F(ChartPanel, MarksWithItsOwnMarkerList)
{
    graph.update(samples(50), {7}, 1.0);
    // The graph's own marker list is fed back into the pass that rewrites it, and marker 7 must
    // survive.
    graph.update(samples(50), graph.line, 1.0);
    EXPECT_EQ(graph.line, std::vector<std::int64_t>{7});
    // The marker in cell 3 stands at x 7.
    EXPECT_EQ(marker_of(chart_in_cell(canvas, 3))->data()->at(0)->key, 7);
}

struct FailingPass {
    const char* name;
    std::size_t samples;
    std::size_t infinite_at;  // sample whose CPU temperature is infinite; past the end for none
    double time_period;
    const char* logged;
    QString fps_first_x;  // what the charts before the failure show afterwards
};

// The core-services fixture supplies home, whose error log text the test reads.
class ChartPanelFailure : public test::WithCoreServices<ChartPanel>, public testing::WithParamInterface<FailingPass> {};

TEST_P(ChartPanelFailure, IsLoggedAndEndsThePass)
{
    const FailingPass& c = GetParam();
    // A good first pass gives every chart content that the failing pass can leave behind.
    graph.update(samples(50), {}, 1.0);

    std::vector<ZarvoData> log = samples(c.samples);
    // An index past the end, such as 999 against 300 samples, leaves every temperature finite.
    if (c.infinite_at < log.size())
        log[c.infinite_at].cpu_temperature = Temperature::real(std::numeric_limits<double>::infinity());
    // The failure must be caught and logged inside update rather than thrown to the caller.
    EXPECT_NO_THROW(graph.update(log, {}, c.time_period));

    const std::string report = home.error_log_text();
    EXPECT_NE(report.find("ValueError"), std::string::npos) << report;
    EXPECT_NE(report.find(c.logged), std::string::npos) << report;
    // With the infinite value, cell 1 is redrawn from 300 samples at 1.0 and starts at 180; with a
    // period of 1.5, cell 1 still shows the first pass, which starts at 0.
    EXPECT_EQ(first_x_label(1), c.fps_first_x);
    // The temperature chart failed; it and the chart after it keep the last pass.
    EXPECT_EQ(first_x_label(4), "0");
    EXPECT_EQ(first_x_label(5), "0");
    // Cell 5 still holds the 50 points of the first pass.
    EXPECT_EQ(chart_in_cell(canvas, 5)->graphs().front()->data()->size(), 50);
}

INSTANTIATE_TEST_SUITE_P(Table, ChartPanelFailure,
                         testing::Values(FailingPass{.name = "infinite_temperature",
                                                     .samples = 300, .infinite_at = 250, .time_period = 1.0,
                                                     .logged = "too large", .fps_first_x = "180"},
                                         FailingPass{.name = "time_period_past_one",
                                                     .samples = 300, .infinite_at = 999, .time_period = 1.5,
                                                     .logged = "outside 0 to 1", .fps_first_x = "0"}),
                         test::row_name);

struct PressCase {
    const char* name;
    int cell;      // the chart whose plotting area the fractions refer to
    double fx;     // across the area, 0 left to 1 right; outside 0 to 1 lies beside it
    double fy;     // down the area, 0 top to 1 bottom
    Qt::MouseButton button;
    // Whether chart_press_at is expected to report an x coordinate.
    bool inside;
};

class ChartPressAt : public ChartPanel, public testing::WithParamInterface<PressCase> {};

TEST_P(ChartPressAt, MapsToTheChartUnderThePointer)
{
    const PressCase& c = GetParam();
    graph.update(samples(50), {}, 1.0);
    lay_out();
    const auto expected = describe_charts(samples(50), {}, 1.0);
    ASSERT_TRUE(expected);

    // Cell areas are fractions of the figure and are scaled by the figure size to get pixels.
    const CellArea area = cell_area(c.cell);
    const double left = area.left * figure_width;
    const double width = area.width * figure_width;
    // Rounded to whole pixels, the way a real pointer position arrives.
    const QPointF point(std::round(left + c.fx * width),
                        std::round((area.top + c.fy * area.height) * figure_height));
    const QMouseEvent event(QEvent::MouseButtonPress, point, canvas.mapToGlobal(point), c.button, c.button,
                            Qt::NoModifier);
    const zarvo::ChartPress press = chart_press_at(canvas, event);

    EXPECT_EQ(press.button, c.button);
    // The button is passed through in every case, but an x value is given only over a chart's
    // plotting area.
    ASSERT_EQ(press.x.has_value(), c.inside);
    if (c.inside) {
        // Every chart spans the same x limits over its plotting area.
        const AxisLimits x = expected->charts[0].x_limits;
        // Maps the pixel linearly across the plotting area onto the x limits.
        const double wanted = x.lower + (point.x() - left) / width * (x.upper - x.lower);
        // Allows two pixels' worth of data units, which covers the rounding of the press point.
        EXPECT_NEAR(*press.x, wanted, 2 * (x.upper - x.lower) / width);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChartPressAt,
    testing::Values(PressCase{.name = "first_chart_middle",
                              .cell = 1, .fx = 0.5, .fy = 0.5, .button = Qt::LeftButton, .inside = true},
                    PressCase{.name = "fifth_chart_near_left_edge",
                              .cell = 5, .fx = 0.02, .fy = 0.9, .button = Qt::LeftButton, .inside = true},
                    PressCase{.name = "fourth_chart_right_button",
                              .cell = 4, .fx = 0.7, .fy = 0.3, .button = Qt::RightButton, .inside = true},
                    PressCase{.name = "second_chart_near_right_edge",
                              .cell = 2, .fx = 0.99, .fy = 0.1, .button = Qt::MiddleButton, .inside = true},
                    PressCase{.name = "sixth_cell",
                              .cell = 6, .fx = 0.5, .fy = 0.5, .button = Qt::LeftButton, .inside = false},
                    PressCase{.name = "left_margin",
                              .cell = 1, .fx = -0.1, .fy = 0.5, .button = Qt::LeftButton, .inside = false},
                    PressCase{.name = "gap_between_columns",
                              .cell = 2, .fx = -0.05, .fy = 0.5, .button = Qt::LeftButton, .inside = false},
                    PressCase{.name = "tick_labels_under_third_chart",
                              .cell = 3, .fx = 0.5, .fy = 1.04, .button = Qt::LeftButton, .inside = false},
                    PressCase{.name = "figure_top_edge",
                              .cell = 1, .fx = 0.5, .fy = -0.05, .button = Qt::LeftButton, .inside = false}),
    test::row_name);

TEST_F(ChartPanel, APressOnAnEmptyFigureHasNoCoordinate)
{
    graph.update(samples(50), {}, 1.0);
    // Draws charts first and then clears them, so the press lands where chart 1 used to be.
    graph.update({}, {}, 1.0);
    lay_out();
    const CellArea area = cell_area(1);
    const QPointF point((area.left + area.width / 2) * figure_width, (area.top + area.height / 2) * figure_height);
    const QMouseEvent event(QEvent::MouseButtonPress, point, point, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(chart_press_at(canvas, event).x);
}

// Strongly red: the marker, even where antialiasing halves it; the chocolate
// series line stays below the threshold.
bool is_red(QRgb pixel)
{
    // For example, pure red (255, 0, 0) scores 255 and passes, while (200, 100, 100) scores 100
    // and fails.
    return qRed(pixel) - std::max(qGreen(pixel), qBlue(pixel)) > 120;
}

TEST_F(ChartPanel, RenderedMarkerStandsAtItsSampleAndTheSixthCellIsBackground)
{
    // Sample 150 lies in the shown range 90 to 209 of 300 samples at 0.5.
    constexpr std::int64_t marked = 150;
    graph.update(samples(300), {marked}, 0.5);
    const QImage image = render();
    // Writes the image into the build directory; the test does not read the file back.
    image.save(QStringLiteral(ZARVO_BUILD_DIR "/chart_panel.png"));

    const auto expected = describe_charts(samples(300), {marked}, 0.5);
    ASSERT_TRUE(expected);
    for (const ChartDescription& d : expected->charts) {
        SCOPED_TRACE(d.y_label);
        QCPAxisRect* chart = chart_in_cell(canvas, d.cell);
        ASSERT_NE(chart, nullptr);
        // The pixel column of the marker, and the pixel rows of 0 and of the marker top.
        const double marker_x = chart->axis(QCPAxis::atBottom)->coordToPixel(static_cast<double>(marked));
        const double foot = chart->axis(QCPAxis::atLeft)->coordToPixel(0);
        const double head = chart->axis(QCPAxis::atLeft)->coordToPixel(d.marker->top);

        int red_pixels = 0;
        // Both start at the opposite edges, so the first red pixel found sets both of them.
        int highest = chart->rect().bottom();
        int lowest = chart->rect().top();
        for (int y = chart->rect().top(); y <= chart->rect().bottom(); ++y) {
            for (int x = chart->rect().left(); x <= chart->rect().right(); ++x) {
                if (!is_red(image.pixel(x, y)))
                    continue;
                // Pixel x covers x to x + 1, so its centre x + 0.5 must lie within 1.5 pixels of
                // the marker.
                ASSERT_LE(std::abs(x + 0.5 - marker_x), 1.5) << "red at " << x << "," << y;
                ++red_pixels;
                highest = std::min(highest, y);
                lowest = std::max(lowest, y);
            }
        }
        // A dashed line from 0 up to the marker top: at least half of it inked.
        EXPECT_GE(red_pixels, (foot - head) / 2);
        // The red ink must reach to within four pixels of both ends of the marker.
        EXPECT_NEAR(highest, head, 4);
        EXPECT_NEAR(lowest, foot, 4);
    }

    // The sixth cell and the gaps beside it hold nothing but the face colour.
    const CellArea sixth = cell_area(6);
    const CellArea fifth = cell_area(5);
    // Starts 30 pixels right of the fifth cell's right edge and at the sixth cell's top, and runs
    // up to one pixel short of the figure's right and bottom edges.
    const int from_x = static_cast<int>(std::ceil((fifth.left + fifth.width) * figure_width)) + 30;
    const int from_y = static_cast<int>(std::ceil(sixth.top * figure_height));
    for (int y = from_y; y < figure_height - 1; ++y) {
        for (int x = from_x; x < figure_width - 1; ++x)
            ASSERT_EQ(image.pixel(x, y), qRgb(0xB0, 0xC4, 0xDE)) << "at " << x << "," << y;
    }
    // The outermost corner pixels hold a fixed colour that differs from the face colour.
    EXPECT_EQ(image.pixel(0, 0), qRgb(0x00, 0x80, 0x00));
    EXPECT_EQ(image.pixel(figure_width - 1, figure_height - 1), qRgb(0x00, 0x80, 0x00));
}

TEST_F(ChartPanel, RenderedEmptyFigureIsOnlyBackground)
{
    graph.update(samples(300), {150}, 0.5);
    graph.update({}, {}, 1.0);
    const QImage image = render();
    // The outermost one-pixel border is skipped because it holds a colour other than the face
    // colour.
    for (int y = 1; y < figure_height - 1; ++y) {
        for (int x = 1; x < figure_width - 1; ++x)
            ASSERT_EQ(image.pixel(x, y), qRgb(0xB0, 0xC4, 0xDE)) << "at " << x << "," << y;
    }
}

}  // namespace
}  // namespace zarvo
