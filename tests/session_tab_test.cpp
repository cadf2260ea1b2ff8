// The Session tab in the real window: the summary that follows the chart
// updater, the incidents and the jump to one of them, the reference log and
// the clipboard. Driven as a user would, with the stand-in adb behind it.

#include "support/adb_calls.h"
#include "support/named_rows.h"
#include "support/session_logs.h"
#include "support/window_fixture.h"

#include "headset_panel.h"

#include "Data/session_summary.h"
#include "Graph/chart_layout.h"

#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextDocument>

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;
using test::WindowFixture;

// Fixture for every test here: it builds on WindowFixture's window, home folder, notices and
// headset, and adds helpers that put a log in the local store, read the Session tab's tables and
// open a reference log through the tab's own button. The tests drive the tab through clicks, key
// presses and chart passes rather than by calling its internals.
class SessionTabTest : public WindowFixture {
protected:
    // Several tests switch the translator to zh_CN; putting en_US back after each one keeps later
    // tests, which compare English texts, from seeing Chinese captions and messages.
    void TearDown() override { install_translator("en_US"); }

    // Puts `samples` in the local store as the app's newest log, lists it as
    // a poll would and shows the app in the combo box.
    void show_app(ZarvoGraphWindow& window, const std::string& app, const std::vector<ZarvoData>& samples)
    {
        // The store may not exist yet in a fresh home, and write_file needs its folder.
        fs::create_directories(store());
        // The name follows the "<number>-<app>-performance.csv" pattern;
        // SummarisesEverySampleOnlyWhenTheSamplesChange rewrites this same file name to give the
        // app different samples.
        test::write_file(store() / ("1662357787-" + app + "-performance.csv"), test::log_text(samples));
        window.csv_reader.get_csv_names();
        // The whole list is replaced by a new shared, immutable vector holding only `app`, so the
        // combo box has exactly one entry to show.
        window.names.set(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{app}));
        window.set_combo_text(QString::fromStdString(app));
    }

    // Summary rows are indexed by the SummaryRow value cast to int; the helper expects an item in
    // every cell it asks for, as the tab fills all of them.
    static std::string cell(const ZarvoGraphWindow& window, SummaryRow row, int column)
    {
        return window.session_tab->summary_table->item(static_cast<int>(row), column)->text().toStdString();
    }

    // Every incident row as its texts, one per column.
    static std::vector<std::vector<std::string>> incident_rows(const ZarvoGraphWindow& window)
    {
        // Reads through the model rather than the view, so rows scrolled out of sight are included
        // and each cell's display text is what the user would see.
        const QAbstractItemModel* model = window.session_tab->incident_view->model();
        std::vector<std::vector<std::string>> rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            std::vector<std::string> texts;
            for (int column = 0; column < model->columnCount(); ++column)
                texts.push_back(model->index(row, column).data().toString().toStdString());
            rows.push_back(texts);
        }
        return rows;
    }

    // Every text of the summary table and which columns show.
    static std::vector<std::string> summary_snapshot(const ZarvoGraphWindow& window)
    {
        // Column by column, a "hidden"/"shown" marker followed by that column's texts; comparing
        // two snapshots therefore catches a changed cell as well as a column that appeared or
        // vanished.
        const QTableWidget* table = window.session_tab->summary_table;
        std::vector<std::string> texts;
        for (int column = 0; column < table->columnCount(); ++column) {
            texts.push_back(table->isColumnHidden(column) ? "hidden" : "shown");
            for (int row = 0; row < table->rowCount(); ++row)
                texts.push_back(table->item(row, column)->text().toStdString());
        }
        return texts;
    }

    // Chooses `file` in the (stand-in) file dialog, presses "Open reference
    // log..." and waits until the read has come back.
    void open_reference(ZarvoGraphWindow& window, const fs::path& file)
    {
        // Replaces the file dialog: it records the folder the tab offered, for the StartFolder
        // cases, and answers with `file` without any user input.
        window.session_tab->choose_reference_file = [this, file](QWidget*, const QString& folder) {
            dialog_folder = folder.toStdString();
            return QString::fromStdString(file.string());
        };
        QTest::mouseClick(window.session_tab->open_reference_button, Qt::LeftButton);
        // The click starts the read on a worker; this waits for the tab to report the read
        // finished, abandoned or failed before looking at its result.
        ASSERT_TRUE(wait_until([&] { return !window.session_tab->reading_reference(); }));
        // The result arrives through the event loop.
        QApplication::processEvents();
    }

    // The folder the StartFolder cases expect the dialog to open in when it exists; most
    // references are written below it.
    fs::path export_folder() const { return home.path() / "ZarvoPerformanceData" / "ExportCSV"; }

    // The folder passed to the last choose_reference_file call; empty until open_reference has
    // run.
    std::string dialog_folder;
};

// The session of the comparison tests: 300 steady samples but for ten with
// half the frame rate; the reference is 100 steady samples.
std::vector<ZarvoData> dropping_session()
{
    // With steady samples at 72 FPS, the ten dropped samples give an average of (290 × 72 + 10 ×
    // 36) / 300 = 70.8 and a minimum of 36, the values the comparison tests expect.
    auto samples = test::steady_samples(300);
    for (int i = 100; i < 110; ++i)
        samples[static_cast<std::size_t>(i)].fps = 36;
    return samples;
}

fs::path write_reference(const fs::path& file, const std::string& text)
{
    // Parent folders are created first so references can go in folders that do not exist yet; the
    // path is returned so a call can initialise a variable.
    fs::create_directories(file.parent_path());
    test::write_file(file, text);
    return file;
}

