// Markers in the real window: the app's, read from the stand-in's marker log
// by the device poller, and the user's from the Mark button and the M key;
// kept in the user data directory and shown on the Session tab as a column
// per stretch, compared by name with a reference.

#include "Common/adb_commands.h"
#include "Data/marker_file.h"
#include "support/adb_calls.h"
#include "support/session_logs.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <chrono>

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using test::WindowFixture;

constexpr const char* log_name = "1700000000-com.zarvo.skyrace-performance.csv";

class MarkersWindowTest : public WindowFixture {
protected:
    void show_app(ZarvoGraphWindow& window, const std::vector<ZarvoData>& samples)
    {
        fs::create_directories(store());
        test::write_file(store() / log_name, test::log_text(samples));
        window.csv_reader.get_csv_names();
        window.names.set(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"com.zarvo.skyrace"}));
        window.set_combo_text("com.zarvo.skyrace");
    }

    fs::path kept_file() const { return home.path() / "ZarvoPerformanceData" / "Markers" / (std::string(log_name) + ".markers.json"); }

    std::vector<Marker> kept() const
    {
        std::vector<std::string> errors;
        return read_markers_file(kept_file(), errors);
    }

    static std::string heading(const ZarvoGraphWindow& window, int column)
    {
        return window.session_tab->summary_table->horizontalHeaderItem(column)->text().toStdString();
    }
};

TEST(MarkerCommand, IsTheLogcatDumpOfTheMarkerTag)
{
    EXPECT_EQ(adb_commands::read_markers("adb"),
              (std::vector<std::string>{"adb", "logcat", "-d", "-v", "epoch", "-s", "ZarvoMarker:I"}));
}

