// The real window with the real figure on a real X display: ctest runs this
// program on an Xvfb of its own (support/with_xvfb.sh) with QT_QPA_PLATFORM=xcb. The window's pictures are
// saved as window.png and, scrolled to the end, window_scrolled.png in the
// build directory for a person to look at.

#include "Data/log_parser.h"
#include "Graph/chart_canvas.h"
#include "log_generator.h"
#include "support/window_fixture.h"
#include "support/window_picture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <qcustomplot.h>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using test::WindowFixture;

class Rendering : public WindowFixture {
protected:
    // The window on an X display with two apps' logs on the headset, showing
    // the foreground app's 1100 samples: enough for its x axes to carry a
    // power-of-ten multiplier.
    void show_two_apps(std::unique_ptr<ZarvoGraphWindow>& window)
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run it on an X display: xvfb-run window_render_test";
        headset.set_state(test::ready_headset());
        fs::remove_all(headset.performance_dir());
        fs::create_directories(headset.performance_dir());
        bench::write_realistic_log(headset.performance_dir() / test::FakeHeadset::log_name, 1100);
        bench::write_realistic_log(headset.performance_dir() / "1662357790-com.zarvo.museum-performance.csv", 300);
        window = open_window(false);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->root));
        window->device_poller.poll_device();
        ASSERT_EQ(window->combox->currentText(), "com.zarvo.demo");
        reread(*window);
        ASSERT_EQ(window->chart_updater.csv_datas.size(), 1100u);
    }

};

// The horizontal extent of a rectangle of the figure, in the view's pixels;
// `right` is the first pixel past it.
struct Span {
    double left;
    double right;
};

Span in_view(const QCustomPlot& figure, const QWidget& viewport, double left, double right)
{
    const QPoint origin = figure.mapTo(&viewport, QPoint(0, 0));
    return {origin.x() + left, origin.x() + right};
}

QCPLegend* legend_of(QCPAxisRect* chart)
{
    for (int i = 0; i < chart->insetLayout()->elementCount(); ++i)
        if (auto* legend = qobject_cast<QCPLegend*>(chart->insetLayout()->elementAt(i)))
            return legend;
    return nullptr;
}

// The power of ten written once at the x axis's end, if the chart has one.
QCPItemText* x_multiplier_of(const QCustomPlot& figure, QCPAxisRect* chart)
{
    for (int i = 0; i < figure.itemCount(); ++i) {
        auto* text = qobject_cast<QCPItemText*>(figure.item(i));
        if (text && text->clipAxisRect() == chart && text->position->coords() == QPointF(1, 1))
            return text;
    }
    return nullptr;
}

TEST_F(Rendering, EveryChartStaysWholeInsideTheView)
{
    std::unique_ptr<ZarvoGraphWindow> window;
    ASSERT_NO_FATAL_FAILURE(show_two_apps(window));
    QTest::qWait(300);

    const QCustomPlot& figure = *window->figure;
    const QWidget& viewport = *window->canvas->viewport();
    const int specified = is_windows() ? 1000 : 1300;
    std::cout << "figure " << figure.width() << " x " << figure.height() << " in a view " << viewport.width()
              << " x " << viewport.height() << " pixels\n";
    EXPECT_EQ(figure.width(), std::min(specified, viewport.width()));
    EXPECT_EQ(figure.height(), 1100);
    EXPECT_EQ(window->zarvo_app_graph_scollbar->maximum(), (is_windows() ? 1500 : 1200) - viewport.height());
    const Span whole = in_view(figure, viewport, 0, figure.width());
    EXPECT_GE(whole.left, 0);
    EXPECT_LE(whole.right, viewport.width());

    for (int cell = 1; cell <= 5; ++cell) {
        SCOPED_TRACE("cell " + std::to_string(cell));
        QCPAxisRect* chart = chart_in_cell(figure, cell);
        ASSERT_NE(chart, nullptr);
        const Span area = in_view(figure, viewport, chart->left(), chart->left() + chart->width());
        EXPECT_GE(area.left, 0);
        EXPECT_LE(area.right, viewport.width());

        QCPLegend* legend = legend_of(chart);
        ASSERT_NE(legend, nullptr);
        const QRect box = legend->outerRect();
        const Span legend_span = in_view(figure, viewport, box.left(), box.left() + box.width());
        EXPECT_GE(legend_span.left, area.left);
        EXPECT_LE(legend_span.right, viewport.width());

        // The last x tick label, centred on its tick.
        QCPAxis* x_axis = chart->axis(QCPAxis::atBottom);
        const auto ticker = x_axis->ticker().dynamicCast<QCPAxisTickerText>();
        ASSERT_FALSE(ticker.isNull());
        ASSERT_FALSE(ticker->ticks().isEmpty());
        const auto last = std::prev(ticker->ticks().cend());
        const double half = QFontMetrics(x_axis->tickLabelFont()).horizontalAdvance(last.value()) / 2.0;
        const double at = x_axis->coordToPixel(last.key());
        EXPECT_LE(in_view(figure, viewport, at - half, at + half).right, viewport.width());

        QCPItemText* multiplier = x_multiplier_of(figure, chart);
        ASSERT_NE(multiplier, nullptr) << "the x axes of 1100 samples end past 1000";
        const Span written =
            in_view(figure, viewport, multiplier->topLeft->pixelPosition().x(), multiplier->topRight->pixelPosition().x());
        EXPECT_GE(written.left, area.left);
        EXPECT_LE(written.right, viewport.width());
    }

    test::save_window_picture(*window->root, fs::path(ZARVO_BUILD_DIR) / "window.png");

    // Scrolled to the end, the bottom row is in view, the frame and render
    // times chart whole with its x labels.
    window->zarvo_app_graph_scollbar->setValue(window->zarvo_app_graph_scollbar->maximum());
    QTest::qWait(300);
    QCPAxisRect* bottom = chart_in_cell(figure, 5);
    ASSERT_NE(bottom, nullptr);
    const QPoint origin = figure.mapTo(&viewport, QPoint(0, 0));
    const int labels_below = QFontMetrics(bottom->axis(QCPAxis::atBottom)->labelFont()).height() * 2;
    EXPECT_GE(origin.y() + bottom->top(), 0);
    EXPECT_LE(origin.y() + bottom->top() + bottom->height() + labels_below, viewport.height());
    test::save_window_picture(*window->root, fs::path(ZARVO_BUILD_DIR) / "window_scrolled.png");
}