// The Session tab comes third, the History tab fourth; neither is one of the
// two tabs the window tracks.
TEST_F(SessionTabTest, ComesThirdAndLeavesTheTabTrackingAlone)
{
    const auto window = open_window(false);
    // Device, Performance, Session and History, checked by index so a reordering fails here.
    ASSERT_EQ(window->tab_parent->count(), 4);
    EXPECT_EQ(window->tab_parent->tabText(0), "Device");
    EXPECT_EQ(window->tab_parent->tabText(1), "Performance");
    EXPECT_EQ(window->tab_parent->tabText(2), "Session");
    EXPECT_EQ(window->tab_parent->tabText(3), "History");
    EXPECT_EQ(window->tab_parent->widget(2), window->session_tab->page);
    EXPECT_EQ(window->tab_parent->widget(3), window->history_tab->page);
    // The window opens on the Performance tab.
    EXPECT_EQ(window->tab_parent->currentIndex(), 1);

    // All four moves from a tracked tab (0 or 1) to an untracked one (2 or 3) must leave
    // current_select_tab as it was before the move.
    for (int from : {0, 1}) {
        for (int to : {2, 3}) {
            window->tab_parent->setCurrentIndex(from);
            const int tracked = window->current_select_tab;
            window->tab_parent->setCurrentIndex(to);
            EXPECT_EQ(window->current_select_tab, tracked) << "coming from tab " << from << " to " << to;
        }
    }
}

// The summary covers the whole log, not only the 120 samples of the chart
// window, and is made again only when a re-read brings other samples.
TEST_F(SessionTabTest, SummarisesEverySampleOnlyWhenTheSamplesChange)
{
    auto samples = test::steady_samples(300);
    // The chart shows the newest 120 of 300 samples, indices 180 to 299, so a minimum of 30 can
    // only come from a summary over the whole log.
    samples[5].fps = 30;             // far outside the newest 120 samples
    samples[10].used_memory = 5000;  // likewise
    const auto window = open_window(false);
    show_app(*window, "alpha", samples);
    reread(*window);

    const auto first = window->session_tab->review();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->app, "alpha");
    // The summary counts every sample the updater holds, not the chart window's 120.
    EXPECT_EQ(first->sample_count, window->chart_updater.csv_datas.size());
    EXPECT_EQ(window->session_tab->session_label->text(), "This session: alpha");
    EXPECT_EQ(cell(*window, SummaryRow::samples, SessionTab::session_column), "300");
    // 299 for 300 samples fits samples one second apart: the span from the first to the last.
    EXPECT_EQ(cell(*window, SummaryRow::duration, SessionTab::session_column), "299");
    EXPECT_EQ(cell(*window, SummaryRow::fps_minimum, SessionTab::session_column), "30");
    EXPECT_EQ(cell(*window, SummaryRow::used_memory_maximum, SessionTab::session_column), "5000");
    EXPECT_EQ(cell(*window, SummaryRow::display_refresh_rate, SessionTab::session_column), "72");

    // A drawing pass alone must not rebuild the review.
    window->chart_updater.chart_pass();  // a drawing pass only
    reread(*window);                     // the same samples again
    // Comparing pointers, not contents: the very same review object means nothing was summarised
    // again.
    EXPECT_EQ(window->session_tab->review(), first);

    // A 301st sample written under the same file name makes the next re-read bring different
    // samples, which must give a new review.
    samples.push_back(test::steady_sample(300));
    test::write_file(store() / "1662357787-alpha-performance.csv", test::log_text(samples));
    reread(*window);
    EXPECT_NE(window->session_tab->review(), first);
    EXPECT_EQ(cell(*window, SummaryRow::samples, SessionTab::session_column), "301");
}

// Text from a log, a file name or adb is never markup: an SDK version or an
// app name with tags shows as written, tags and all, in every label that
// shows such text, and in the tool tips that quote a path or a log.
TEST_F(SessionTabTest, TextFromLogsFilesAndAdbIsShownAsPlainText)
{
    // Each string holds tags that Qt would render as bold text, a heading or an image if a label
    // took it as rich text.
    const std::string app = "com.zarvo.<b>demo";
    const std::string sdk = "<h1>BIG</h1><img src=/usr/share/pixmaps/zarvo.png>";
    auto samples = test::steady_samples(5);
    for (auto& sample : samples)
        sample.sdk_version = sdk;
    const auto window = open_window(false);
    show_app(*window, app, samples);
    reread(*window);
    const std::string adb_words = "<i>adb</i>: <a href=\"x\">failed</a>";
    // The device name and adb's answer are set directly, as text from adb would reach them.
    window->device_name_lable->setText(QString::fromStdString(adb_words));
    window->headset_panel->answer_label->setText(QString::fromStdString(adb_words));
    window->show_log_problem("The newest log of <b>x</b> cannot be read: <h2>cell</h2>");

    // One row per label: a name for failure messages, the label, and the exact text it must show.
    struct Shown {
        const char* name;
        const QLabel* label;
        std::string text;
    };
    const Shown shown[] = {
        {"SDK version", window->sdk_version_label, "SDK Version : " + sdk},
        {"session", window->session_tab->session_label, "This session: " + app},
        {"device name", window->device_name_lable, adb_words},
        {"adb's answer", window->headset_panel->answer_label, adb_words},
        {"log problem", window->log_problem_label, "The newest log of <b>x</b> cannot be read: <h2>cell</h2>"},
    };
    for (const Shown& row : shown) {
        // A guard on the test itself: if a text did not look like markup to Qt, the checks below
        // would pass even for a label that renders markup.
        ASSERT_TRUE(Qt::mightBeRichText(QString::fromStdString(row.text))) << row.name;  // Qt would take it as markup
        EXPECT_EQ(row.label->text().toStdString(), row.text) << row.name;
        EXPECT_EQ(row.label->textFormat(), Qt::PlainText) << row.name;
        // Drawn as written: on one line as wide as its characters, not a
        // heading and a picture (a wrapping label chooses its own width).
        const int written = row.label->fontMetrics().horizontalAdvance(row.label->text());
        // A label that wraps lays out its own width, so only single-line labels can be held to the
        // width of their characters.
        if (!row.label->wordWrap()) {
            EXPECT_GE(row.label->sizeHint().width(), written) << row.name;
        }
    }
    // The tool tip is parsed as HTML; getting the message back as plain text, tags included, shows
    // the markup in it was escaped rather than rendered.
    QTextDocument tip;
    tip.setHtml(window->log_problem_label->toolTip());
    EXPECT_EQ(tip.toPlainText().toStdString(), "The newest log of <b>x</b> cannot be read: <h2>cell</h2>");
}

// One state in which the tab has no session values; `label` is the exact session label expected.
struct EmptyCase {
    const char* name;
    // Empty optional: no app is ever shown; a value, including 0, writes a log of that many
    // samples for "alpha".
    std::optional<int> samples{};  // the shown app's log; nothing: no app listed
    bool list_empties = false;   // the app list empties after the app was shown
    const char* label;
};