// Mark and M put moments at the newest sample, named in turn, kept in the
// user data directory; the Session tab's timeline gets them.
TEST_F(MarkersWindowTest, MarkButtonAndKeyPutMomentsAtTheNewestSample)
{
    const auto window = open_window(false);
    EXPECT_TRUE(window->read_markers_box->isChecked());
    show_app(*window, test::steady_samples(30));
    reread(*window);

    QTest::mouseClick(window->mark_button, Qt::LeftButton);
    window->tab_parent->setCurrentIndex(1);
    window->zarvo_app_graph->setFocus();
    QTest::keyClick(window->zarvo_app_graph, Qt::Key_M);
    const std::vector<Marker> expected{{"Mark 1", MarkerKind::moment, 1'700'000'029},
                                       {"Mark 2", MarkerKind::moment, 1'700'000'029}};
    EXPECT_EQ(kept(), expected);
    EXPECT_EQ(*window->markers.snapshot().markers, expected);

    reread(*window);
    QApplication::processEvents();
    const auto review = window->session_tab->review();
    ASSERT_TRUE(review);
    ASSERT_EQ(review->placed.moments.size(), 2u);
    EXPECT_EQ(review->placed.moments[0].first, 29u);

    // "Rename mark…" on the Session tab, the second mark chosen.
    ASSERT_TRUE(window->session_tab->rename_mark_button->isEnabled());
    QStringList offered;
    window->session_tab->choose_mark_name = [&](QWidget*, const QStringList& names) {
        offered = names;
        return std::optional<std::pair<int, QString>>({1, "boss \"door\""});
    };
    QTest::mouseClick(window->session_tab->rename_mark_button, Qt::LeftButton);
    EXPECT_EQ(offered, (QStringList{"Mark 1", "Mark 2"}));
    EXPECT_EQ(kept()[1].name, "boss \"door\"");
    reread(*window);
    QApplication::processEvents();
    EXPECT_EQ(window->session_tab->review()->placed.moments[1].name, "boss \"door\"");
    EXPECT_EQ(window->markers.mark()->name, "Mark 2");
}

// A markers file kept from before is the log's from the first re-read on;
// each stretch is a column with the summary of its samples.
TEST_F(MarkersWindowTest, StretchesGetAColumnEachComparedByNameWithAReference)
{
    auto samples = test::steady_samples(60);
    for (int i = 20; i < 40; ++i)
        samples[static_cast<std::size_t>(i)].fps = 60;
    fs::create_directories(kept_file().parent_path());
    const double t0 = 1'700'000'000;
    write_markers_file(kept_file(), std::vector<Marker>{{"menu", MarkerKind::start, t0},
                                                        {"menu", MarkerKind::stop, t0 + 19},
                                                        {"boss <b>fight</b>", MarkerKind::start, t0 + 20},
                                                        {"boss <b>fight</b>", MarkerKind::stop, t0 + 39}});
    const auto window = open_window(false);
    show_app(*window, samples);
    reread(*window);
    QApplication::processEvents();
    const QTableWidget* table = window->session_tab->summary_table;
    ASSERT_EQ(table->columnCount(), 7);
    EXPECT_EQ(heading(*window, 5), "menu");
    EXPECT_EQ(heading(*window, 6), "boss <b>fight</b>");
    const auto row = static_cast<int>(SummaryRow::fps_average);
    EXPECT_EQ(table->item(row, 5)->text(), "72.0");
    EXPECT_EQ(table->item(row, 6)->text(), "60.0");
    EXPECT_EQ(table->item(static_cast<int>(SummaryRow::samples), 6)->text(), "20");

    // The reference has the boss fight too, with its markers beside it.
    const fs::path reference = home.path() / "ref" / "1690000000-com.zarvo.skyrace-performance.csv";
    fs::create_directories(reference.parent_path());
    test::write_file(reference, test::log_text(test::steady_samples(50)));
    write_markers_file(markers_file_beside(reference),
                       std::vector<Marker>{{"boss <b>fight</b>", MarkerKind::start, t0 + 10},
                                           {"boss <b>fight</b>", MarkerKind::stop, t0 + 29}});
    window->session_tab->choose_reference_file = [&](QWidget*, const QString&) {
        return QString::fromStdString(reference.string());
    };
    QTest::mouseClick(window->session_tab->open_reference_button, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !window->session_tab->reading_reference(); }));
    QApplication::processEvents();
    EXPECT_EQ(heading(*window, 5), "menu");
    EXPECT_EQ(heading(*window, 6), "boss <b>fight</b>\nvs reference");
    EXPECT_EQ(table->item(row, 5)->text(), "72.0");
    EXPECT_EQ(table->item(row, 6)->text(), "60.0  -12.0 (-16.7%)  worse");
    const std::string copied = window->session_tab->summary_clipboard_text();
    EXPECT_NE(copied.find("boss <b>fight</b>\n"), std::string::npos) << copied;
}

// The live headset's app marks its scenes; the poller reads them at most once
// a second, and the logcat vector is the only one added to the poller's own.
TEST_F(MarkersWindowTest, LiveHeadsetsScenesArriveAsStretches)
{
    fs::remove_all(headset.performance_dir());
    headset.set_state(test::recorded_live_headset());
    const auto started = std::chrono::steady_clock::now();
    const auto window = open_window(true);
    ASSERT_TRUE(wait_until(
        [&] {
            const auto& review = window->session_tab->review();
            return review && !review->stretches.empty();
        },
        10000));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto review = window->session_tab->review();
    EXPECT_EQ(review->stretches.size(), review->placed.stretches.size());

    const auto known = test::expand(test::join({test::ready_pull, test::ready_running, {test::read_markers}}),
                                    headset.adb(), headset.apk_path().string(), (home.path() / ".tempcsv").string());
    const std::set<test::Args> allowed(known.begin(), known.end());
    const auto calls = headset.calls();
    for (const auto& call : calls)
        EXPECT_TRUE(allowed.contains(call)) << testing::PrintToString(call);
    const auto logcat = static_cast<double>(std::count(calls.begin(), calls.end(), known.back()));
    EXPECT_GE(logcat, 1);
    EXPECT_LE(logcat, seconds + 1);
    std::size_t kept_files = 0;
    for (const auto& entry : fs::directory_iterator(home.path() / "ZarvoPerformanceData" / "Markers"))
        kept_files += entry.path().string().ends_with(".markers.json");
    EXPECT_EQ(kept_files, 1u);
}

// Switched off, the poller reads no marker log at all.
TEST_F(MarkersWindowTest, SwitchedOffReadsNothing)
{
    fs::remove_all(headset.performance_dir());
    headset.set_state(test::recorded_live_headset());
    const auto window = open_window(true);
    window->read_markers_box->setChecked(false);
    headset.clear_calls();
    ASSERT_TRUE(wait_until([&] { return headset.calls().size() > 30; }, 10000));
    const auto calls = headset.calls();
    // One read may have been on its way when the box was cleared.
    EXPECT_LE(std::count(calls.begin(), calls.end(), test::expand({test::read_markers}, headset.adb(), "", "")[0]), 1);
}

// What adb gives that is no marker is logged, never taken: a dump that is
// not text once however often it comes, a line of another form once.
TEST_F(MarkersWindowTest, GarbageFromTheMarkerLogIsLoggedNotTaken)
{
    auto state = test::ready_headset();
    state.invalid_utf8_for = "logcat";
    state.marker_log = "  1700000003.000  1  1 I ZarvoMarker: start x\n";
    headset.set_state(state);
    const auto window = open_window(false);
    window->device_poller.poll_device();
    ASSERT_TRUE(window->adb.isconnected);
    show_app(*window, test::steady_samples(30));
    reread(*window);
    const auto before = home.error_log_messages().size();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(window->markers.read_headset(window->adb, 1000 + 1.5 * i));
    EXPECT_EQ(home.error_log_messages().size(), before + 1);
    EXPECT_TRUE(window->markers.snapshot().markers->empty());
    // Within a second of the last read nothing runs.
    EXPECT_FALSE(window->markers.read_headset(window->adb, 1003.2));

    state.invalid_utf8_for.clear();
    state.marker_log = "\x01garbage ZarvoMarker\n  1700000004.000  1  1 I ZarvoMarker: start boss\n";
    headset.set_state(state);
    EXPECT_TRUE(window->markers.read_headset(window->adb, 1010));
    EXPECT_TRUE(window->markers.read_headset(window->adb, 1012));
    EXPECT_EQ(*window->markers.snapshot().markers,
              (std::vector<Marker>{{"boss", MarkerKind::start, 1'700'000'004}}));
    EXPECT_EQ(home.error_log_messages().size(), before + 2);
}

// An export takes each log's kept markers along, beside the log.
TEST_F(MarkersWindowTest, ExportedLogsTakeTheirMarkersAlong)
{
    fs::create_directories(kept_file().parent_path());
    const std::vector<Marker> markers{{"Mark 1", MarkerKind::moment, 1'700'000'003}};
    write_markers_file(kept_file(), markers);
    const fs::path exported = home.path() / "export" / "Performance";
    fs::create_directories(exported);
    test::write_file(exported / log_name, test::log_text(test::steady_samples(5)));
    test::write_file(exported / "1700000100-com.zarvo.museum-performance.csv", test::log_text(test::steady_samples(5)));
    EXPECT_EQ(copy_markers_beside_logs(home.path() / "export"), 1u);
    std::vector<std::string> errors;
    EXPECT_EQ(read_markers_file(markers_file_beside(exported / log_name), errors), markers);
    EXPECT_FALSE(fs::exists(markers_file_beside(exported / "1700000100-com.zarvo.museum-performance.csv")));
}

}  // namespace
}  // namespace zarvo
