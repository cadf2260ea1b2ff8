// The History tab and "Add to history" in the real window, on an X display
// of its own (support/with_xvfb.sh): the sessions of an app, the trend with
// its regression, a double-click to the Session tab's reference, a history
// that cannot be reached, and the Session tab's session added with its log.
// The tab is saved as history_tab.png in the build directory.

#include "Data/csv_reader.h"
#include "Data/history_url.h"
#include "History/history_store.h"
#include "support/session_logs.h"
#include "support/window_fixture.h"
#include "support/window_picture.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

namespace zarvo {
namespace {

namespace fs = std::filesystem;

class HistoryTabTest : public test::WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        history_file = home.path() / "team.sqlite";
        test::set_env("ZARVO_HISTORY", "sqlite://" + history_file.string());
    }
    void TearDown() override { test::set_env("ZARVO_HISTORY", std::nullopt); }

    // Six builds of com.zarvo.game on one model, the last one slow, and two on another.
    void fill_history()
    {
        HistoryStore store(parse_history_url("sqlite://" + history_file.string()));
        const std::vector<double> lows = {71, 71.2, 70.8, 71, 71.1, 60};
        for (std::size_t b = 0; b < lows.size(); ++b) {
            HistoryEntry entry;
            entry.app = "com.zarvo.game";
            entry.build = "1.4." + std::to_string(b);
            entry.device = "Zarvo Neo 3";
            entry.start = 1'700'000'000 + 86'400.0 * static_cast<double>(b);
            entry.samples = 600;
            entry.summary = {{"fps_1pct_low", lows[b]}, {"frame_time_p99", 14 + static_cast<double>(b)}};
            if (b == 2) {
                log_of_build_2 = home.path() / "2026-com.zarvo.game-performance.csv";
                test::write_file(log_of_build_2, test::log_text(test::steady_samples(50)));
                entry.log_path = log_of_build_2.string();
            }
            store.add(entry);
        }
        for (int b = 0; b < 2; ++b) {
            HistoryEntry entry;
            entry.app = "com.zarvo.game";
            entry.build = "1.4." + std::to_string(b);
            entry.device = "Zarvo One";
            entry.start = 1'700'000'500 + 86'400.0 * b;
            entry.summary = {{"fps_1pct_low", 55}};
            store.add(entry);
        }
        HistoryEntry other;
        other.app = "x'); DROP TABLE sessions; --";
        store.add(other);
    }

    bool loaded(const HistoryTab& tab) { return wait_until([&] { return !tab.loading(); }, 10000); }

    fs::path history_file;
    fs::path log_of_build_2;
};

