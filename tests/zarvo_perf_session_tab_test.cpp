// One log, two readers: the figures of zarvo-perf summary are the ones the
// Session tab shows for the same log.

#include "Cli/cli_app.h"
#include "Data/summary_keys.h"
#include "Session/session_tab.h"
#include "support/polling.h"
#include "support/session_logs.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QTableWidget>
#include <QWidget>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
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

}  // namespace
}  // namespace zarvo