// Parameterised fixture for the EmptyCase table.
class Empty : public SessionTabTest, public testing::WithParamInterface<EmptyCase> {};

TEST_P(Empty, ShowsNoSessionValues)
{
    const auto& c = GetParam();
    const auto window = open_window(false);
    // Only the cases with a log show the app and read its samples.
    if (c.samples) {
        show_app(*window, "alpha", test::steady_samples(*c.samples));
        reread(*window);
    }
    // Replaces the app list with an empty one after the app was shown, as a poll finding no logs
    // would.
    if (c.list_empties)
        window->names.set(std::make_shared<const std::vector<std::string>>());
    // Lets the updater pass the current state to the tab before the labels and cells are read.
    window->chart_updater.chart_pass();

    EXPECT_EQ(window->session_tab->session_label->text().toStdString(), c.label);
    // Every case shows a sample count of 0, while every other summary row shows an em dash.
    EXPECT_EQ(cell(*window, SummaryRow::samples, SessionTab::session_column), "0");
    for (SummaryRow row : summary_rows) {
        if (row != SummaryRow::samples) {
            EXPECT_EQ(cell(*window, row, SessionTab::session_column), "\u2014") << summary_row_info(row).caption;
        }
    }
    // Without a reference, only the session column is visible.
    EXPECT_FALSE(window->session_tab->summary_table->isColumnHidden(SessionTab::session_column));
    EXPECT_TRUE(window->session_tab->summary_table->isColumnHidden(SessionTab::reference_column));
    EXPECT_TRUE(window->session_tab->summary_table->isColumnHidden(SessionTab::change_column));
    EXPECT_TRUE(incident_rows(*window).empty());
}

// Three states: nothing listed, a log with a header but no samples, and a listed app whose list
// later empties.
INSTANTIATE_TEST_SUITE_P(
    States, Empty,
    testing::Values(EmptyCase{.name = "NoAppListed", .label = "This session: no app shown"},
                    EmptyCase{.name = "LogWithoutSamples", .samples = 0, .label = "This session: alpha (no samples)"},
                    EmptyCase{.name = "AppListEmpties",
                              .samples = 50,
                              .list_empties = true,
                              .label = "This session: no app shown"}),
    test::row_name);

// Types `value` into a spin box and enters it, as a user does.
void enter(QAbstractSpinBox* box, const QString& value)
{
    // Selecting everything first makes the typed text replace the current value instead of being
    // inserted into it.
    box->selectAll();
    QTest::keyClicks(box, value);
    // Return enters the value, so the box commits it without losing focus.
    QTest::keyClick(box, Qt::Key_Return);
}

TEST_F(SessionTabTest, SpinBoxesFindTheIncidentsAgainAndKeepTheSummary)
{
    auto samples = test::steady_samples(200);
    // A run of three samples with the middle one lowest: 62, 55, 62, worst value 55.
    samples[50].fps = 62;
    samples[51].fps = 55;
    samples[52].fps = 62;
    // Five samples at 47.5–48.0 °C, worst 48.0 at sample 102; at the default threshold they make
    // no incident.
    for (int i = 100; i < 105; ++i)
        samples[static_cast<std::size_t>(i)].gpu_temperature = Temperature::real(i == 102 ? 48.0 : 47.5);
    const auto window = open_window(false);
    show_app(*window, "alpha", samples);
    reread(*window);
    // The default thresholds find only the low-FPS run, starting at 50, three samples long, worst
    // 55.
    EXPECT_EQ(incident_rows(*window), (std::vector<std::vector<std::string>>{{"Low FPS", "50", "3", "55 FPS", "Unknown"}}));
    const auto before = window->session_tab->review();

    enter(window->session_tab->temperature_box, "45");
    // The entered value reaches the window's shared thresholds.
    EXPECT_EQ(window->incident_thresholds.get().temperature, 45.0);
    // The incidents are found again on the next chart pass, not as soon as the value is entered.
    window->chart_updater.chart_pass();
    // With the threshold at 45 °C, all five warm samples form a second incident starting at 100,
    // five samples long, worst 48.0.
    EXPECT_EQ(incident_rows(*window), (std::vector<std::vector<std::string>>{{"Low FPS", "50", "3", "55 FPS", "Unknown"},
                                                                             {"GPU temperature", "100", "5", "48.0 \u2103", ""}}));
    // A new review object, with a summary equal to the old one: the thresholds change the
    // incidents but not the summary.
    ASSERT_NE(window->session_tab->review(), before);
    EXPECT_EQ(window->session_tab->review()->summary, before->summary);

    // At 80%, only the 55 sample stays an incident: the low-FPS run shrinks to start 51, length 1,
    // while the temperature incident stays.
    enter(window->session_tab->fps_share_box, "80");
    EXPECT_EQ(window->incident_thresholds.get().fps_share, 0.8);
    window->chart_updater.chart_pass();
    EXPECT_EQ(incident_rows(*window), (std::vector<std::vector<std::string>>{{"Low FPS", "51", "1", "55 FPS", "Unknown"},
                                                                             {"GPU temperature", "100", "5", "48.0 \u2103", ""}}));
}

// A log with one run of invalid frames around `worst`, its worst sample.
std::vector<ZarvoData> one_incident_at(int count, int worst)
{
    // Marks worst−1 to worst+1, clamped to the log, with 1, and the worst sample with 3; for worst
    // 500 that is samples 499, 500 and 501 holding 1, 3 and 1.
    auto samples = test::steady_samples(count);
    for (int i = std::max(0, worst - 1); i <= std::min(count - 1, worst + 1); ++i)
        samples[static_cast<std::size_t>(i)].invalid_frame = i == worst ? 3 : 1;
    return samples;
}