TEST_F(HistoryTabTest, ShowsTheAppsSessionsAndMarksTheRegression)
{
    fill_history();
    const auto window = open_window(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->root));
    HistoryTab& tab = *window->history_tab;
    window->tab_parent->setCurrentWidget(tab.page);
    ASSERT_TRUE(loaded(tab));
    ASSERT_TRUE(tab.listing().error.empty()) << tab.listing().error;

    // The apps in byte order, the first one shown on every model.
    ASSERT_EQ(tab.app_box->count(), 2);
    EXPECT_EQ(tab.app_box->itemText(0).toStdString(), "com.zarvo.game");
    EXPECT_EQ(tab.app_box->itemText(1).toStdString(), "x'); DROP TABLE sessions; --");
    EXPECT_EQ(tab.device_box->count(), 3);  // all models, then each
    EXPECT_EQ(tab.table->rowCount(), 8);

    // One model: its six builds, the last flagged against the five before it.
    tab.device_box->setCurrentIndex(tab.device_box->findData("Zarvo Neo 3"));
    ASSERT_TRUE(loaded(tab));
    ASSERT_EQ(tab.table->rowCount(), 6);
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(tab.table->item(row, 6)->text().isEmpty(), row != 5) << row;
    EXPECT_EQ(tab.table->item(5, 1)->text().toStdString(), "1.4.5");
    EXPECT_EQ(tab.table->item(5, 5)->text().toStdString(), "60.0");
    EXPECT_EQ(tab.chart->graph(0)->dataCount(), 6);
    ASSERT_EQ(tab.chart->graph(1)->dataCount(), 1);
    EXPECT_EQ(tab.chart->graph(1)->data()->at(0)->value, 60);
    EXPECT_NE(tab.status_label->text().toStdString().find("Sessions: 6, regressions: 1"), std::string::npos)
        << tab.status_label->text().toStdString();
    QTest::qWait(200);
    test::save_window_picture(*window->root, fs::path(ZARVO_BUILD_DIR) / "history_tab.png");

    // Another figure: the frame time, which only grew a millisecond a build.
    tab.key_box->setCurrentIndex(tab.key_box->findData("frame_time_p99"));
    ASSERT_TRUE(loaded(tab));
    EXPECT_EQ(tab.chart->graph(1)->dataCount(), 0);

    // A double-click opens the session's log as the Session tab's reference.
    tab.open_row(2);
    EXPECT_EQ(window->tab_parent->currentWidget(), window->session_tab->page);
    ASSERT_TRUE(wait_until([&] { return window->session_tab->reference().has_value(); }));
    EXPECT_EQ(window->session_tab->reference()->file, log_of_build_2);
    // A session whose log is gone says so and stays.
    window->tab_parent->setCurrentWidget(tab.page);
    ASSERT_TRUE(loaded(tab));
    tab.open_row(0);
    EXPECT_EQ(window->tab_parent->currentWidget(), tab.page);
    EXPECT_NE(tab.status_label->text().toStdString().find("not there any more"), std::string::npos);
}

// A server that does not answer: the tab says why, and the window goes on.
TEST_F(HistoryTabTest, HistoryThatCannotBeReachedIsSaid)
{
    test::set_env("ZARVO_HISTORY", "postgresql://zarvo@/perf?host=" + (home.path() / "no-server").string());
    const auto window = open_window(false);
    HistoryTab& tab = *window->history_tab;
    window->tab_parent->setCurrentWidget(tab.page);
    ASSERT_TRUE(loaded(tab));
    EXPECT_NE(tab.status_label->text().toStdString().find("The history cannot be read: cannot open the history"),
              std::string::npos)
        << tab.status_label->text().toStdString();
    EXPECT_EQ(tab.table->rowCount(), 0);
    EXPECT_FALSE(home.error_log_text().empty());
}

TEST_F(HistoryTabTest, AddToHistoryKeepsTheSessionAndACopyOfItsLog)
{
    headset.set_state(test::ready_headset());
    fs::remove_all(headset.performance_dir());
    fs::create_directories(headset.performance_dir());
    auto samples = test::steady_samples(120);
    samples[30].fps = 40;
    test::write_file(headset.performance_dir() / test::FakeHeadset::log_name, test::log_text(samples));
    const auto window = open_window(false);
    window->device_poller.poll_device();
    reread(*window);
    SessionTab& tab = *window->session_tab;
    ASSERT_TRUE(tab.review() && tab.review()->app);

    QTest::mouseClick(tab.add_history_button, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return tab.history_label->text().startsWith("Added to the history"); }, 10000))
        << tab.history_label->text().toStdString();
    EXPECT_EQ(tab.history_label->text().toStdString(), "Added to the history as session 1");

    HistoryStore store(parse_history_url("sqlite://" + history_file.string()));
    const auto added = store.show(1);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->app, "com.zarvo.demo");
    EXPECT_EQ(added->device, "Zarvo Neo 3");
    EXPECT_EQ(added->serial, "ZV3A1B2C3D4E");
    EXPECT_EQ(added->build, samples.back().sdk_version);
    EXPECT_EQ(added->samples, 120);
    EXPECT_EQ(added->summary.at("fps_min"), 40);
    // The log store goes at the next start; the history keeps the samples as
    // a log of its own, which reads back as the same samples.
    const fs::path kept = home.path() / "ZarvoPerformanceData" / "HistoryLogs" / "1700000000-com.zarvo.demo-performance.csv";
    EXPECT_EQ(added->log_path, kept.string());
    EXPECT_EQ(read_log_file(kept), samples);
}

