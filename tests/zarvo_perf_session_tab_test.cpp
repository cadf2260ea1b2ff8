// One log, two readers: the figures of zarvo-perf summary are the ones the
// Session tab shows for the same log.

#include "Cli/cli_app.h"
#include "Data/incident_cause.h"
#include "Data/csv_reader.h"
#include "Data/summary_keys.h"
#include "Report/session_report.h"
#include "Session/session_report_save.h"
#include "Session/session_tab.h"
#include "support/polling.h"
#include "support/session_logs.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <regex>
#include <sstream>

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A session that moves: a dip, a hot stretch and no GPU temperature at all.
std::vector<ZarvoData> varied_session()
{
    auto samples = test::steady_samples(321);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ZarvoData& s = samples[i];
        s.fps = 72 - static_cast<std::int64_t>(i % 7) - (i >= 40 && i < 47 ? 30 : 0);
        s.frameTime = 13 + static_cast<std::int64_t>(i % 5) + (i >= 40 && i < 47 ? 20 : 0);
        s.invalid_frame = i % 50 == 3 ? 2 : 0;
        s.cpu_utilization = 30 + static_cast<std::int64_t>((i * 7) % 41);
        s.gpu_utilization = 45 + static_cast<std::int64_t>((i * 3) % 37);
        s.used_memory = 1800 + static_cast<std::int64_t>(i);
        s.available_memory = 3100 - static_cast<std::int64_t>(i / 2);
        s.cpu_temperature = Temperature::real(38.0 + static_cast<double>(i % 130) / 10.0);
        s.gpu_temperature = Temperature::real(std::nan(""));
    }
    return samples;
}

TEST(ZarvoPerfAndSessionTab, ShowTheSameFiguresForOneLog)
{
    test::TempHome home;
    const fs::path log = home.path() / "1700000000-com.zarvo.demo-performance.csv";
    test::write_file(log, test::log_text(varied_session()));

    std::ostringstream out;
    std::ostringstream err;
    cli::Streams streams{out, err};
    ASSERT_EQ(cli::run_zarvo_perf({"summary", log.string(), "--json"}, streams, cli::offline_commands()), 0)
        << err.str();
    const auto summary = nlohmann::json::parse(out.str()).at("summary");

    // The tab reads the same file as its reference log, as "Open reference log..." does.
    QWidget parent;
    SharedValue<IncidentThresholds> thresholds{IncidentThresholds{}};
    SessionTab tab(&parent, thresholds);
    tab.choose_reference_file = [&](QWidget*, const QString&) { return QString::fromStdString(log.string()); };
    tab.open_reference_log();
    // The read comes back through the event loop.
    ASSERT_TRUE(test::wait_for(
        [&] {
            QApplication::processEvents();
            return tab.reference().has_value();
        },
        10s));

    std::size_t compared = 0;
    for (const SummaryKey& entry : summary_keys) {
        SCOPED_TRACE(entry.key);
        const std::string cell =
            tab.summary_table->item(static_cast<int>(entry.row), SessionTab::reference_column)->text().toStdString();
        const auto& value = summary.at(std::string(entry.key));
        if (value.is_null()) {
            EXPECT_EQ(cell, "\u2014");  // the tab's mark for no value
            continue;
        }
        ASSERT_FALSE(cell.empty());
        EXPECT_EQ(std::stod(cell), value.get<double>()) << cell;
        ++compared;
    }
    EXPECT_EQ(compared, summary_row_count - 3);  // all but the GPU temperatures (maximum, start, end)
}

// Six drops of ten samples, each planted with another cause, and a hot GPU
// stretch, which has no cause of its own.
std::vector<ZarvoData> session_of_every_cause()
{
    auto samples = test::steady_samples(900);
    const auto drop = [&](std::size_t first, auto plant) {
        for (std::size_t i = first; i < first + 10; ++i) {
            samples[i].fps = 50;
            plant(samples[i]);
        }
    };
    drop(100, [](ZarvoData& s) {
        s.gup_level = 1;
        s.gpu_temperature = Temperature::real(51.5);
        s.gpu_utilization = 97;  // throttled and saturated: throttling comes first
    });
    drop(250, [](ZarvoData& s) { s.available_memory = 900; });
    drop(400, [](ZarvoData& s) { s.gpu_utilization = 96; });
    drop(550, [](ZarvoData& s) { s.cpu_renderer_time = 18; });
    drop(700, [](ZarvoData& s) {
        s.system_render_time = 9;
        s.frameTime = 12;  // the app's own frame fits its budget
    });
    drop(850, [](ZarvoData& s) { s.gpu_utilization = 88; });  // borderline: unknown
    for (std::size_t i = 600; i < 620; ++i)
        samples[i].gpu_temperature = Temperature::real(52.0);
    return samples;
}

