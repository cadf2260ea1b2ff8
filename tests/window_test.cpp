/*
 * Opens the real main window through WindowFixture and checks how it is built and how it behaves.
 * The checks cover the captions and value labels in the grids of the Device tab and the app panel,
 * and the pixel gaps and padding between widgets. They also check that the window is laid out
 * again only when the panel needs another size, and that the side scrollbar mirrors the chart
 * view's own. The fixture's fakes record what reaches the outside: the headset records adb calls,
 * opener records opened folders, and notices records message boxes. Through them the tests check
 * that old logs are cleared at start, CSV export, and that refresh workers take turns at the
 * window's lock.
 */
#include "support/named_rows.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <qcustomplot.h>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;
using test::WindowFixture;

class Window : public WindowFixture {};

QString text_at(QGridLayout* grid, int row, int column)
{
    QLayoutItem* item = grid->itemAtPosition(row, column);
    if (!item || !item->widget())
        return "<none>";
    if (auto* label = qobject_cast<QLabel*>(item->widget()))
        return label->text();
    if (auto* line = qobject_cast<QFrame*>(item->widget()); line && line->frameShape() == QFrame::HLine)
        return "<line>";
    return "<widget>";
}

// findChildren searches all descendants, so this returns the first button found anywhere under
// `parent` whose caption matches exactly, or nullptr if there is none.
QPushButton* button_captioned(QWidget* parent, const QString& caption)
{
    for (auto* button : parent->findChildren<QPushButton*>())
        if (button->text() == caption)
            return button;
    return nullptr;
}

// Checks the state right after opening: a fixed window size (minimum equals maximum), the
// Performance tab selected, the period slider at its maximum with time_perid 1.0, an empty app
// list, empty device labels with "Disconnected", and the tool's version in row 4 of the Device
// grid.
TEST_F(Window, BeforeTheFirstPoll)
{
    const auto window = open_window(true);
    EXPECT_EQ(window->root->windowTitle(), "ZARVO Performance Tool");
    EXPECT_EQ(window->root->minimumSize(), QSize(1344, 768));
    EXPECT_EQ(window->root->maximumSize(), QSize(1344, 768));
    EXPECT_EQ(window->tab_parent->tabText(0), "Device");
    EXPECT_EQ(window->tab_parent->tabText(1), "Performance");
    EXPECT_EQ(window->tab_parent->currentIndex(), 1);
    EXPECT_EQ(window->time_period->value(), window->time_period->maximum());
    EXPECT_EQ(window->time_perid, 1.0);
    EXPECT_EQ(window->combox->count(), 0);
    EXPECT_EQ(window->combox->currentText(), "");
    EXPECT_EQ(window->device_name_lable->text(), "");
    EXPECT_EQ(window->device_connect_lable->text(), "Disconnected");
    EXPECT_EQ(window->device_serial_number_lable->text(), "");
    EXPECT_EQ(window->device_system_version_lable->text(), "");
    auto* device = qobject_cast<QGridLayout*>(window->tab_zarvo_first_tab->layout());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(text_at(device, 4, 0), "Zarvo Performance tools version: ");
    EXPECT_EQ(text_at(device, 4, 1), "1.1.0");
}

