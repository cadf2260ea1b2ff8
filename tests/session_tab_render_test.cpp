// The Session tab of the real window on a real X display: ctest runs this
// program inside xvfb-run with QT_QPA_PLATFORM=xcb. The tab, with a summary,
// a comparison and incidents, is saved as session_tab.png in the build
// directory for a person to look at.

#include "support/session_logs.h"
#include "support/window_fixture.h"
#include "support/window_picture.h"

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

#include <iostream>

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using test::WindowFixture;

class SessionRendering : public WindowFixture {};

// Ten minutes of a session with a few drops, invalid frames and a hot GPU.
std::vector<ZarvoData> eventful_session()
{
    auto samples = test::steady_samples(600);
    for (int start : {40, 210, 370, 530}) {
        for (int i = start; i < start + 3; ++i) {
            samples[static_cast<std::size_t>(i)].fps = 50 + i % 7;
            samples[static_cast<std::size_t>(i)].invalid_frame = 2 + i % 3;
            samples[static_cast<std::size_t>(i)].frameTime = 20;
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
    for (int column = 0; column < table.columnCount(); ++column) {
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

    const QRect page = tab.page->rect();
    const QWidget* const parts[] = {tab.session_label,   tab.reference_label, tab.open_reference_button,
                                    tab.copy_button,     tab.summary_table,   tab.fps_share_box,
                                    tab.temperature_box, tab.incident_view};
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

}  // namespace
}  // namespace zarvo