// Selects the incident row with a click and activates it with a double click.
void activate_row(const ZarvoGraphWindow& window, int row)
{
    // The view must be on the current tab and laid out before visualRect gives a point that a
    // click can hit.
    window.tab_parent->setCurrentWidget(window.session_tab->page);
    QApplication::processEvents();
    QTableView* view = window.session_tab->incident_view;
    const QModelIndex index = view->model()->index(row, 0);
    const QPoint at = view->visualRect(index).center();
    // The single click must make the row current before the double click activates it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(view->currentIndex().row(), row);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// One jump: the log length, the worst sample's index, and the expected chart window start and
// slider position.
struct JumpCase {
    const char* name;
    int samples;
    int worst;
    std::int64_t begin_x;  // the chart window's first sample after the jump
    int slider;            // the slider's tenths
};

class Jump : public SessionTabTest, public testing::WithParamInterface<JumpCase> {};

TEST_P(Jump, ShowsTheWorstSampleInTheInspectViewAndLiveReturns)
{
    const auto& c = GetParam();
    const auto window = open_window(false);
    show_app(*window, "alpha", one_incident_at(c.samples, c.worst));
    reread(*window);
    ASSERT_EQ(incident_rows(*window).size(), 1u);

    activate_row(*window, 0);
    // The activation switches to the Performance tab.
    EXPECT_EQ(window->tab_parent->currentWidget(), window->tab_zarvo_second_tab);
    EXPECT_EQ(window->current_select_tab, 2);
    // The jump puts the chart into its inspect mode, with the worst sample selected.
    EXPECT_TRUE(window->click_graph);
    EXPECT_EQ(window->graph_select_index, c.worst);
    // The slider's expected tenths grow with the worst sample's place in the log: 5 for sample 500
    // of 1000, 2 for 1234 of 5000.
    EXPECT_EQ(window->time_period->value(), c.slider);
    window->chart_updater.chart_pass();
    // After a chart pass, the only marked line is the worst sample.
    EXPECT_EQ(window->graph->line, std::vector<std::int64_t>{c.worst});
    // In the cases, the window starts 60 samples before the worst one, clamped to the log: 500
    // gives 440, 1234 gives 1174, 20 gives 0, and 990 gives 880, the last full 120-sample window
    // of 1000.
    EXPECT_EQ(window->graph->begin_x, c.begin_x);
    // The worst sample's invalid_frame value, 3, as written by one_incident_at.
    EXPECT_EQ(window->invalid_frame_label->text(), "3");

    // Pressing continue leaves inspect mode and puts the period and slider back to their live
    // values.
    QTest::mouseClick(window->continue_button, Qt::LeftButton);
    EXPECT_FALSE(window->click_graph);
    EXPECT_EQ(window->time_perid, 1.0);
    EXPECT_EQ(window->time_period->value(), 10);
    window->chart_updater.chart_pass();
    EXPECT_TRUE(window->graph->line.empty());
    // Live again: the newest 120 samples, or from 0 for a log shorter than 120.
    EXPECT_EQ(window->graph->begin_x, std::max(0, c.samples - 120));
    // The newest sample lies outside the marked run in every case, so its value is 0.
    EXPECT_EQ(window->invalid_frame_label->text(), "0");
}

// Cases for the middle of a log, both ends, a worst sample between slider steps, and a log shorter
// than the chart window.
INSTANTIATE_TEST_SUITE_P(
    Table, Jump,
    testing::Values(JumpCase{.name = "MiddleOfALongLog", .samples = 1000, .worst = 500, .begin_x = 440, .slider = 5},
                    JumpCase{.name = "NearTheStart", .samples = 1000, .worst = 20, .begin_x = 0, .slider = 0},
                    JumpCase{.name = "NearTheEnd", .samples = 1000, .worst = 990, .begin_x = 880, .slider = 10},
                    JumpCase{.name = "BetweenSliderSteps", .samples = 5000, .worst = 1234, .begin_x = 1174, .slider = 2},
                    JumpCase{.name = "ShortLog", .samples = 80, .worst = 40, .begin_x = 0, .slider = 10}),
    test::row_name);

// A jump into samples of another app than the one the Performance tab now
// shows would mark a sample that is not the incident's.
TEST_F(SessionTabTest, NoJumpOnceAnotherAppIsShown)
{
    const auto window = open_window(false);
    show_app(*window, "alpha", one_incident_at(300, 150));
    reread(*window);
    // The incident list still belongs to alpha, while the Performance tab now shows beta.
    window->set_combo_text("beta");

    // The activation must leave the Session tab current, stay out of inspect mode and keep the
    // live period.
    activate_row(*window, 0);
    EXPECT_EQ(window->tab_parent->currentWidget(), window->session_tab->page);
    EXPECT_FALSE(window->click_graph);
    EXPECT_EQ(window->time_perid, 1.0);
}

// Where the dialog must open, depending on whether the export folder exists before the window
// opens.
struct StartFolderCase {
    const char* name;
    bool export_folder_exists;
    const char* folder;  // under the user data directory; "" for the directory itself
};

class StartFolder : public SessionTabTest, public testing::WithParamInterface<StartFolderCase> {};

TEST_P(StartFolder, DialogOpensThereAndCreatesNothing)
{
    const auto& c = GetParam();
    // The reference lies outside both candidate folders, so the folder offered cannot be taken
    // from the file's location.
    const fs::path reference =
        write_reference(home.path() / "elsewhere" / "1-ref-performance.csv", test::log_text(test::steady_samples(5)));
    if (c.export_folder_exists)
        fs::create_directories(export_folder());
    const auto window = open_window(false);
    open_reference(*window, reference);
    const fs::path user_dir = home.path() / "ZarvoPerformanceData";
    // An empty `folder` means the user data directory itself.
    EXPECT_EQ(dialog_folder, (*c.folder ? user_dir / c.folder : user_dir).string());
    // Opening a reference leaves the export folder as it was, and does not create it when missing.
    EXPECT_EQ(fs::exists(export_folder()), c.export_folder_exists);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartFolder,
    testing::Values(StartFolderCase{.name = "ExportFolder", .export_folder_exists = true, .folder = "ExportCSV"},
                    StartFolderCase{.name = "NoExportFolderYet", .export_folder_exists = false, .folder = ""}),
    test::row_name);

TEST_F(SessionTabTest, GoodReferenceFillsTheComparison)
{
    // A reference of 100 steady samples at 72 FPS against the dropping session.
    const fs::path reference = write_reference(export_folder() / "Performance" / "1662357000-alpha-performance.csv",
                                               test::log_text(test::steady_samples(100)));
    const auto window = open_window(false);
    show_app(*window, "alpha", dropping_session());
    reread(*window);
    // The change column stays hidden until there is a reference to compare with.
    ASSERT_TRUE(window->session_tab->summary_table->isColumnHidden(SessionTab::change_column));

    open_reference(*window, reference);
    ASSERT_TRUE(window->session_tab->reference());
    EXPECT_EQ(window->session_tab->reference()->file, reference);
    // The label names the file only, not its folder.
    EXPECT_EQ(window->session_tab->reference_label->text(), "Reference: 1662357000-alpha-performance.csv");
    for (int column : {SessionTab::session_column, SessionTab::reference_column, SessionTab::change_column})
        EXPECT_FALSE(window->session_tab->summary_table->isColumnHidden(column)) << column;

    struct Row {
        SummaryRow row;
        std::string session, reference, change;
    };
    // Change is session minus reference, with its share of the reference: samples (300 − 100) /
    // 100 = +200.0%; FPS average 70.8 − 72.0 = −1.2, and −1.2 / 72 ≈ −1.7%. The temperature row
    // shows its change without a percentage.
    for (const Row& expected : {
             Row{SummaryRow::samples, "300", "100", "+200 (+200.0%)"},
             Row{SummaryRow::fps_average, "70.8", "72.0", "-1.2 (-1.7%)  worse"},
             Row{SummaryRow::fps_minimum, "36", "72", "-36 (-50.0%)  worse"},
             Row{SummaryRow::frame_time_median, "14", "14", "0 (0.0%)"},
             Row{SummaryRow::cpu_temperature_maximum, "40.0", "40.0", "0.0"},
         }) {
        SCOPED_TRACE(summary_row_info(expected.row).caption);
        EXPECT_EQ(cell(*window, expected.row, SessionTab::session_column), expected.session);
        EXPECT_EQ(cell(*window, expected.row, SessionTab::reference_column), expected.reference);
        EXPECT_EQ(cell(*window, expected.row, SessionTab::change_column), expected.change);
        const QTableWidgetItem* change =
            window->session_tab->summary_table->item(static_cast<int>(expected.row), SessionTab::change_column);
        // A change is bold exactly when its text ends in "worse"; more samples is not marked
        // worse.
        EXPECT_EQ(change->font().bold(), expected.change.ends_with("worse"));
    }
    // A good reference raises no notice and writes nothing to the error log.
    EXPECT_TRUE(notices.notices().empty());
    EXPECT_EQ(home.error_log_text(), "");
}

// With no app shown the reference alone is summarised: an exported session
// can be looked at without a headset.
TEST_F(SessionTabTest, ReferenceAloneWithoutAnApp)
{
    const fs::path reference =
        write_reference(export_folder() / "Performance" / "1-alpha-performance.csv", test::log_text(dropping_session()));
    const auto window = open_window(false);
    // A chart pass with no app shown, so the tab knows there is no session before the reference
    // arrives.
    window->chart_updater.chart_pass();
    open_reference(*window, reference);

    // Only the reference column shows: there is no session to show or to compare with.
    EXPECT_TRUE(window->session_tab->summary_table->isColumnHidden(SessionTab::session_column));
    EXPECT_FALSE(window->session_tab->summary_table->isColumnHidden(SessionTab::reference_column));
    EXPECT_TRUE(window->session_tab->summary_table->isColumnHidden(SessionTab::change_column));
    EXPECT_EQ(cell(*window, SummaryRow::samples, SessionTab::reference_column), "300");
    EXPECT_EQ(cell(*window, SummaryRow::fps_average, SessionTab::reference_column), "70.8");

    QTest::mouseClick(window->session_tab->copy_button, Qt::LeftButton);
    const std::string copied = QGuiApplication::clipboard()->text().toStdString();
    // The clipboard holds only the columns that show, here the captions and the reference.
    EXPECT_TRUE(copied.starts_with("Summary\tReference\nSamples\t300\nDuration (s)\t299\n")) << copied;
    // Summarising a reference alone calls adb for nothing.
    EXPECT_TRUE(headset.calls().empty());
}

// A reference that cannot be used, the exact message details expected, and the kind the error log
// must name.
struct BadReferenceCase {
    const char* name;
    // Without content and without `make`, bad.csv is never written.
    std::optional<std::string> content{};  // nothing: the file is gone by the time it is read
    std::string details;                 // the message after the file's line
    const char* logged;                  // the kind in the error log
    const char* lang = "en_US";
    // Used for files that `content` cannot describe: large binary data, a FIFO, and a NUL-filled
    // file.
    void (*make)(const fs::path& file) = nullptr;  // makes the file in place of `content`
    // False where the file exists but must not be opened, so the notice says it cannot be opened.
    bool opened = true;                            // the message says it could be opened
};

std::string with_row(int line, const std::string& row)
{
    std::string text = test::log_text(test::steady_samples(line - 2));
    return text + row;
}

// Bytes of no text encoding, as a video or an image holds them.
std::string binary_bytes(std::size_t size)
{
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    // A fixed seed makes the bytes the same in every run, so the expected message never changes.
    std::uint32_t state = 12345;
    while (bytes.size() < size) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte of each new state.
        bytes.push_back(static_cast<char>(state >> 24));
    }
    return bytes;
}

