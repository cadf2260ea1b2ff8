// The Session tab's timeline in the real window, driven with the mouse and
// keys as a user would: the range it selects and that range's summary, the
// jump from a double-click, a click on an incident's span, the reference
// beside the session, and zoom and pan over all panes at once.

#include "support/session_logs.h"
#include "support/window_fixture.h"

#include "Common/messages.h"
#include "Data/session_summary.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolTip>
#include <QWheelEvent>
#include <qcustomplot.h>

#include <cmath>
#include <sstream>

namespace zarvo {
namespace {

namespace fs = std::filesystem;

class SessionTimelineTest : public test::WindowFixture {
protected:
    void TearDown() override { install_translator("en_US"); }

    // The app's newest log holds `samples`; the Session tab shows its review.
    std::unique_ptr<ZarvoGraphWindow> window_with(const std::vector<ZarvoData>& samples)
    {
        auto window = open_window(false);
        fs::create_directories(store());
        test::write_file(store() / "1662357787-alpha-performance.csv", test::log_text(samples));
        window->csv_reader.get_csv_names();
        window->names.set(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"alpha"}));
        window->set_combo_text("alpha");
        reread(*window);
        window->tab_parent->setCurrentWidget(window->session_tab->page);
        QApplication::processEvents();
        return window;
    }

    static SessionTimeline& timeline(const ZarvoGraphWindow& window) { return *window.session_tab->timeline; }

    static void shift_drag(SessionTimeline& timeline, double from_seconds, double to_seconds)
    {
        const QPoint from = timeline.point_at(SessionTimeline::fps_pane, from_seconds);
        const QPoint to = timeline.point_at(SessionTimeline::fps_pane, to_seconds);
        QTest::mousePress(timeline.plot, Qt::LeftButton, Qt::ShiftModifier, from);
        QTest::mouseMove(timeline.plot, (from + to) / 2);
        QTest::mouseMove(timeline.plot, to);
        QTest::mouseRelease(timeline.plot, Qt::LeftButton, Qt::ShiftModifier, to);
    }

    static void wheel(SessionTimeline& timeline, const QPoint& at, int steps)
    {
        QWheelEvent event(at, timeline.plot->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(timeline.plot, &event);
    }

    // The time range every pane shows; they must agree.
    static TimeRange shown_range(const SessionTimeline& timeline)
    {
        const QCPRange first = timeline.plot->axisRect(0)->axis(QCPAxis::atBottom)->range();
        for (int pane = 1; pane < SessionTimeline::pane_count; ++pane) {
            const QCPRange range = timeline.plot->axisRect(pane)->axis(QCPAxis::atBottom)->range();
            EXPECT_EQ(range.lower, first.lower) << pane;
            EXPECT_EQ(range.upper, first.upper) << pane;
        }
        return {first.lower, first.upper};
    }
};

// 600 samples whose FPS, frame time and temperatures all vary.
std::vector<ZarvoData> varied_session()
{
    auto samples = test::steady_samples(600);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i].fps = 60 + static_cast<std::int64_t>(i * 7 % 13);
        samples[i].frameTime = 10 + static_cast<std::int64_t>(i * 5 % 11);
        samples[i].invalid_frame = i % 97 == 0 ? 2 : 0;
        samples[i].cpu_temperature = Temperature::real(40 + static_cast<double>(i % 30) / 2);
    }
    return samples;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(SessionTimelineTest, ShiftDragSummarisesTheSelectedSamplesAndEscClearsIt)
{
    const auto samples = varied_session();
    const auto window = window_with(samples);
    SessionTab& tab = *window->session_tab;
    ASSERT_TRUE(tab.summary_table->isColumnHidden(SessionTab::selection_column));

    shift_drag(timeline(*window), 150, 420);
    const auto range = timeline(*window).selection();
    ASSERT_TRUE(range.has_value());
    // A pixel holds under a second here: the drag's ends land within one.
    EXPECT_NEAR(static_cast<double>(range->first), 150, 1);
    EXPECT_NEAR(static_cast<double>(range->last), 420, 1);
    const SessionSummary expected =
        summarize_session(std::span<const ZarvoData>(samples).subspan(range->first, range->count()));
    ASSERT_TRUE(tab.selection_summary().has_value());
    EXPECT_EQ(*tab.selection_summary(), expected);
    EXPECT_NE(expected, tab.review()->summary);
    EXPECT_FALSE(tab.summary_table->isColumnHidden(SessionTab::selection_column));
    EXPECT_EQ(tab.summary_table->item(static_cast<int>(SummaryRow::samples), SessionTab::selection_column)->text(),
              QString::number(range->count()));
    const QString heading = tab.summary_table->horizontalHeaderItem(SessionTab::selection_column)->text();
    EXPECT_EQ(heading, QString("Selection (%1\u2013%2 s)").arg(range->first).arg(range->last));

    // "Copy summary" adds the selection after the session's figures.
    QTest::mouseClick(tab.copy_button, Qt::LeftButton);
    const auto lines = lines_of(QGuiApplication::clipboard()->text().toStdString());
    ASSERT_EQ(lines.size(), 2 * (1 + summary_row_count) + 1);
    EXPECT_EQ(lines[1], "Samples\t600");
    EXPECT_EQ(lines[summary_row_count + 1], "");
    EXPECT_EQ(lines[summary_row_count + 2], "Summary\t" + heading.toStdString());
    EXPECT_EQ(lines[summary_row_count + 3], "Samples\t" + std::to_string(range->count()));

    // Esc drops it, from the plot that the drag gave the keys to.
    QApplication::setActiveWindow(window->root);
    timeline(*window).plot->setFocus();
    QTest::keyClick(timeline(*window).plot, Qt::Key_Escape);
    EXPECT_FALSE(timeline(*window).selection().has_value());
    EXPECT_FALSE(tab.selection_summary().has_value());
    EXPECT_TRUE(tab.summary_table->isColumnHidden(SessionTab::selection_column));
    QTest::mouseClick(tab.copy_button, Qt::LeftButton);
    EXPECT_EQ(lines_of(QGuiApplication::clipboard()->text().toStdString()).size(), 1 + summary_row_count);
}

