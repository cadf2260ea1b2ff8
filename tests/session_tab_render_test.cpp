// The Session tab of the real window on a real X display: ctest runs this
// program on an Xvfb of its own (support/with_xvfb.sh) with QT_QPA_PLATFORM=xcb. The tab, with a summary,
// a comparison and incidents, is saved as session_tab.png in the build
// directory for a person to look at; with a 40-minute session, a reference
// and a selection on its timeline, as session_timeline.png; and a session in
// milliseconds whose app was paused twice, as session_timeline_gap.png.

#include "Data/marker_file.h"
#include "support/session_logs.h"
#include "support/window_fixture.h"
#include "support/window_picture.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

#include <cmath>
#include <iostream>

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using test::WindowFixture;

class SessionRendering : public WindowFixture {};

// Ten minutes of a session with a few drops, invalid frames and a hot GPU;
// the drops are GPU-bound, throttled, CPU-bound and of no clear cause.
std::vector<ZarvoData> eventful_session()
{
    auto samples = test::steady_samples(600);
    for (int start : {40, 210, 370, 530}) {
        for (int i = start; i < start + 3; ++i) {
            ZarvoData& s = samples[static_cast<std::size_t>(i)];
            s.fps = 50 + i % 7;
            s.invalid_frame = 2 + i % 3;
            s.frameTime = 20;
            if (start == 40)
                s.gpu_utilization = 97;
            if (start == 210) {
                s.gup_level = 1;
                s.gpu_temperature = Temperature::real(48.5);
            }
            if (start == 370)
                s.cpu_renderer_time = 18;
        }
    }
    for (int i = 300; i < 340; ++i)
        samples[static_cast<std::size_t>(i)].gpu_temperature = Temperature::real(50.0 + (i % 9) / 10.0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i].cpu_utilization = 35 + static_cast<std::int64_t>(i % 20);
        samples[i].used_memory = 2000 + static_cast<std::int64_t>(i);
    }
    return samples;
}

// True when `inner` lies whole inside `outer`, both in `outer`'s coordinates.
bool inside(const QRect& outer, const QRect& inner)
{
    return outer.contains(inner.topLeft()) && outer.contains(inner.bottomRight());
}