void make_fifo(const fs::path& file)
{
#if defined(_WIN32)
    // A folder, like the FIFO, is not a regular file, so the same "not a regular file" notice is
    // expected.
    fs::create_directory(file);  // no FIFOs there; a folder is refused the same way
#else
    // Mode 0600 keeps the FIFO to the current user.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
#endif
}

// Parameterised fixture for the BadReferenceCase table.
class BadReference : public SessionTabTest, public testing::WithParamInterface<BadReferenceCase> {};

TEST_P(BadReference, ShowsWhyAndChangesNothing)
{
    const auto& c = GetParam();
    // A good reference is opened first, so the test can show that a failed read keeps it.
    const fs::path good = write_reference(export_folder() / "good.csv", test::log_text(test::steady_samples(100)));
    const fs::path bad = export_folder() / "bad.csv";
    if (c.content)
        test::write_file(bad, *c.content);
    if (c.make)
        c.make(bad);
    const auto window = open_window(false);
    show_app(*window, "alpha", dropping_session());
    reread(*window);
    open_reference(*window, good);
    ASSERT_TRUE(window->session_tab->reference());
    // The table and label as they stand with the good reference, compared after the bad read.
    const auto before = summary_snapshot(*window);
    const QString label = window->session_tab->reference_label->text();
    // The translator is switched only after the good read, so only the bad read's notice is
    // translated.
    install_translator(c.lang);

    open_reference(*window, bad);

    const bool chinese = std::string(c.lang) == "zh_CN";
    // A file that never existed, and one whose case says so, get "cannot be opened"; every other
    // case got far enough to be read.
    const bool opened = (c.content || c.make) && c.opened;
    const std::string opening = opened ? (chinese ? "无法读取参考日志。" : "The reference log cannot be read.")
                                       : (chinese ? "无法打开参考日志。" : "The reference log cannot be opened.");
    const std::string file_line = (chinese ? "文件：" : "File: ") + bad.string();
    // Exactly one notice: a title, then the opening sentence, the file line and the case's
    // details, each line ending in a newline.
    EXPECT_EQ(notices.notices(), (std::vector<test::Notice>{
                                     {chinese ? "参考日志" : "Reference log", opening + "\n" + file_line + "\n" + c.details}}));
    // The good reference, its label, every summary cell and the column visibility are all as
    // before.
    ASSERT_TRUE(window->session_tab->reference());
    EXPECT_EQ(window->session_tab->reference()->file, good);
    EXPECT_EQ(window->session_tab->reference_label->text(), label);
    EXPECT_EQ(summary_snapshot(*window), before);
    EXPECT_TRUE(window->session_tab->open_reference_button->isEnabled());
    // The kind is looked for anywhere in the log text, so the log may add other words around it.
    EXPECT_NE(home.error_log_text().find(c.logged), std::string::npos) << home.error_log_text();
}