TEST_F(SessionTimelineTest, DoubleClickInspectsTheNearestSample)
{
    const auto samples = varied_session();
    const auto window = window_with(samples);
    SessionTimeline& line = timeline(*window);
    // Close enough that every sample has pixels of its own.
    line.set_view(TimeRange{200, 260});
    // Past the middle between two samples: the later one is nearer.
    const QPoint at = line.point_at(SessionTimeline::frame_time_pane, 230.7);
    const double seconds = line.plot->axisRect(1)->axis(QCPAxis::atBottom)->pixelToCoord(at.x());
    ASSERT_NEAR(seconds, 230.7, 0.1);

    QTest::mouseDClick(line.plot, Qt::LeftButton, {}, at);
    EXPECT_EQ(window->tab_parent->currentWidget(), window->tab_zarvo_second_tab);
    EXPECT_TRUE(window->click_graph);
    EXPECT_EQ(window->graph_select_index, 231);
    window->chart_updater.chart_pass();
    EXPECT_EQ(window->graph->line, std::vector<std::int64_t>{231});
    EXPECT_EQ(window->frame_time_label->text().toStdString(), std::to_string(samples[231].frameTime));
}

// A pause on the log's clock is a gap on the timeline, and the samples after
// it keep their index: a double-click there shows that sample on the
// Performance tab, and a selection across the pause names its seconds.
TEST_F(SessionTimelineTest, PauseIsAGapAndPicksAfterItLandOnTheSampleIndex)
{
    auto samples = varied_session();
    samples.resize(60);
    // 30 samples, 30 s of another app, 30 samples more.
    for (std::size_t i = 30; i < samples.size(); ++i)
        samples[i].timeStamp += 30;
    const auto window = window_with(samples);
    SessionTimeline& line = timeline(*window);
    EXPECT_EQ(shown_range(line), (TimeRange{-0.5, 89.5}));
    bool gap = false;
    for (const QCPGraphData& point : *line.session_graphs(SessionTimeline::fps_pane)[0]->data())
        gap = gap || (std::isnan(point.value) && point.key > 29 && point.key < 60);
    EXPECT_TRUE(gap);

    line.set_view(TimeRange{40, 100});
    QTest::mouseDClick(line.plot, Qt::LeftButton, {}, line.point_at(SessionTimeline::fps_pane, 70.2));
    EXPECT_EQ(window->tab_parent->currentWidget(), window->tab_zarvo_second_tab);
    EXPECT_EQ(window->graph_select_index, 40);

    window->tab_parent->setCurrentWidget(window->session_tab->page);
    line.show_whole();
    QApplication::processEvents();
    shift_drag(line, 19.7, 70.3);
    ASSERT_TRUE(line.selection().has_value());
    EXPECT_EQ(*line.selection(), (SampleRange{20, 40}));
    EXPECT_EQ(window->session_tab->summary_table->horizontalHeaderItem(SessionTab::selection_column)->text(),
              QString("Selection (20\u201370 s)"));
}