// The panel grid's captions sit in column 0 and their value labels in column 1, all empty before
// any data. Row 2 holds the app list and the refresh button, and row 5 holds the SDK version
// label.
TEST_F(Window, AppInfoPanelRows)
{
    const auto window = open_window(false);
    auto* grid = qobject_cast<QGridLayout*>(window->zarvo_app_info->layout());
    ASSERT_NE(grid, nullptr);
    const std::vector<std::pair<int, QString>> captions = {
        {0, "<line>"}, {1, "Select Application"}, {3, "<none>"}, {4, "<line>"}, {6, "Frame"}, {7, "FPS"},
        {8, "Display Refresh Rate"}, {9, "Invalid Frame"}, {10, "CPU"}, {11, "Level"},
        {12, "Utilization (%)"}, {13, "Temperature (\u2103)"}, {14, "GPU"}, {15, "Level"},
        {16, "Utilization (%)"}, {17, "Temperature (\u2103)"}, {18, "Config"}, {19, "EyeBuffer Width"},
        {20, "EyeBuffer Height"}, {21, "SinglePass"}, {22, "Foveation Level"}, {23, "Timings"},
        {24, "Frame Time (ms)"}, {25, "System Renderer Time (ms)"}, {26, "CPU Frame Time (ms)"},
        {27, "Memory"}, {28, "Used Memory (MB)"}, {29, "Available Memory (MB)"}};
    for (const auto& [row, caption] : captions)
        EXPECT_EQ(text_at(grid, row, 0), caption) << "row " << row;

    const std::vector<std::pair<int, QLabel*>> values = {
        {7, window->fps_label}, {8, window->display_refresh_rate_label}, {9, window->invalid_frame_label},
        {11, window->cpu_level_label}, {12, window->cpu_utilization_label},
        {13, window->cpu_temperature_label}, {15, window->gpu_level_label},
        {16, window->gpu_utilization_label}, {17, window->gpu_temperature_label},
        {19, window->eyebuffer_width_label}, {20, window->eyebuffer_height_label},
        {21, window->single_pass_label}, {22, window->foveation_level_label},
        {24, window->frame_time_label}, {25, window->system_renderer_time_label},
        {26, window->cpu_renderer_time_label}, {28, window->used_memory_label},
        {29, window->available_memory_label}};
    for (const auto& [row, label] : values) {
        ASSERT_NE(grid->itemAtPosition(row, 1), nullptr) << "row " << row;
        EXPECT_EQ(grid->itemAtPosition(row, 1)->widget(), label) << "row " << row;
        EXPECT_EQ(label->text(), "") << "row " << row;
    }
    EXPECT_EQ(grid->itemAtPosition(5, 0)->widget(), window->sdk_version_label);
    EXPECT_EQ(grid->itemAtPosition(2, 0)->widget(), window->combox);
    EXPECT_EQ(grid->itemAtPosition(2, 1)->widget(), window->get_csv_file_button);
    int row = 0, column = 0, rows = 0, columns = 0;
    // getItemPosition reports the span of the cell's item; two columns means the top rule crosses
    // the whole panel.
    grid->getItemPosition(grid->indexOf(grid->itemAtPosition(0, 0)), &row, &column, &rows, &columns);
    EXPECT_EQ(columns, 2);
    // The stored row index matches the last captioned row in the table above.
    EXPECT_EQ(window->get_zarvo_app_info_row_index, 29);
}

// The refresh button in the panel shows only an icon at 20 pixels wide. The export button is found
// by its caption in the chart area instead.
TEST_F(Window, RefreshButtonReplacesExportInTheFieldButExportStillWorks)
{
    const auto window = open_window(false);
    QPushButton* refresh = window->get_csv_file_button;
    EXPECT_EQ(refresh->parentWidget(), window->zarvo_app_info);
    EXPECT_EQ(refresh->text(), "");
    EXPECT_FALSE(refresh->icon().isNull());
    EXPECT_EQ(refresh->width(), 20);

    QPushButton* export_button = button_captioned(window->zarvo_app_graph, "Export CSV");
    ASSERT_NE(export_button, nullptr);
    QTest::mouseClick(export_button, Qt::LeftButton);
    // No headset: nothing deleted or made, no adb child, the user folder opened.
    EXPECT_EQ(opener.runs(), (std::vector<std::vector<std::string>>{{(home.path() / "ZarvoPerformanceData").string()}}));
    EXPECT_TRUE(headset.calls().empty());
    EXPECT_FALSE(fs::exists(home.path() / "ZarvoPerformanceData" / "ExportCSV"));
}