TEST_F(SessionRendering, SummaryComparisonAndIncidentsAreWholeOnScreen)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run it on an X display: xvfb-run session_tab_render_test";
    headset.set_state(test::ready_headset());
    fs::remove_all(headset.performance_dir());
    fs::create_directories(headset.performance_dir());
    test::write_file(headset.performance_dir() / test::FakeHeadset::log_name, test::log_text(eventful_session()));
    const fs::path reference = home.path() / "ZarvoPerformanceData" / "ExportCSV" / "Performance" /
                               "1662350000-com.zarvo.demo-performance.csv";
    fs::create_directories(reference.parent_path());
    test::write_file(reference, test::log_text(test::steady_samples(480)));

    const auto window = open_window(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->root));
    window->device_poller.poll_device();
    ASSERT_EQ(window->combox->currentText(), "com.zarvo.demo");
    reread(*window);
    SessionTab& tab = *window->session_tab;
    ASSERT_TRUE(tab.review());
    ASSERT_GE(tab.review()->incidents.size(), 5u);

    window->tab_parent->setCurrentWidget(tab.page);
    tab.choose_reference_file = [&](QWidget*, const QString&) { return QString::fromStdString(reference.string()); };
    QTest::mouseClick(tab.open_reference_button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.reference().has_value(); }, 5000));
    QTest::qWait(300);

    // Every caption, value and change of the summary shows whole, all rows at once.
    const QTableWidget& table = *tab.summary_table;
    const QRect table_view = table.viewport()->rect();
    std::cout << "summary " << table.width() << " x " << table.height() << ", incidents "
              << tab.incident_view->width() << " x " << tab.incident_view->height() << " pixels\n";
    // Without a selection its column stays hidden.
    EXPECT_TRUE(table.isColumnHidden(SessionTab::selection_column));
    for (int column = 0; column <= SessionTab::change_column; ++column) {
        ASSERT_FALSE(table.isColumnHidden(column)) << column;
        const int left = table.columnViewportPosition(column);
        EXPECT_GE(left, 0) << column;
        EXPECT_LE(left + table.columnWidth(column), table_view.width()) << column;
        const QString heading = table.horizontalHeaderItem(column)->text();
        EXPECT_LE(table.horizontalHeader()->fontMetrics().horizontalAdvance(heading), table.columnWidth(column))
            << heading.toStdString();
        for (int row = 0; row < table.rowCount(); ++row) {
            const QTableWidgetItem* item = table.item(row, column);
            EXPECT_LE(QFontMetrics(item->font()).horizontalAdvance(item->text()), table.columnWidth(column))
                << item->text().toStdString();
        }
    }
    const int last = table.rowCount() - 1;
    EXPECT_LE(table.rowViewportPosition(last) + table.rowHeight(last), table_view.height());

    // The incident list's headings fit their columns, which fit the view.
    const QTableView& incidents = *tab.incident_view;
    const QHeaderView& header = *incidents.horizontalHeader();
    int columns_width = 0;
    for (int column = 0; column < incidents.model()->columnCount(); ++column) {
        const QString heading = incidents.model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_LE(header.fontMetrics().horizontalAdvance(heading), header.sectionSize(column)) << heading.toStdString();
        columns_width += header.sectionSize(column);
    }
    EXPECT_LE(columns_width, incidents.viewport()->width());

    // The causes counted above the list, and each row's cause whole in its column.
    EXPECT_EQ(tab.cause_counts_label->text().toStdString(),
              "Causes: 2 thermal throttling, 2 GPU-bound, 2 CPU-bound, 2 unknown");
    EXPECT_LE(tab.cause_counts_label->fontMetrics().horizontalAdvance(tab.cause_counts_label->text()),
              tab.cause_counts_label->width());
    for (int row = 0; row < incidents.model()->rowCount(); ++row) {
        const QString cause = incidents.model()->index(row, 4).data().toString();
        EXPECT_LE(incidents.fontMetrics().horizontalAdvance(cause), header.sectionSize(4)) << cause.toStdString();
    }

    const QRect page = tab.page->rect();
    const QWidget* const parts[] = {tab.session_label,   tab.reference_label, tab.open_reference_button,
                                    tab.copy_button,     tab.summary_table,   tab.fps_share_box,
                                    tab.temperature_box, tab.cause_counts_label, tab.incident_view};
    for (const QWidget* widget : parts) {
        EXPECT_TRUE(inside(page, QRect(widget->mapTo(tab.page, QPoint(0, 0)), widget->size())))
            << widget->metaObject()->className();
    }
    for (const QLabel* label : {tab.session_label, tab.reference_label})
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
    for (const QPushButton* button : {tab.open_reference_button, tab.copy_button})
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width()) << button->text().toStdString();

    test::save_window_picture(*window->root, fs::path(ZARVO_BUILD_DIR) / "session_tab.png");
}

// Forty minutes with dozens of short runs of invalid frames, a few FPS drops
// and a warm stretch of GPU, as a long test session gives.
std::vector<ZarvoData> long_session()
{
    auto samples = test::steady_samples(2400);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ZarvoData& s = samples[i];
        s.frameTime = 13 + static_cast<std::int64_t>(i % 5 == 0);
        s.cpu_temperature = Temperature::real(40.0 + static_cast<double>(i) / 200.0);
        s.gpu_temperature = Temperature::real(42.0 + static_cast<double>(i) / 150.0);
        if (i % 40 == 17)
            s.invalid_frame = 2;
    }
    for (std::size_t start : {300u, 1100u, 1900u}) {
        for (std::size_t i = start; i < start + 25; ++i) {
            samples[i].fps = 48 + static_cast<std::int64_t>(i % 6);
            samples[i].frameTime = 21;
        }
    }
    for (std::size_t i = 1500; i < 1700; ++i)
        samples[i].gpu_temperature = Temperature::real(51.0 + static_cast<double>(i % 13) / 10.0);
    return samples;
}