// The cause and evidence cells of every incident row of a report page.
std::vector<std::pair<std::string, std::string>> report_causes(const std::string& page)
{
    std::vector<std::pair<std::string, std::string>> found;
    const std::regex cells("<td class=\"cause\">([^<]*)</td><td class=\"evidence\">([^<]*)</td>");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), cells); it != std::sregex_iterator(); ++it)
        found.emplace_back((*it)[1], (*it)[2]);
    return found;
}

TEST(ZarvoPerfAndSessionTab, GiveTheSameCausesAsTheReportForOneLog)
{
    test::TempHome home;
    const fs::path log = home.path() / "1700000000-com.zarvo.demo-performance.csv";
    test::write_file(log, test::log_text(session_of_every_cause()));

    std::ostringstream out;
    std::ostringstream err;
    cli::Streams streams{out, err};
    ASSERT_EQ(cli::run_zarvo_perf({"summary", log.string(), "--json"}, streams, cli::offline_commands()), 0)
        << err.str();
    const auto listed = nlohmann::json::parse(out.str()).at("incidents");

    // The tab shows the log as the chart updater hands it over.
    QWidget parent;
    SharedValue<IncidentThresholds> thresholds{IncidentThresholds{}};
    SessionTab tab(&parent, thresholds);
    SessionReviewer reviewer(thresholds, [&](std::shared_ptr<const SessionReview> review) {
        tab.show_review(std::move(review));
    });
    reviewer.follow(read_log_file(log), 1, std::string("com.zarvo.demo"));
    ASSERT_TRUE(tab.review());
    const QAbstractItemModel& model = *tab.incident_view->model();

    const std::string page = render_report(session_report_input(tab.review().get(), nullptr));
    const auto in_report = report_causes(page);

    ASSERT_EQ(static_cast<std::size_t>(model.rowCount()), listed.size());
    ASSERT_EQ(in_report.size(), listed.size());
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(i);
        const int row = static_cast<int>(i);
        const std::string shown = model.index(row, 4).data().toString().toStdString();
        const std::string tip = model.index(row, 0).data(Qt::ToolTipRole).toString().toStdString();
        if (listed[i].at("cause").is_null()) {
            EXPECT_EQ(shown, "");
            EXPECT_EQ(in_report[i], (std::pair<std::string, std::string>{"", ""}));
            keys.push_back("-");
            continue;
        }
        const std::string key = listed[i].at("cause");
        const std::string evidence = listed[i].at("evidence");
        keys.push_back(key);
        const auto cause = std::find_if(incident_causes.begin(), incident_causes.end(),
                                        [&](IncidentCause c) { return cause_key(c) == key; });
        ASSERT_NE(cause, incident_causes.end()) << key;
        EXPECT_EQ(shown, cause_caption(*cause));
        EXPECT_EQ(tip.substr(0, tip.find('\n')), evidence);
        EXPECT_EQ(in_report[i].first, cause_caption(*cause));
        EXPECT_EQ(in_report[i].second, evidence);
    }
    // The throttled GPU's heat is an incident of its own, as is the later hot stretch.
    EXPECT_EQ(keys, (std::vector<std::string>{"thermal_throttling", "-", "memory_pressure", "gpu_bound", "cpu_bound",
                                              "-", "compositor", "unknown"}));
    EXPECT_EQ(tab.cause_counts_label->text().toStdString(),
              "Causes: 1 thermal throttling, 1 memory pressure, 1 GPU-bound, 1 CPU-bound, 1 compositor, 1 unknown");
    EXPECT_THAT(page, testing::HasSubstr("<p class=\"causes\">Causes: 1 thermal throttling, 1 memory pressure, "
                                         "1 GPU-bound, 1 CPU-bound, 1 compositor, 1 unknown</p>"));
}

}  // namespace
}  // namespace zarvo