// An SDK version written as markup shows as written, tags and all; the
// picture is window_markup.png.
TEST_F(Rendering, MarkupInALogShowsAsWritten)
{
    std::unique_ptr<ZarvoGraphWindow> window;
    ASSERT_NO_FATAL_FAILURE(show_two_apps(window));

    const std::string sdk = "<h1>BIG</h1><img src=/usr/share/pixmaps/debian-logo.png>";
    const fs::path log = store() / test::FakeHeadset::log_name;
    std::istringstream in(test::read_file(log));
    std::string text;
    std::string line;
    for (bool header = true; std::getline(in, line); header = false)
        text += (header ? line : line.substr(0, line.rfind(',') + 1) + sdk) + "\n";
    test::write_file(log, text);
    reread(*window);
    QTest::qWait(300);

    const QLabel* label = window->sdk_version_label;
    EXPECT_EQ(label->text().toStdString(), "SDK Version : " + sdk);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    test::save_window_picture(*window->root, fs::path(ZARVO_BUILD_DIR) / "window_markup.png");
}

// A NUL byte in a cell of the shown app's log: the line above the charts
// says which log and where; the picture is window_log_problem.png.
TEST_F(Rendering, UnreadableLogIsToldAboveTheCharts)
{
    std::unique_ptr<ZarvoGraphWindow> window;
    ASSERT_NO_FATAL_FAILURE(show_two_apps(window));

    const fs::path log = store() / test::FakeHeadset::log_name;
    std::string text = test::read_file(log);
    const std::size_t row_37 = [&] {
        std::size_t at = 0;
        for (int line = 1; line < 37; ++line)
            at = text.find('\n', at) + 1;
        return at;
    }();
    text[text.find(',', row_37) + 1] = '\0';  // the first digit of the FPS cell
    test::write_file(log, text);
    EXPECT_THROW(reread(*window), LogFormatError);
    QTest::qWait(300);

    const QLabel* banner = window->log_problem_label;
    ASSERT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->text().startsWith("The newest log of com.zarvo.demo cannot be read: " +
                                          QString(test::FakeHeadset::log_name) + ", line 37, column 2 (fps), cell"))
        << banner->text().toStdString();
    // Whole, above the charts, inside the window.
    const QRect shown = QRect(banner->mapTo(window->root, QPoint(0, 0)), banner->size());
    EXPECT_TRUE(window->root->rect().contains(shown));
    EXPECT_LE(shown.bottom(), window->canvas->mapTo(window->root, QPoint(0, 0)).y());
    EXPECT_GE(banner->height(), banner->heightForWidth(banner->width()));
    test::save_window_picture(*window->root, fs::path(ZARVO_BUILD_DIR) / "window_log_problem.png");

    // Readable again: the line goes.
    bench::write_realistic_log(log, 1100);
    reread(*window);
    EXPECT_FALSE(banner->isVisible());
}

}  // namespace
}  // namespace zarvo