// A log stamped in microseconds is drawn in seconds, and the caption says
// how its stamps were read, in the user's language.
TEST_F(SessionTimelineTest, LogInMicrosecondsIsDrawnInSecondsAndSaysSo)
{
    for (const auto& [locale, caption] : {std::pair{"en_US", "alpha (time stamps in microseconds)"},
                                          std::pair{"zh_CN", "alpha (时间戳以微秒计)"}}) {
        install_translator(locale);
        auto samples = varied_session();
        for (ZarvoData& s : samples)
            s.timeStamp *= 1'000'000;
        const auto window = window_with(samples);
        EXPECT_TRUE(window->session_tab->session_label->text().endsWith(QString::fromUtf8(caption)))
            << window->session_tab->session_label->text().toStdString();
        EXPECT_EQ(shown_range(timeline(*window)), (TimeRange{-0.5, 599.5}));
    }
}

TEST_F(SessionTimelineTest, ClickingASpanSelectsItsIncidentRow)
{
    auto samples = test::steady_samples(300);
    for (std::size_t i = 100; i < 110; ++i)
        samples[i].fps = 40;
    for (std::size_t i = 200; i < 203; ++i)
        samples[i].invalid_frame = 1;
    samples[250].gpu_temperature = Temperature::real(60);
    const auto window = window_with(samples);
    SessionTab& tab = *window->session_tab;
    ASSERT_EQ(tab.review()->incidents.size(), 3u);

    struct Click {
        SessionTimeline::Pane pane;
        double seconds;
        int row;
    };
    for (const Click click : {Click{SessionTimeline::fps_pane, 104, 0}, Click{SessionTimeline::frame_time_pane, 201.4, 1},
                              Click{SessionTimeline::temperature_pane, 250, 2}}) {
        QTest::mouseClick(timeline(*window).plot, Qt::LeftButton, {},
                          timeline(*window).point_at(click.pane, click.seconds));
        EXPECT_EQ(tab.incident_view->currentIndex().row(), click.row) << click.seconds;
    }
    // Away from every span, and a span in a pane that does not shade its kind.
    QTest::mouseClick(timeline(*window).plot, Qt::LeftButton, {},
                      timeline(*window).point_at(SessionTimeline::fps_pane, 150));
    QTest::mouseClick(timeline(*window).plot, Qt::LeftButton, {},
                      timeline(*window).point_at(SessionTimeline::temperature_pane, 104));
    EXPECT_EQ(tab.incident_view->currentIndex().row(), 2);

    // A row chosen in the list while its span is off screen brings it into view.
    timeline(*window).set_view(TimeRange{0, 50});
    tab.incident_view->setCurrentIndex(tab.incident_view->model()->index(1, 0));
    const TimeRange shown = shown_range(timeline(*window));
    EXPECT_LE(shown.lower, 199.5);
    EXPECT_GE(shown.upper, 202.5);
    EXPECT_DOUBLE_EQ(shown.upper - shown.lower, 50);
}

// Hovering a span tells its incident, cause and evidence, in the user's language.
TEST_F(SessionTimelineTest, HoveringASpanTellsItsCauseAndEvidence)
{
    auto samples = test::steady_samples(300);
    for (std::size_t i = 100; i < 110; ++i) {
        samples[i].fps = 40;
        samples[i].gpu_utilization = 98;
    }
    samples[250].gpu_temperature = Temperature::real(60);
    const auto window = window_with(samples);
    SessionTimeline& line = timeline(*window);
    const QPoint on_drop = line.point_at(SessionTimeline::fps_pane, 104);

    QHelpEvent hover(QEvent::ToolTip, on_drop, line.plot->mapToGlobal(on_drop));
    QApplication::sendEvent(line.plot, &hover);
    EXPECT_EQ(QToolTip::text().toStdString(), "Low FPS: GPU-bound\nGPU utilization 98 % at GPU level 3");
    // Heat has no cause beyond itself; away from every span nothing is told.
    EXPECT_EQ(line.span_tool_tip(line.point_at(SessionTimeline::temperature_pane, 250)).toStdString(),
              "GPU temperature");
    EXPECT_EQ(line.span_tool_tip(line.point_at(SessionTimeline::fps_pane, 150)), QString());

    install_translator("zh_CN");
    EXPECT_EQ(line.span_tool_tip(on_drop).toStdString(), "FPS 过低：GPU 瓶颈\nGPU 利用率 98 %，GPU 等级 3");
}