// Horizontal gaps on the Performance tab, between a widget's right edge and
// the next one's left edge.
struct GapCase {
    // Test name for row_name, the two widgets whose gap is measured, taken from the window, and
    // the expected gap in pixels.
    const char* name;
    QWidget* (*left)(const ZarvoGraphWindow&);
    QWidget* (*right)(const ZarvoGraphWindow&);
    int pixels;
};

QWidget* separator_of(const ZarvoGraphWindow& window)
{
    // Only direct children of the Performance tab are searched, so vertical lines inside the
    // panels are not found; the first VLine is the separator.
    for (auto* frame : window.tab_zarvo_second_tab->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
        if (frame->frameShape() == QFrame::VLine)
            return frame;
    return nullptr;
}

class Gap : public WindowFixture, public testing::WithParamInterface<GapCase> {};

TEST_P(Gap, BetweenNeighbours)
{
    const auto& c = GetParam();
    const auto window = open_window(false);
    // Lets the pending layout run so x() and width() hold laid-out geometry.
    QApplication::processEvents();
    QWidget* left = c.left(*window);
    QWidget* right = c.right(*window);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    // Gap = right widget's x minus the left widget's right edge; for example, a panel ending at x
    // 300 and a separator at x 310 gives 10.
    EXPECT_EQ(right->x() - (left->x() + left->width()), c.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    PerformanceTab, Gap,
    testing::Values(GapCase{.name = "InfoPanelToSeparator",
                            .left = [](const ZarvoGraphWindow& w) -> QWidget* { return w.zarvo_app_info; },
                            .right = separator_of,
                            .pixels = 10},
                    GapCase{.name = "SeparatorToChartArea",
                            .left = separator_of,
                            .right = [](const ZarvoGraphWindow& w) -> QWidget* { return w.zarvo_app_graph; },
                            .pixels = 20},
                    GapCase{.name = "ChartAreaToScrollbar",
                            .left = [](const ZarvoGraphWindow& w) -> QWidget* { return w.zarvo_app_graph; },
                            .right = [](const ZarvoGraphWindow& w) -> QWidget* { return w.zarvo_app_graph_scollbar; },
                            .pixels = 10}),
    test::row_name);

// Counts the layout requests that reach one widget.
class LayoutRequests : public QObject {
public:
    // Installs itself as an event filter on `watched`, so every event bound for the widget passes
    // through eventFilter first.
    explicit LayoutRequests(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The comparison adds 1 for each LayoutRequest. Returning false lets every event continue
        // on to the widget.
        count += event->type() == QEvent::LayoutRequest;
        return false;
    }
};

// The value labels change every second; the window around them is laid out
// again only when the panel needs another size.
struct ReflowCase {
    const char* name;
    std::string sdk_version;
    std::int64_t fps;
    std::int64_t used_memory;
    // Whether the second update should widen the panel, queue layout requests on the tab widget
    // and push the chart area right.
    bool wider;  // whether the panel needs more room than before
};

class Reflow : public WindowFixture, public testing::WithParamInterface<ReflowCase> {};

// Delivers every layout request posted so far, and those that laying out
// posts in turn: no waiting on the clock, which a busy machine outruns.
void lay_out_what_waits()
{
    // Laying out one widget can post a request to its parent, so each round delivers what the
    // previous round posted; five rounds cover a chain that deep.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

TEST_P(Reflow, OnlyWhenThePanelNeedsAnotherSize)
{
    const auto& c = GetParam();
    const auto window = open_window(false);
    // A first set of values is shown and laid out before measuring, so the baseline already fits
    // text of their width.
    ZarvoData shown;
    shown.sdk_version = "1.2.0";
    shown.fps = 12;
    shown.used_memory = 1810;
    window->update_item(shown);
    lay_out_what_waits();  // the window's first layout and the values'
    const int panel_width = window->zarvo_app_info->width();
    const int chart_area_x = window->zarvo_app_graph->x();
    // Installed only now, so it counts just the requests caused by the second update.
    const LayoutRequests requests(window->tab_parent);

    shown.sdk_version = c.sdk_version;
    shown.fps = c.fps;
    shown.used_memory = c.used_memory;
    window->update_item(shown);
    lay_out_what_waits();

    EXPECT_EQ(requests.count > 0, c.wider);
    EXPECT_EQ(window->zarvo_app_info->width() > panel_width, c.wider);
    EXPECT_EQ(window->zarvo_app_graph->x() > chart_area_x, c.wider);
    // Each changed label is at least as wide as its size hint, so no text is cut off, whether or
    // not a layout ran.
    for (QLabel* label : {window->sdk_version_label, window->fps_label, window->used_memory_label})
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
}

// Swapping digits (12 to 21, 1810 to 1081) keeps every label's width, while a long SDK version
// needs a wider panel.
INSTANTIATE_TEST_SUITE_P(
    Values, Reflow,
    testing::Values(
        // The same characters in another order take the same room.
        ReflowCase{.name = "NewValuesOfTheSameWidth",
                   .sdk_version = "1.2.0",
                   .fps = 21,
                   .used_memory = 1081,
                   .wider = false},
        ReflowCase{.name = "ALongerSdkVersion",
                   .sdk_version = "1.2.0-beta.17+build.20240311.nightly",
                   .fps = 12,
                   .used_memory = 1810,
                   .wider = true}),
    test::row_name);

// The grid adds no margin or spacing of its own: the labels' 1 pixel left and
// right and 2 pixels above and below are all the space there is.
TEST_F(Window, DeviceTabGridHasOnlyTheLabelsPadding)
{
    const auto window = open_window(false);
    // Shows the Device tab so its layout gets real geometry before positions are read.
    window->tab_parent->setCurrentIndex(0);
    QApplication::processEvents();
    auto* grid = qobject_cast<QGridLayout*>(window->tab_zarvo_first_tab->layout());
    ASSERT_NE(grid, nullptr);
    auto label_at = [&](int row, int column) {
        QLayoutItem* item = grid->itemAtPosition(row, column);
        return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    };
    // The value column should start right after the widest caption's size hint.
    int caption_column = 0;
    for (int row = 0; row < 5; ++row) {
        ASSERT_NE(label_at(row, 0), nullptr) << "row " << row;
        caption_column = std::max(caption_column, label_at(row, 0)->sizeHint().width());
    }
    // The first label at (0, 0) shows the grid adds no outer margin.
    EXPECT_EQ(label_at(0, 0)->pos(), QPoint(0, 0));
    for (int row = 0; row < 5; ++row) {
        for (QLabel* label : {label_at(row, 0), label_at(row, 1)})
            EXPECT_EQ(label->contentsMargins(), QMargins(1, 2, 1, 2)) << "row " << row;
        // Every value label starts exactly at the caption column's width, so the columns have no
        // spacing between them.
        EXPECT_EQ(label_at(row, 1)->x(), caption_column) << "row " << row;
        if (row > 0) {
            // geometry().bottom() is the last pixel row inside the label, so +1 is the next free
            // row. A row at y 0 with height 20 ends at 19, and the next starts at 20, with no
            // vertical spacing.
            EXPECT_EQ(label_at(row, 0)->y(), label_at(row - 1, 0)->geometry().bottom() + 1) << "row " << row;
        }
    }
}

// The bar beside the page takes the view's range, position and steps, and a
// click in its trough below the knob moves the view down by one page.
TEST_F(Window, ScrollbarShowsAndMovesByTheVisiblePage)
{
    const auto window = open_window(false);
    QApplication::processEvents();
    QScrollBar* bar = window->zarvo_app_graph_scollbar;
    QScrollBar* view = window->canvas->verticalScrollBar();
    const int visible = window->canvas->viewport()->height();
    ASSERT_GT(visible, 0);
    EXPECT_EQ(bar->pageStep(), visible);
    EXPECT_EQ(view->pageStep(), visible);
    EXPECT_EQ(bar->singleStep(), view->singleStep());
    EXPECT_EQ(bar->minimum(), 0);
    // As in a scroll area, the range ends at the page height of 1200 less the visible height. A
    // view 700 pixels high gives a maximum of 500.
    EXPECT_EQ(bar->maximum(), 1200 - visible);

    // Fills a style option from the bar's own state, so the style reports where the trough below
    // the knob (SC_ScrollBarAddPage) is drawn.
    QStyleOptionSlider knob;
    knob.initFrom(bar);
    knob.orientation = Qt::Vertical;
    knob.minimum = bar->minimum();
    knob.maximum = bar->maximum();
    knob.sliderPosition = knob.sliderValue = bar->value();
    knob.singleStep = bar->singleStep();
    knob.pageStep = bar->pageStep();
    knob.subControls = QStyle::SC_All;
    const QRect trough = bar->style()->subControlRect(QStyle::CC_ScrollBar, &knob, QStyle::SC_ScrollBarAddPage, bar);
    ASSERT_FALSE(trough.isEmpty());
    QTest::mouseClick(bar, Qt::LeftButton, {}, trough.center());
    // A click on that trough moves one page step, capped at the maximum. With 700 visible and a
    // maximum of 500, the view ends at 500, and the bar follows it.
    EXPECT_EQ(view->value(), std::min(visible, bar->maximum()));
    EXPECT_EQ(bar->value(), view->value());
}

TEST_F(Window, TabTracking)
{
    const auto window = open_window(false);
    window->tab_parent->setCurrentIndex(0);
    // current_select_tab counts from 1, so tab index 0 is recorded as 1 and index 1 as 2.
    EXPECT_EQ(window->current_select_tab, 1);
    window->tab_parent->setCurrentIndex(1);
    EXPECT_EQ(window->current_select_tab, 2);
}

TEST_F(Window, StaleLogStoreIsGoneAtStart)
{
    // Leftover logs, including some in a subfolder, are removed with the whole store when the
    // window opens, with no notice and nothing in the error log.
    fs::create_directories(store() / "sub");
    test::write_file(store() / "1-alpha-performance.csv", "h\n");
    test::write_file(store() / "sub" / "2-alpha-performance.csv", "h\n");
    const auto window = open_window(false);
    EXPECT_FALSE(fs::exists(store()));
    EXPECT_TRUE(notices.notices().empty());
    EXPECT_EQ(home.error_log_text(), "");
}

TEST_F(Window, HeldStaleLogStoreGivesTheFileNoticeAndTheWindowOpens)
{
    fs::create_directories(store() / "held");
    test::write_file(store() / "held" / "1-alpha-performance.csv", "h\n");
    // Some file systems cannot lock a folder, so the test is skipped there rather than failing.
    if (!test::make_unremovable(store() / "held"))
        GTEST_SKIP() << "this file system cannot make a file unremovable";
    const auto window = open_window(false);
    // Undone straight after opening so the temporary home can be removed later.
    test::undo_unremovable(store() / "held");
    EXPECT_EQ(notices.notices(), (std::vector<test::Notice>{{"File", "please close csv file and try again.\n"}}));
    // A store that cannot be removed brings up the "File" notice, but the window still opens.
    EXPECT_TRUE(window->root->isVisible());
}

// Export first empties the exported Performance folder of its .csv files, including nested ones,
// but keeps the folders. It leaves files outside Performance alone, even one ending in ".CSV". It
// then runs adb pull of the headset's Performance folder as the last adb call, and opens the
// user's data folder.
TEST_F(Window, ExportReplacesTheExportedLogs)
{
    headset.set_state(test::ready_headset());
    const fs::path exported = home.path() / "ZarvoPerformanceData" / "ExportCSV";
    fs::create_directories(exported / "Performance" / "old");
    test::write_file(exported / "Performance" / "0-gone-performance.csv", "h\n");
    test::write_file(exported / "Performance" / "old" / "0-deep-performance.csv", "h\n");
    test::write_file(exported / "kept.CSV", "h\n");
    test::write_file(exported / "notes.txt", "mine\n");
    const auto window = open_window(false);
    // Marks the device as connected so that export goes ahead.
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;

    window->export_csv_files();

    EXPECT_FALSE(fs::exists(exported / "Performance" / "0-gone-performance.csv"));
    EXPECT_FALSE(fs::exists(exported / "Performance" / "old" / "0-deep-performance.csv"));
    EXPECT_TRUE(fs::is_directory(exported / "Performance" / "old"));
    EXPECT_TRUE(fs::exists(exported / "kept.CSV"));
    EXPECT_TRUE(fs::exists(exported / "notes.txt"));
    const auto pulled = exported / "Performance" / test::FakeHeadset::log_name;
    ASSERT_TRUE(fs::exists(pulled));
    EXPECT_EQ(test::read_file(pulled), test::read_file(headset.performance_dir() / test::FakeHeadset::log_name));
    const auto calls = headset.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (test::Args{headset.adb(), "pull", "/sdcard/Performance", exported.string()}));
    EXPECT_EQ(opener.runs(), (std::vector<std::vector<std::string>>{{(home.path() / "ZarvoPerformanceData").string()}}));
}

TEST_F(Window, ExportMakesTheExportFolderFirstTime)
{
    headset.set_state(test::ready_headset());
    const auto window = open_window(false);
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;
    window->export_csv_files();
    EXPECT_TRUE(fs::exists(home.path() / "ZarvoPerformanceData" / "ExportCSV" / "Performance" /
                           test::FakeHeadset::log_name));
}

// When an exported CSV file cannot be removed, export stops before pulling: the "File" notice
// shows, no adb call is made, no folder opens, and a PermissionError is written to the error log.
TEST_F(Window, ExportStopsAtAHeldCsvFile)
{
    headset.set_state(test::ready_headset());
    const fs::path held = home.path() / "ZarvoPerformanceData" / "ExportCSV" / "held";
    fs::create_directories(held);
    test::write_file(held / "1-alpha-performance.csv", "h\n");
    if (!test::make_unremovable(held))
        GTEST_SKIP() << "this file system cannot make a file unremovable";
    const auto window = open_window(false);
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;
    window->export_csv_files();
    test::undo_unremovable(held);

    EXPECT_EQ(notices.notices(), (std::vector<test::Notice>{{"File", "please close csv file and try again.\n"}}));
    EXPECT_TRUE(headset.calls().empty());  // no pull
    EXPECT_TRUE(opener.runs().empty());    // the folder does not open
    EXPECT_NE(home.error_log_text().find("PermissionError"), std::string::npos);
}

TEST_F(Window, RefreshWorkersTakeTheLockInTurn)
{
    const auto window = open_window(false);
    fs::create_directories(store());
    test::write_file(store() / "1-alpha-performance.csv", "h\n");
    {
        // While the test holds the window's lock, the three refresh workers started by the presses
        // must wait for it.
        const std::scoped_lock held(window->lock);
        for (int press = 0; press < 3; ++press)
            QTest::mouseClick(window->get_csv_file_button, Qt::LeftButton);
        // Gives the workers time to reach the lock; the store must still exist because none could
        // go on.
        QTest::qWait(200);
        EXPECT_TRUE(fs::exists(store())) << "a refresh removed the store without the lock";
    }
    // Once the lock is released, one worker removes the store.
    EXPECT_TRUE(wait_until([&] { return !fs::exists(store()); }));
    // Lets the remaining workers finish before the logs are read; they find no store and must log
    // nothing and raise no notice.
    QTest::qWait(100);
    EXPECT_EQ(home.error_log_text(), "");  // the later presses found nothing to remove
    EXPECT_TRUE(notices.notices().empty());
}

}  // namespace
}  // namespace zarvo