TEST_F(SessionRendering, TimelineWithAReferenceAndASelectionIsWholeOnScreen)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run it on an X display: xvfb-run session_tab_render_test";
    headset.set_state(test::ready_headset());
    fs::remove_all(headset.performance_dir());
    fs::create_directories(headset.performance_dir());
    test::write_file(headset.performance_dir() / test::FakeHeadset::log_name, test::log_text(long_session()));
    // A reference of 30 minutes at a steadier frame time.
    auto older = test::steady_samples(1800);
    for (std::size_t i = 0; i < older.size(); ++i)
        older[i].fps = 70 + static_cast<std::int64_t>(i % 3);
    const fs::path reference = home.path() / "reference.csv";
    test::write_file(reference, test::log_text(older));

    const auto window = open_window(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->root));
    window->device_poller.poll_device();
    reread(*window);
    SessionTab& tab = *window->session_tab;
    ASSERT_TRUE(tab.review());
    window->tab_parent->setCurrentWidget(tab.page);
    tab.choose_reference_file = [&](QWidget*, const QString&) { return QString::fromStdString(reference.string()); };
    QTest::mouseClick(tab.open_reference_button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.reference().has_value(); }, 5000));
    QTest::qWait(200);

    // Shift+drag from 1000 s to 1400 s, and an incident row chosen.
    SessionTimeline& timeline = *tab.timeline;
    QWidget* canvas = timeline.plot;
    const QPoint from = timeline.point_at(SessionTimeline::frame_time_pane, 1000);
    const QPoint to = timeline.point_at(SessionTimeline::frame_time_pane, 1400);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::ShiftModifier, from);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(canvas, from + (to - from) * step / 4);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::ShiftModifier, to);
    ASSERT_TRUE(tab.selection_summary().has_value());
    tab.incident_view->setCurrentIndex(tab.incident_view->model()->index(3, 0));
    QTest::qWait(300);

    const QRect page = tab.page->rect();
    const QWidget* const parts[] = {timeline.widget, timeline.plot, timeline.whole_button, tab.summary_table,
                                    tab.incident_view};
    for (const QWidget* widget : parts) {
        EXPECT_TRUE(inside(page, QRect(widget->mapTo(tab.page, QPoint(0, 0)), widget->size())))
            << widget->metaObject()->className();
    }
    // Every pane keeps room for its values, and the time axis its labels.
    for (int pane = 0; pane < SessionTimeline::pane_count; ++pane) {
        const QCPAxisRect* rect = timeline.plot->axisRect(pane);
        ASSERT_NE(rect, nullptr);
        EXPECT_GE(rect->height(), 70) << pane;
        EXPECT_TRUE(timeline.plot->rect().contains(rect->outerRect())) << pane;
    }
    // The summary's selection column shows whole.
    const QTableWidget& table = *tab.summary_table;
    ASSERT_FALSE(table.isColumnHidden(SessionTab::selection_column));
    const int left = table.columnViewportPosition(SessionTab::selection_column);
    EXPECT_LE(left + table.columnWidth(SessionTab::selection_column), table.viewport()->width());
    const QString heading = table.horizontalHeaderItem(SessionTab::selection_column)->text();
    EXPECT_LE(table.horizontalHeader()->fontMetrics().horizontalAdvance(heading),
              table.columnWidth(SessionTab::selection_column))
        << heading.toStdString();

    test::save_window_picture(*window->root, fs::path(ZARVO_BUILD_DIR) / "session_timeline.png");
}

// Two apps taking turns on the headset, 30 s each, as the stand-in headset
// runs them: this app's log has 30 samples a turn, stamped in milliseconds,
// and nothing while the other app runs. A drop in its second turn.
std::vector<ZarvoData> taking_turns()
{
    std::vector<ZarvoData> samples;
    const std::int64_t start = 1'700'000'000'000;
    for (int turn = 0; turn < 4; ++turn) {
        for (int i = 0; i < 30; ++i) {
            ZarvoData s = test::steady_sample(0);
            s.timeStamp = start + (turn * 60 + i) * 1000 + (i % 3) * 7;
            s.fps = 70 + i % 3;
            s.frameTime = 13 + i % 2;
            s.cpu_temperature = Temperature::real(40.0 + turn + i / 30.0);
            if (turn == 1 && i >= 10 && i < 16) {
                s.fps = 45;
                s.frameTime = 22;
            }
            samples.push_back(s);
        }
    }
    return samples;
}