TEST_F(SessionTimelineTest, ReferenceStartsWithTheSessionInTheSamePanes)
{
    auto reference = test::steady_samples(120);
    for (std::size_t i = 0; i < reference.size(); ++i) {
        reference[i].fps = 50 + static_cast<std::int64_t>(i % 20);
        reference[i].frameTime = 30 - static_cast<std::int64_t>(i % 7);
    }
    reference[0].timeStamp = 1'700'000'000;  // stamps of another day change nothing
    const fs::path file = home.path() / "reference.csv";
    test::write_file(file, test::log_text(reference));
    const auto window = window_with(varied_session());
    SessionTab& tab = *window->session_tab;
    tab.choose_reference_file = [&](QWidget*, const QString&) { return QString::fromStdString(file.string()); };
    QTest::mouseClick(tab.open_reference_button, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return tab.reference().has_value(); }));

    timeline(*window).set_view(TimeRange{-0.5, 59.5});
    for (const auto& [pane, field] : {std::pair{SessionTimeline::fps_pane, &ZarvoData::fps},
                                      std::pair{SessionTimeline::frame_time_pane, &ZarvoData::frameTime}}) {
        const QCPGraph* graph = timeline(*window).reference_graph(pane);
        ASSERT_NE(graph, nullptr);
        ASSERT_GE(graph->dataCount(), 60);
        // Its first sample at 0, each sample a second later: as the session's.
        for (int i = 0; i < 60; ++i) {
            const auto point = graph->data()->at(i);
            EXPECT_EQ(point->key, i);
            EXPECT_EQ(point->value, static_cast<double>(reference[static_cast<std::size_t>(i)].*field)) << i;
        }
        EXPECT_EQ(graph->pen().style(), Qt::DashLine);
        EXPECT_EQ(timeline(*window).session_graphs(pane)[0]->data()->at(0)->key, 0);
    }
    // The whole view spans the longer of the two logs.
    QTest::mouseClick(timeline(*window).whole_button, Qt::LeftButton);
    EXPECT_EQ(shown_range(timeline(*window)), (TimeRange{-0.5, 599.5}));
}

TEST_F(SessionTimelineTest, WheelZoomsAndDragPansEveryPaneTogether)
{
    const auto window = window_with(varied_session());
    SessionTimeline& line = timeline(*window);
    const TimeRange whole = shown_range(line);
    EXPECT_EQ(whole, (TimeRange{-0.5, 599.5}));

    const QPoint at = line.point_at(SessionTimeline::temperature_pane, 300);
    wheel(line, at, 3);
    const TimeRange zoomed = shown_range(line);
    EXPECT_NEAR(zoomed.upper - zoomed.lower, 600 * 0.8 * 0.8 * 0.8, 1e-6);
    // The time under the pointer stays under it.
    EXPECT_NEAR(line.plot->axisRect(2)->axis(QCPAxis::atBottom)->pixelToCoord(at.x()), 300, 1.0);

    // Dragging right by 100 pixels shows earlier seconds.
    const QPoint from = line.point_at(SessionTimeline::fps_pane, 300);
    const double seconds_per_pixel = (zoomed.upper - zoomed.lower) / line.plot->axisRect(0)->width();
    QTest::mousePress(line.plot, Qt::LeftButton, {}, from);
    QTest::mouseMove(line.plot, from + QPoint(50, 0));
    QTest::mouseMove(line.plot, from + QPoint(100, 0));
    QTest::mouseRelease(line.plot, Qt::LeftButton, {}, from + QPoint(100, 0));
    const TimeRange panned = shown_range(line);
    EXPECT_NEAR(panned.lower, zoomed.lower - 100 * seconds_per_pixel, 1e-6);
    EXPECT_FALSE(line.selection().has_value());

    QTest::mouseClick(line.whole_button, Qt::LeftButton);
    EXPECT_EQ(shown_range(line), whole);
}

TEST_F(SessionTimelineTest, CaptionsAreChineseInAChineseLocale)
{
    install_translator("zh_CN");
    const auto window = window_with(varied_session());
    SessionTimeline& line = timeline(*window);
    EXPECT_EQ(line.whole_button->text(), "整个会话");
    EXPECT_EQ(line.plot->axisRect(2)->axis(QCPAxis::atBottom)->label(), "自第一个样本起的时间 (s)");
    EXPECT_EQ(line.plot->axisRect(1)->axis(QCPAxis::atLeft)->label(), "帧时间 (ms)");
    shift_drag(line, 100, 200);
    const QString heading =
        window->session_tab->summary_table->horizontalHeaderItem(SessionTab::selection_column)->text();
    EXPECT_TRUE(heading.startsWith("选区")) << heading.toStdString();
}

}  // namespace
}  // namespace zarvo