// With "Add every exported session" ticked, each export adds the exported
// logs, each in place of the same session an export added before.
TEST_F(HistoryTabTest, ExportedSessionsAreAddedOnceEach)
{
    headset.set_state(test::ready_headset());
    fs::remove_all(headset.performance_dir());
    fs::create_directories(headset.performance_dir());
    test::write_file(headset.performance_dir() / "1700000000-com.zarvo.one-performance.csv",
                     test::log_text(test::steady_samples(30)));
    test::write_file(headset.performance_dir() / "1700005000-com.zarvo.two-performance.csv",
                     test::log_text(test::steady_samples(40)));
    const auto window = open_window(false);
    window->device_poller.poll_device();
    HistoryTab& tab = *window->history_tab;
    const auto sessions = [&] {
        return HistoryStore(parse_history_url("sqlite://" + history_file.string())).list({});
    };

    // Not ticked (the default): an export adds nothing.
    EXPECT_FALSE(tab.add_exported_box->isChecked());
    window->export_csv_files();
    QTest::qWait(300);
    EXPECT_FALSE(fs::exists(history_file));

    tab.add_exported_box->setChecked(true);
    for (int export_run = 0; export_run < 2; ++export_run) {
        window->export_csv_files();
        // Added, and the tab shows the history again.
        ASSERT_TRUE(tab.status_label->text().startsWith("Adding the exported sessions"));
        ASSERT_TRUE(wait_until(
            [&] { return !tab.loading() && !tab.status_label->text().startsWith("Adding the exported sessions"); },
            10000));
        ASSERT_TRUE(loaded(tab));
    }
    const auto added = sessions();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].app, "com.zarvo.one");
    EXPECT_EQ(added[0].samples, 30);
    EXPECT_EQ(added[0].device, "Zarvo Neo 3");
    EXPECT_EQ(added[1].app, "com.zarvo.two");
    EXPECT_EQ(fs::path(added[1].log_path),
              home.path() / "ZarvoPerformanceData" / "ExportCSV" / "Performance" / "1700005000-com.zarvo.two-performance.csv");
}

// Every caption of the tab, its table and the Session tab's button in Chinese.
TEST_F(HistoryTabTest, EveryCaptionHasItsChineseText)
{
    install_translator("zh_CN");
    fill_history();
    const auto window = open_window(false);
    HistoryTab& tab = *window->history_tab;
    window->tab_parent->setCurrentWidget(tab.page);
    ASSERT_TRUE(loaded(tab));
    EXPECT_EQ(tab.refresh_button->text().toStdString(), "刷新");
    EXPECT_EQ(tab.device_box->itemText(0).toStdString(), "所有型号");
    EXPECT_EQ(tab.key_box->currentText().toStdString(), "FPS 1% 低值");
    const std::vector<std::string> headings = {"会话", "版本", "头显", "开始时间", "样本数", "FPS 1% 低值", "退化"};
    ASSERT_EQ(tab.table->columnCount(), static_cast<int>(headings.size()));
    for (int column = 0; column < tab.table->columnCount(); ++column)
        EXPECT_EQ(tab.table->horizontalHeaderItem(column)->text().toStdString(), headings[column]) << column;
    EXPECT_NE(tab.status_label->text().toStdString().find("会话： 8, 退化："), std::string::npos)
        << tab.status_label->text().toStdString();
    EXPECT_EQ(window->session_tab->add_history_button->text().toStdString(), "添加到历史记录");
    install_translator("en_US");
}

}  // namespace
}  // namespace zarvo