TEST_F(SessionRendering, TimelineShowsThePausesOfAMillisecondLogAsGaps)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run it on an X display: xvfb-run session_tab_render_test";
    headset.set_state(test::ready_headset());
    fs::remove_all(headset.performance_dir());
    fs::create_directories(headset.performance_dir());
    test::write_file(headset.performance_dir() / test::FakeHeadset::log_name, test::log_text(taking_turns()));

    const auto window = open_window(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->root));
    window->device_poller.poll_device();
    reread(*window);
    SessionTab& tab = *window->session_tab;
    ASSERT_TRUE(tab.review());
    window->tab_parent->setCurrentWidget(tab.page);
    tab.incident_view->setCurrentIndex(tab.incident_view->model()->index(0, 0));
    QTest::qWait(300);

    // 120 samples over 209 s, drawn over 209 s, and the caption names the unit.
    const SessionTimeline& timeline = *tab.timeline;
    EXPECT_NEAR(timeline.view().upper, 209.5, 0.1);
    EXPECT_TRUE(tab.session_label->text().endsWith("(time stamps in milliseconds)"))
        << tab.session_label->text().toStdString();
    EXPECT_EQ(tab.incident_view->model()->index(0, 1).data().toString(), "70.007");
    // Each of the three pauses breaks the FPS line, halfway through it.
    std::vector<double> gaps;
    for (const QCPGraphData& point : *timeline.session_graphs(SessionTimeline::fps_pane)[0]->data()) {
        if (std::isnan(point.value) && (gaps.empty() || gaps.back() != point.key))
            gaps.push_back(point.key);
    }
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_NEAR(gaps[0], 44.5, 0.1);
    EXPECT_NEAR(gaps[2], 164.5, 0.1);

    test::save_window_picture(*window->root, fs::path(ZARVO_BUILD_DIR) / "session_timeline_gap.png");
}

// The app's stretches as labelled bands and a moment as a labelled line in
// all three panes, and a summary column per stretch beside the session's.
TEST_F(SessionRendering, TimelineWithStretchesAndAMomentShowsTheirBandsAndColumns)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run it on an X display: xvfb-run session_tab_render_test";
    headset.set_state(test::ready_headset());
    fs::remove_all(headset.performance_dir());
    fs::create_directories(headset.performance_dir());
    test::write_file(headset.performance_dir() / test::FakeHeadset::log_name, test::log_text(long_session()));
    const double t0 = 1'700'000'000;
    const fs::path kept = home.path() / "ZarvoPerformanceData" / "Markers" /
                          (std::string(test::FakeHeadset::log_name) + ".markers.json");
    fs::create_directories(kept.parent_path());
    write_markers_file(kept, std::vector<Marker>{{"menu", MarkerKind::start, t0},
                                                 {"menu", MarkerKind::stop, t0 + 240},
                                                 {"tutorial", MarkerKind::start, t0 + 241},
                                                 {"tutorial", MarkerKind::stop, t0 + 900},
                                                 {"boss <fight> & \"龍\"", MarkerKind::start, t0 + 1000},
                                                 {"boss <fight> & \"龍\"", MarkerKind::stop, t0 + 1600},
                                                 {"Mark 1", MarkerKind::moment, t0 + 1250},
                                                 {"cut scene", MarkerKind::start, t0 + 1900}});

    const auto window = open_window(false, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->root));
    window->device_poller.poll_device();
    reread(*window);
    SessionTab& tab = *window->session_tab;
    ASSERT_TRUE(tab.review());
    ASSERT_EQ(tab.review()->placed.stretches.size(), 4u);
    window->tab_parent->setCurrentWidget(tab.page);
    QTest::qWait(300);

    const QTableWidget& table = *tab.summary_table;
    ASSERT_EQ(table.columnCount(), SessionTab::selection_column + 1 + 4);
    EXPECT_EQ(table.horizontalHeaderItem(SessionTab::selection_column + 3)->text().toStdString(),
              "boss <fight> & \"龍\"");
    EXPECT_EQ(table.horizontalHeaderItem(SessionTab::selection_column + 4)->text().toStdString(), "cut scene");
    test::save_window_picture(*window->root, fs::path(ZARVO_BUILD_DIR) / "session_markers.png");
}

}  // namespace
}  // namespace zarvo