// Columns are counted from 1: in the EmptyTemperatureCell row the empty cell is the 18th,
// cpu_temperature. 8 << 20 is 8 MiB of binary bytes, refused at its first byte; 20 << 20 is 20 MiB
// of NUL bytes with no line break, refused as a line too long. The tab case expects the raw tab
// shown as \t.
INSTANTIATE_TEST_SUITE_P(
    Table, BadReference,
    testing::Values(
        BadReferenceCase{.name = "WholeNumberCellHoldsText",
                         .content = with_row(4, "1700000002,7x2,3,3,1440,1584,72,0,14,4,9,1,1,40,50,2000,3000,40.0,42.0,1.2.0\n"),
                         .details = "Line: 4\nColumn: 2 (fps)\nCell: \"7x2\"\n"
                                    "The cell does not hold a value of the column's kind.\n",
                         .logged = "LogFormatError"},
        BadReferenceCase{.name = "EmptyTemperatureCell",
                         .content = with_row(3, "1700000001,72,3,3,1440,1584,72,0,14,4,9,1,1,40,50,2000,3000,,42.0,1.2.0\n"),
                         .details = "Line: 3\nColumn: 18 (cpu_temperature)\nCell: \"\"\n"
                                    "The cell does not hold a value of the column's kind.\n",
                         .logged = "LogFormatError"},
        BadReferenceCase{.name = "CellWithATab",
                         .content = with_row(2, "1700000000,7\t2,3,3,1440,1584,72,0,14,4,9,1,1,40,50,2000,3000,40.0,42.0,1.2.0\n"),
                         .details = "Line: 2\nColumn: 2 (fps)\nCell: \"7\\t2\"\n"
                                    "The cell does not hold a value of the column's kind.\n",
                         .logged = "the cell \"7\\t2\" is not a whole number"},
        BadReferenceCase{.name = "UndecodableByte",
                         .content = with_row(2, "1700000000,72,3,3,1440,1584,72,0,14,4,9,1,1,40,50,2000,3000,40.0,42.0,1.\xff\n"),
                         .details = "Line: 2\nA byte cannot be decoded in the workstation's text encoding: 0xFF\n",
                         .logged = "LogFormatError"},
        BadReferenceCase{.name = "FileGone",
                         .details = "The file does not exist.\n",
                         .logged = "FileNotFoundError"},
        // Not a log at all: refused at its first bytes, not read whole.
        BadReferenceCase{.name = "LargeBinaryFile",
                         .details = "Line: 1\nA byte cannot be decoded in the workstation's text encoding: 0x89\n",
                         .logged = "LogFormatError",
                         .make = [](const fs::path& file) { test::write_file(file, binary_bytes(8 << 20)); }},
        BadReferenceCase{.name = "NoLineBreak",
                         .content = "A reference is a log of an earlier session.",
                         .details = "The reference log holds no samples: it has no row after the header.\n",
                         .logged = "NoSamplesError"},
        BadReferenceCase{.name = "EmptyFile",
                         .content = "",
                         .details = "The reference log holds no samples: it has no row after the header.\n",
                         .logged = "NoSamplesError"},
        BadReferenceCase{.name = "NoSamplesInChinese",
                         .content = "",
                         .details = "参考日志中没有任何样本：表头之后没有数据行。\n",
                         .logged = "NoSamplesError",
                         .lang = "zh_CN"},
        BadReferenceCase{.name = "NulBytesWithoutALineBreak",
                         .details = "Line: 1\nA line is longer than any row of a performance log: this is not a "
                                    "performance log.\n",
                         .logged = "LogLineTooLongError",
                         .make = [](const fs::path& file) { test::write_file(file, std::string(20 << 20, '\0')); }},
        // Opening it would wait for a writer for ever.
        BadReferenceCase{.name = "Fifo",
                         .details = "The reference log is not a regular file.\n",
                         .logged = "NotRegularFileError",
                         .make = make_fifo,
                         .opened = false},
        BadReferenceCase{.name = "InChinese",
                         .content = with_row(4, "1700000002,7x2,3,3,1440,1584,72,0,14,4,9,1,1,40,50,2000,3000,40.0,42.0,1.2.0\n"),
                         .details = "行：4\n列：2 (fps)\n单元格：\"7x2\"\n该单元格的值不符合该列的类型。\n",
                         .logged = "LogFormatError",
                         .lang = "zh_CN"}),
    test::row_name);

using namespace std::chrono_literals;

// A read that gives no sign of life, as a file on a share that stopped
// answering: the worker stands in it until the test ends.
class HeldRead {
public:
    // Releases every read this object handed out, so its worker can return once the test ends.
    ~HeldRead() { *released_ = true; }
    ReferenceReader::Read read() const
    {
        // The lambda keeps its own shared pointer to the flag, so it can still read it after this
        // object is destroyed.
        return [released = released_](const fs::path&, const ReadProgress&) {
            // Polls every 10 ms and never calls the progress callback, so the reader sees no sign
            // of life until the flag is set.
            while (!*released)
                std::this_thread::sleep_for(10ms);
            return test::steady_samples(10);
        };
    }

private:
    // Shared with every lambda from read(), and starts false, so those reads hang until this
    // object is destroyed.
    std::shared_ptr<std::atomic<bool>> released_ = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(SessionTabTest, ReadThatHangsIsAbandonedAndTheButtonWorksAgain)
{
    const fs::path good = write_reference(export_folder() / "good.csv", test::log_text(test::steady_samples(100)));
    const fs::path other = write_reference(export_folder() / "other.csv", test::log_text(test::steady_samples(30)));
    const fs::path share = export_folder() / "on-a-share.csv";
    const auto window = open_window(false);
    SessionTab& tab = *window->session_tab;
    open_reference(*window, good);
    ASSERT_TRUE(tab.reference());
    const auto before = summary_snapshot(*window);

    const HeldRead held;
    // The reader's normal read, kept to put back once the hanging read has been abandoned.
    const ReferenceReader::Read stream = tab.reference_reader->read;
    tab.reference_reader->read = held.read();
    // With a 1.5 s limit, the test waits well under the time a hanging read could take; the notice
    // shows the limit as 2 seconds.
    tab.reference_reader->timing.stall_limit = 1500ms;
    open_reference(*window, share);

    EXPECT_EQ(notices.notices(),
              (std::vector<test::Notice>{{"Reference log", "The reference log cannot be read.\nFile: " + share.string() +
                                                               "\nThe reference log did not answer within 2 seconds; "
                                                               "the reading was abandoned.\n"}}));
    EXPECT_EQ(tab.reference()->file, good);
    EXPECT_EQ(summary_snapshot(*window), before);
    EXPECT_TRUE(tab.open_reference_button->isEnabled());
    // No busy cursor is left behind after an abandoned read.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The button works again, though the first worker still stands.
    tab.reference_reader->read = stream;
    open_reference(*window, other);
    EXPECT_EQ(tab.reference()->file, other);
    EXPECT_EQ(cell(*window, SummaryRow::samples, SessionTab::reference_column), "30");
}

// A tab closed while its read hangs: the worker, once it comes back, finds
// nothing of the tab to touch.
TEST_F(SessionTabTest, TabClosedWhileItsReadHangs)
{
    // Declared outside the window's scope, so the hanging read is released only after the window
    // and its tab are gone.
    const HeldRead held;
    {
        const auto window = open_window(false);
        window->session_tab->reference_reader->read = held.read();
        // Any name does, since the read is replaced and never opens a file.
        window->session_tab->choose_reference_file = [](QWidget*, const QString&) { return QString("held.csv"); };
        QTest::mouseClick(window->session_tab->open_reference_button, Qt::LeftButton);
        // The read is still running when the window goes out of scope at the closing brace.
        ASSERT_TRUE(window->session_tab->reading_reference());
    }
    // Closing the window during a read still puts the cursor back.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(SessionTabTest, LongReadShowsItsProgressAndCanBeCancelled)
{
    const fs::path good = write_reference(export_folder() / "good.csv", test::log_text(test::steady_samples(100)));
    const auto window = open_window(false);
    SessionTab& tab = *window->session_tab;
    open_reference(*window, good);
    const auto before = summary_snapshot(*window);

    // Half the file at once, then nothing more, with signs of life.
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    // Reports 500 of 1000 every 10 ms until the callback returns false, which it does once the
    // read is cancelled; then it records that it ended and throws ReadCancelled.
    tab.reference_reader->read = [ended](const fs::path&, const ReadProgress& progress) {
        while (progress(500, 1000))
            std::this_thread::sleep_for(10ms);
        *ended = true;
        throw ReadCancelled("cancelled");
        return std::vector<ZarvoData>{};
    };
    // The dialog is to appear only for a read still running after 300 ms.
    tab.reference_reader->timing.progress_after = 300ms;
    tab.choose_reference_file = [](QWidget*, const QString&) { return QString("long.csv"); };
    QTest::mouseClick(tab.open_reference_button, Qt::LeftButton);
    // The button stays disabled while a read runs, so a second read cannot be started.
    EXPECT_FALSE(tab.open_reference_button->isEnabled());
    // 100 ms is still under the 300 ms limit, so no dialog may exist yet.
    QTest::qWait(100);
    EXPECT_EQ(tab.reference_reader->progress_dialog(), nullptr);  // not for a short read
    // 500 of 1000 is shown as 50 once the dialog appears.
    ASSERT_TRUE(wait_until([&] {
        const QProgressDialog* dialog = tab.reference_reader->progress_dialog();
        return dialog && dialog->isVisible() && dialog->value() == 50;
    }));
    QProgressDialog* dialog = tab.reference_reader->progress_dialog();
    EXPECT_EQ(dialog->labelText(), "Reading the reference log\u2026");
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");

    // Cancelling takes effect at once on the tab, before the worker notices.
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(tab.reading_reference());
    EXPECT_TRUE(tab.open_reference_button->isEnabled());
    EXPECT_EQ(tab.reference_reader->progress_dialog(), nullptr);
    // The worker returns only after the callback has answered false.
    EXPECT_TRUE(wait_until([&] { return ended->load(); }));
    // Lets anything the worker sent reach the tab; a cancelled read must give no notice and leave
    // the reference and the table unchanged.
    QApplication::processEvents();
    EXPECT_TRUE(notices.notices().empty());
    EXPECT_EQ(tab.reference()->file, good);
    EXPECT_EQ(summary_snapshot(*window), before);
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    // getline drops a trailing empty part, so a text ending in the separator gives no empty last
    // entry, and an empty text gives no parts.
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// The clipboard holds what the table shows, a changes for the worse marked
// in a fifth cell, ready to paste into a bug report.
TEST_F(SessionTabTest, CopySummaryPutsTheComparisonOnTheClipboard)
{
    const fs::path reference = write_reference(export_folder() / "ref.csv", test::log_text(test::steady_samples(100)));
    const auto window = open_window(false);
    show_app(*window, "alpha", dropping_session());
    reread(*window);

    QTest::mouseClick(window->session_tab->copy_button, Qt::LeftButton);
    std::vector<std::string> lines = split(QGuiApplication::clipboard()->text().toStdString(), '\n');
    // A heading line and one line per summary row.
    ASSERT_EQ(lines.size(), 1 + summary_row_count);
    // Without a reference, only the caption and session columns are copied.
    EXPECT_EQ(lines[0], "Summary\tThis session");
    EXPECT_EQ(lines[1], "Samples\t300");

    open_reference(*window, reference);
    QTest::mouseClick(window->session_tab->copy_button, Qt::LeftButton);
    lines = split(QGuiApplication::clipboard()->text().toStdString(), '\n');
    ASSERT_EQ(lines.size(), 1 + summary_row_count);
    EXPECT_EQ(lines[0], "Summary\tThis session\tReference\tChange");
    EXPECT_EQ(lines[1], "Samples\t300\t100\t+200 (+200.0%)");
    // The third row, FPS average; the "worse" mark goes in a cell of its own rather than in the
    // change text.
    EXPECT_EQ(lines[3], "FPS average\t70.8\t72.0\t-1.2 (-1.7%)\tworse");

    const QTableWidget* table = window->session_tab->summary_table;
    for (std::size_t i = 0; i < summary_row_count; ++i) {
        const auto row = static_cast<int>(i);
        const std::vector<std::string> cells = split(lines[i + 1], '\t');
        SCOPED_TRACE(lines[i + 1]);
        ASSERT_GE(cells.size(), 4u);
        std::string change = table->item(row, SessionTab::change_column)->text().toStdString();
        // The table marks a change for the worse with two spaces and "worse", seven characters,
        // removed here to get the text the clipboard's fourth cell must hold.
        const bool worse = change.ends_with("  worse");
        if (worse)
            change.resize(change.size() - 7);
        EXPECT_EQ(cells[0], table->item(row, SessionTab::caption_column)->text().toStdString());
        EXPECT_EQ(cells[1], table->item(row, SessionTab::session_column)->text().toStdString());
        EXPECT_EQ(cells[2], table->item(row, SessionTab::reference_column)->text().toStdString());
        EXPECT_EQ(cells[3], change);
        // A fifth cell appears exactly when the table's change text ends in "  worse".
        EXPECT_EQ(cells.size(), worse ? 5u : 4u);
    }
}

TEST_F(SessionTabTest, EveryCaptionHasItsChineseText)
{
    // Installed before the window opens, so every caption and heading is made in Chinese.
    install_translator("zh_CN");
    const auto window = open_window(false);
    const QTableWidget* table = window->session_tab->summary_table;
    std::set<QString> captions;
    for (SummaryRow row : summary_rows) {
        const QString shown = table->item(static_cast<int>(row), SessionTab::caption_column)->text();
        // Differs from the English caption, so no caption was left untranslated.
        EXPECT_NE(shown.toStdString(), summary_row_info(row).caption);
        captions.insert(shown);
    }
    // All captions are distinct, so no two rows share a translation.
    EXPECT_EQ(captions.size(), summary_row_count);
    const char* const headings[] = {"Summary", "This session", "Reference", "Change", "Selection"};
    // Five summary columns, the last the Selection column; each heading must differ from its
    // English text.
    ASSERT_EQ(table->columnCount(), static_cast<int>(std::size(headings)));
    for (int column = 0; column < table->columnCount(); ++column)
        EXPECT_NE(table->horizontalHeaderItem(column)->text().toStdString(), headings[column]);
    // The incident list's five headings must also be translated.
    const char* const incident_headings[] = {"Kind", "Start (s)", "Length (samples)", "Worst value", "Cause"};
    const QAbstractItemModel* incidents = window->session_tab->incident_view->model();
    ASSERT_EQ(incidents->columnCount(), 5);
    for (int column = 0; column < incidents->columnCount(); ++column)
        EXPECT_NE(incidents->headerData(column, Qt::Horizontal).toString().toStdString(), incident_headings[column]);
    EXPECT_EQ(window->session_tab->copy_button->text(), "复制摘要");
}

// The simulated headset's live logs reach the tab through the workers within
// a few seconds, with no adb command of their own and no file written (with
// the app's markers not read).
TEST_F(SessionTabTest, LiveHeadsetGivesASummaryAndIncidents)
{
    // Without the headset's performance folder, there is no log file to pull.
    fs::remove_all(headset.performance_dir());
    headset.set_state(test::recorded_live_headset());

    // The window is opened live, so its workers talk to the headset.
    const auto window = open_window(true, false);
    // Waits until the live samples have given a summary and at least one incident, with a longer
    // limit than the other waits.
    ASSERT_TRUE(wait_until(
        [&] {
            const auto& review = window->session_tab->review();
            return review && review->sample_count > 0 && !review->incidents.empty();
        },
        8000));
    const auto review = window->session_tab->review();
    // The review belongs to the app the window shows.
    EXPECT_EQ(review->app, window->shown_app.get());
    EXPECT_EQ(window->session_tab->session_label->text().toStdString(), "This session: " + *review->app);
    EXPECT_EQ(cell(*window, SummaryRow::samples, SessionTab::session_column), std::to_string(review->sample_count));
    EXPECT_EQ(incident_rows(*window).size(), review->incidents.size());

    // Every adb call must be one of those in the expanded ready_pull and ready_running sequences;
    // the tab makes no adb call of its own.
    const auto known = test::expand(test::join({test::ready_pull, test::ready_running}), headset.adb(),
                                    headset.apk_path().string(), (home.path() / ".tempcsv").string());
    const std::set<test::Args> allowed(known.begin(), known.end());
    for (const auto& call : headset.calls())
        EXPECT_TRUE(allowed.contains(call)) << testing::PrintToString(call);
    std::vector<std::string> user_files;
    // The walk lists folders as well as files, so a created folder would also fail the check.
    for (const auto& entry : fs::recursive_directory_iterator(home.path() / "ZarvoPerformanceData"))
        user_files.push_back(entry.path().filename().string());
    // The tool's own log is the only file in the user data directory: no log was written for the
    // session.
    EXPECT_EQ(user_files, std::vector<std::string>{"zarvo_performance_tools.log"});
}

}  // namespace
}  // namespace zarvo
