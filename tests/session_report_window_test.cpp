// "Save report..." on the Session tab, end to end: the file the dialog gives
// is written, a failure is told in a notice; and the page as a browser shows
// it, offline: no error, three charts drawn, the summary's figures those of
// the tab. The page's picture is saved as report.png in the build directory.

#include "support/recorders.h"
#include "support/session_logs.h"
#include "support/temp_home.h"

#include "Common/child_process.h"
#include "Common/zarvo_helper.h"
#include "Data/incident_cause.h"
#include "Data/session_incidents.h"
#include "Data/screen_captures.h"
#include "Data/session_summary.h"
#include "Data/utf8.h"
#include "Report/session_report.h"
#include "Session/session_tab.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// A program on the search path, or nothing.
std::optional<fs::path> on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder) / name;
        std::error_code code;
        if (!folder.empty() && fs::is_regular_file(candidate, code))
            return candidate;
    }
    return std::nullopt;
}

// The text of an HTML fragment: tags as blanks, blanks collapsed, the few
// character references the page uses read back.
std::string text_of_html(const std::string& html)
{
    std::string text = std::regex_replace(html, std::regex("<[^>]*>"), " ");
    for (const auto& [reference, character] : {std::pair<std::string, std::string>{"&amp;", "&"},
                                               {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}}) {
        for (std::size_t at = text.find(reference); at != std::string::npos; at = text.find(reference, at))
            text.replace(at, reference.size(), character);
    }
    text = std::regex_replace(text, std::regex("\\s+"), " ");
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The lines of Chromium's log that the page wrote to its console; the
// browser's own pages log there too.
std::string page_console_lines(const std::string& log)
{
    std::stringstream lines(log);
    std::string line, found;
    while (std::getline(lines, line)) {
        if (line.find(":CONSOLE") != std::string::npos && line.find("source: file://") != std::string::npos)
            found += line + '\n';
    }
    return found;
}

class SessionReportWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        test::set_env("TZ", "UTC");
        tzset();
        parent_ = std::make_unique<QWidget>();
        tab_ = std::make_unique<SessionTab>(parent_.get(), thresholds_);
        folder_ = home_.path() / "reports";
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        tab_.reset();
        parent_.reset();
    }

    // Shows `samples` as the tab's session, as the chart updater would.
    void show_session(const std::string& app, std::vector<ZarvoData> samples)
    {
        auto review = std::make_shared<SessionReview>();
        review->app = app;
        review->sample_count = samples.size();
        review->samples = std::make_shared<const std::vector<ZarvoData>>(std::move(samples));
        review->summary = summarize_session(*review->samples);
        review->thresholds = thresholds_.get();
        review->incidents = find_incidents(*review->samples, review->thresholds);
        review->causes = find_causes(*review->samples, review->incidents, review->thresholds);
        tab_->show_review(review);
    }

    // Reads `samples` as the reference log through the tab's own button.
    void open_reference(const std::vector<ZarvoData>& samples)
    {
        const fs::path file = home_.path() / "earlier-session.csv";
        test::write_file(file, test::log_text(samples));
        tab_->choose_reference_file = [file](QWidget*, const QString&) {
            return QString::fromStdString(path_to_utf8(file));
        };
        tab_->open_reference_button->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tab_->reading_reference() && tab_->reference(); }, 10000));
    }

    // Saves through the button to `file`; returns what the dialog was offered.
    QString save_to(const fs::path& file)
    {
        QString offered;
        tab_->choose_report_file = [&](QWidget*, const QString& suggested) {
            offered = suggested;
            return QString::fromStdString(path_to_utf8(file));
        };
        tab_->save_report_button->click();
        return offered;
    }

    // A session with incidents of every kind, and a reference that was better.
    void show_session_with_reference()
    {
        std::vector<ZarvoData> samples = test::steady_samples(600);
        for (std::size_t i = 100; i < 130; ++i) {
            samples[i].fps = 40 + static_cast<std::int64_t>(i % 7);
            samples[i].gpu_utilization = 94 + static_cast<std::int64_t>(i % 5);
        }
        for (std::size_t i = 300; i < 340; ++i) {
            samples[i].frameTime = 20 + static_cast<std::int64_t>(i % 5);
            samples[i].cpu_temperature = Temperature::real(50.5 + static_cast<double>(i % 3));
        }
        samples[450].invalid_frame = 2;
        samples[450].cpu_renderer_time = 17;
        show_session("com.example.game", samples);
        std::vector<ZarvoData> reference = test::steady_samples(500);
        for (std::size_t i = 0; i < reference.size(); ++i)
            reference[i].gpu_temperature = Temperature::real(41.0 + static_cast<double>(i % 4));
        open_reference(reference);
    }

    test::TempHome home_;
    SharedValue<IncidentThresholds> thresholds_;
    std::unique_ptr<QWidget> parent_;
    std::unique_ptr<SessionTab> tab_;
    fs::path folder_;
};

TEST_F(SessionReportWindowTest, SaveReportWritesTheChosenFileFromTheSuggestedName)
{
    show_session("com.example.game", test::steady_samples(120));
    const fs::path file = folder_ / "chosen.html";
    test::NoticeRecorder notices;
    const QString offered = save_to(file);

    EXPECT_EQ(offered.toStdString(),
              path_to_utf8(home_.path() / "ZarvoPerformanceData" / "com.example.game 2023-11-14 22-13-20.html"));
    ASSERT_TRUE(fs::is_regular_file(file));
    const std::string page = test::read_file(file);
    EXPECT_THAT(page, HasSubstr("<td>com.example.game</td>"));
    EXPECT_THAT(page, HasSubstr("Tool version</th><td>" + get_device().tools_version));
    EXPECT_TRUE(notices.notices().empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(SessionReportWindowTest, CancelledDialogWritesNothing)
{
    show_session("com.example.game", test::steady_samples(10));
    tab_->choose_report_file = [](QWidget*, const QString&) { return QString(); };
    test::NoticeRecorder notices;
    EXPECT_FALSE(tab_->save_report());
    EXPECT_TRUE(notices.notices().empty());
}

TEST_F(SessionReportWindowTest, FailedWriteShowsANoticeNamingTheFile)
{
    show_session("com.example.game", test::steady_samples(10));
    const fs::path file = folder_ / "no such folder" / "report.html";
    test::NoticeRecorder notices;
    save_to(file);

    ASSERT_EQ(notices.notices().size(), 1u);
    const test::Notice notice = notices.notices()[0];
    EXPECT_EQ(notice.title, "Report");
    EXPECT_THAT(notice.text, HasSubstr("The report cannot be written."));
    EXPECT_THAT(notice.text, HasSubstr("File: " + path_to_utf8(file)));
    EXPECT_THAT(notice.text, HasSubstr("No such file or directory"));
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

// ---- in a browser ---------------------------------------------------------------

class ReportInBrowserTest : public SessionReportWindowTest {
protected:
    void SetUp() override
    {
        chromium_ = on_path("chromium");
        if (!chromium_)
            GTEST_SKIP() << "chromium is not installed (./dev installs it): the page is not opened in a browser";
        SessionReportWindowTest::SetUp();
    }

    // Runs chromium headless on `page` with `extra` arguments, with no
    // network: in a network namespace of its own where one can be made, and
    // with every host name unresolvable in any case.
    ChildRun browse(const fs::path& page, const std::vector<std::string>& extra)
    {
        const fs::path profile = home_.path() / ("chromium-profile-" + std::to_string(++runs_));
        std::vector<std::string> command;
        if (const auto unshare = on_path("unshare"); unshare && run_child({unshare->string(), "-n", "true"}).exit_status == 0)
            command = {unshare->string(), "-n"};
        for (const std::string& argument :
             {chromium_->string(), std::string("--headless"), std::string("--no-sandbox"), std::string("--disable-gpu"),
              std::string("--disable-quic"), std::string("--no-first-run"),
              std::string("--disable-background-networking"), std::string("--disable-component-update"),
              std::string("--disable-sync"), std::string("--host-resolver-rules=MAP * ~NOTFOUND"),
              std::string("--enable-logging=stderr"), std::string("--v=0"),
              "--user-data-dir=" + profile.string(), std::string("--virtual-time-budget=5000")})
            command.push_back(argument);
        command.insert(command.end(), extra.begin(), extra.end());
        command.push_back("file://" + page.string());
        ChildLimits limits;
        limits.time_limit = std::chrono::seconds(90);
        limits.keep_errors = true;
        return run_child(command, limits);
    }

    std::optional<fs::path> chromium_;
    int runs_ = 0;
};

TEST_F(ReportInBrowserTest, OpensOfflineWithoutErrorsDrawsThreeChartsAndShowsTheTabsFigures)
{
    show_session_with_reference();
    const fs::path file = folder_ / "report.html";
    save_to(file);
    ASSERT_TRUE(fs::is_regular_file(file));

    const ChildRun dumped = browse(file, {"--dump-dom"});
    ASSERT_EQ(dumped.outcome, ChildRun::Outcome::Finished) << dumped.message;
    ASSERT_EQ(dumped.exit_status, 0) << dumped.error_output;
    const std::string& dom = dumped.output;

    // The page's own record of failures stays empty, and the browser logged
    // no console error of the page.
    std::smatch errors;
    ASSERT_TRUE(std::regex_search(dom, errors, std::regex("<pre id=\"page-errors\"([^>]*)>([^<]*)</pre>")));
    EXPECT_EQ(errors[2].str(), "");
    EXPECT_THAT(errors[1].str(), HasSubstr("hidden"));
    EXPECT_EQ(page_console_lines(dumped.error_output), "");
    // Three charts, each drawn into its canvases.
    EXPECT_THAT(dom, HasSubstr("data-charts=\"3\""));
    for (const char* chart : {"chart-fps", "chart-frame-time", "chart-temperature"}) {
        const std::size_t at = dom.find(std::string("id=\"") + chart + "\"");
        ASSERT_NE(at, std::string::npos) << chart;
        const std::size_t end = dom.find("class=\"pane\"", at);
        EXPECT_NE(dom.substr(at, end - at).find("<canvas"), std::string::npos) << chart;
    }

    // Every summary cell the tab shows, the page shows alike.
    const QTableWidget* table = tab_->summary_table;
    const std::vector<std::pair<int, std::string>> columns = {{SessionTab::session_column, "session"},
                                                              {SessionTab::reference_column, "reference"},
                                                              {SessionTab::change_column, "change"}};
    int compared = 0;
    for (SummaryRow row : summary_rows) {
        const int at = static_cast<int>(row);
        std::smatch line;
        const std::regex row_pattern("<tr data-row=\"" + std::to_string(at) + "\">(.*?)</tr>");
        ASSERT_TRUE(std::regex_search(dom, line, row_pattern)) << at;
        const std::string cells = line[1];
        for (const auto& [column, name] : columns) {
            ASSERT_FALSE(table->isColumnHidden(column));
            std::smatch cell;
            ASSERT_TRUE(std::regex_search(cells, cell, std::regex("<td class=\"" + name + "[^\"]*\">(.*?)</td>")))
                << at << ' ' << name;
            EXPECT_EQ(text_of_html(cell[1]), text_of_html(table->item(at, column)->text().toStdString()))
                << summary_row_info(row).caption << ", " << name;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 3 * static_cast<int>(summary_row_count));

    // Every incident's cause and evidence as the tab's list gives them.
    const QAbstractItemModel& incidents = *tab_->incident_view->model();
    const std::regex cause_cells("<td class=\"cause\">([^<]*)</td><td class=\"evidence\">([^<]*)</td>");
    int row = 0;
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), cause_cells); it != std::sregex_iterator(); ++it, ++row) {
        ASSERT_LT(row, incidents.rowCount());
        const std::string tip = incidents.index(row, 0).data(Qt::ToolTipRole).toString().toStdString();
        const std::string shown = incidents.index(row, 4).data().toString().toStdString();
        EXPECT_EQ((*it)[1].str(), shown) << row;
        EXPECT_EQ((*it)[2].str(), shown.empty() ? "" : tip.substr(0, tip.find('\n'))) << row;
    }
    EXPECT_EQ(row, incidents.rowCount());
    EXPECT_THAT(dom, HasSubstr("<p class=\"causes\">Causes: 1 GPU-bound, 1 CPU-bound</p>"));

    // The picture, to look at.
    const fs::path picture = fs::path(ZARVO_BUILD_DIR) / "report.png";
    fs::remove(picture);
    const ChildRun shot = browse(file, {"--screenshot=" + picture.string(), "--window-size=1280,2400",
                                        "--hide-scrollbars"});
    ASSERT_EQ(shot.exit_status, 0) << shot.error_output;
    EXPECT_TRUE(fs::is_regular_file(picture));
}

// A click on an incident zooms all three charts to its span, with a margin.
TEST_F(ReportInBrowserTest, IncidentRowZoomsAllThreeChartsToItsSpan)
{
    show_session_with_reference();
    const fs::path file = folder_ / "report.html";
    save_to(file);
    std::string page = test::read_file(file);
    // Clicks the first incident (low FPS, samples 100 to 129) as the page has
    // loaded, then writes down every chart's x range.
    const std::string script =
        "<script>document.querySelector('.incidents tr[data-first]').click();"
        "document.body.setAttribute('data-ranges', JSON.stringify(window.reportCharts.map("
        "function (g) { return g.xAxisRange(); })));</script>";
    page.insert(page.rfind("</body>"), script);
    const fs::path scripted = folder_ / "scripted.html";
    test::write_file(scripted, page);

    const ChildRun dumped = browse(scripted, {"--dump-dom"});
    ASSERT_EQ(dumped.exit_status, 0) << dumped.error_output;
    EXPECT_THAT(dumped.output, HasSubstr("data-first=\"100\" data-last=\"129\" class=\"current\""));
    // A quarter of the span either side: 29 * 0.25 = 7.25.
    EXPECT_THAT(dumped.output, HasSubstr("data-ranges=\"[[92.75,136.25],[92.75,136.25],[92.75,136.25]]\""));
    EXPECT_EQ(page_console_lines(dumped.error_output), "");
}

// A session stamped in milliseconds whose app was paused for 40 s: the charts
// span its 79 s on its own clock, the pause a gap in each line, and the
// reference, in seconds, runs on through the session's gap row.
TEST_F(ReportInBrowserTest, ChartsRunOnTheLogsClockWithThePauseAsAGap)
{
    std::vector<ZarvoData> samples = test::steady_samples(40);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i].timeStamp = 1'700'000'000'000 + static_cast<std::int64_t>((i < 20 ? i : i + 40) * 1000);
    show_session("com.example.paused", samples);
    open_reference(test::steady_samples(50));
    const fs::path file = folder_ / "paused.html";
    save_to(file);
    std::string page = test::read_file(file);
    // The x range of every chart, and at the session's gap row, halfway
    // between its samples at 19 s and 60 s, the FPS and the reference's FPS.
    const std::string script =
        "<script>var g = window.reportCharts;"
        "var row = -1; for (var i = 0; i < g[0].numRows(); ++i) {"
        "  if (g[0].getValue(i, 0) === 39.5) { row = i; break; } }"
        "document.body.setAttribute('data-extremes', JSON.stringify(g.map(function (c) { return c.xAxisExtremes(); })));"
        "document.body.setAttribute('data-gap', String(g[0].getValue(row, 0)) + ':' + String(g[0].getValue(row, 1)) +"
        "  ':' + String(g[0].getValue(row, 4)));</script>";
    page.insert(page.rfind("</body>"), script);
    const fs::path scripted = folder_ / "scripted-paused.html";
    test::write_file(scripted, page);

    const ChildRun dumped = browse(scripted, {"--dump-dom"});
    ASSERT_EQ(dumped.exit_status, 0) << dumped.error_output;
    EXPECT_THAT(dumped.output, HasSubstr("<pre id=\"page-errors\" hidden=\"\"></pre>"));
    EXPECT_THAT(dumped.output, HasSubstr("Time stamps</th><td>in milliseconds</td>"));
    EXPECT_THAT(dumped.output, HasSubstr("data-extremes=\"[[0,79],[0,79],[0,79]]\""));
    // Halfway through the pause: no FPS of the session (a gap), and no row of
    // the reference's (its line runs on).
    EXPECT_THAT(dumped.output, HasSubstr("data-gap=\"39.5:NaN:null\""));
    EXPECT_EQ(page_console_lines(dumped.error_output), "");
    const ChildRun shot = browse(file, {"--screenshot=" + (fs::path(ZARVO_BUILD_DIR) / "report_paused.png").string(),
                                        "--window-size=1280,1400", "--hide-scrollbars"});
    EXPECT_EQ(shot.exit_status, 0) << shot.error_output;
}

// The screen's pictures go in as data: the strip and the incidents' cells
// show them, decoded, and the page still loads nothing.
TEST_F(ReportInBrowserTest, PicturesOfTheScreenAreEmbeddedAndShown)
{
    show_session_with_reference();
    const fs::path screens = home_.path() / "Screens";
    fs::create_directories(screens);
    CaptureList list{"1662357787-com.example.game-performance.csv", {}};
    for (std::size_t sample = 0; sample < 600; sample += 25) {
        QImage image(480, 270, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(static_cast<int>(sample % 360), 140, 210));
        QPainter painter(&image);
        QFont font = painter.font();
        font.setPixelSize(120);
        painter.setFont(font);
        painter.drawText(image.rect(), Qt::AlignCenter, QString::number(sample));
        painter.end();
        const std::string name = "screen-" + std::to_string(sample) + ".jpg";
        ASSERT_TRUE(image.save(QString::fromStdString(path_to_utf8(screens / name)), "JPEG", 80));
        list.captures.push_back({name, sample, 0});
    }
    tab_->show_captures(screens, list);
    const fs::path file = folder_ / "screens.html";
    save_to(file);
    std::string page = test::read_file(file);
    ASSERT_NE(page.find("id=\"screens\""), std::string::npos);
    // Once loaded: how many pictures the browser decoded, in the strip and in the incident table.
    const std::string script =
        "<script>window.addEventListener('load', function () {"
        "function decoded(selector) { return Array.prototype.filter.call(document.querySelectorAll(selector),"
        " function (img) { return img.complete && img.naturalWidth === 480; }).length; }"
        "document.body.setAttribute('data-strip', decoded('#screens img'));"
        "document.body.setAttribute('data-incident-pictures', decoded('.incidents img'));"
        "document.body.setAttribute('data-incidents', document.querySelectorAll('.incidents tr[data-first]').length);"
        "});</script>";
    page.insert(page.rfind("</body>"), script);
    const fs::path scripted = folder_ / "screens-scripted.html";
    test::write_file(scripted, page);

    const ChildRun dumped = browse(scripted, {"--dump-dom"});
    ASSERT_EQ(dumped.exit_status, 0) << dumped.error_output;
    EXPECT_THAT(dumped.output, HasSubstr("data-strip=\"" + std::to_string(list.captures.size()) + "\""));
    std::smatch incidents;
    ASSERT_TRUE(std::regex_search(dumped.output, incidents, std::regex("data-incidents=\"(\\d+)\"")));
    EXPECT_THAT(dumped.output, HasSubstr("data-incident-pictures=\"" + incidents[1].str() + "\""));
    EXPECT_NE(incidents[1].str(), "0");
    EXPECT_THAT(dumped.output, HasSubstr("<pre id=\"page-errors\" hidden=\"\"></pre>"));
    EXPECT_EQ(page_console_lines(dumped.error_output), "");

    const ChildRun shot = browse(file, {"--screenshot=" + (fs::path(ZARVO_BUILD_DIR) / "report_screens.png").string(),
                                        "--window-size=1280,2600", "--hide-scrollbars"});
    EXPECT_EQ(shot.exit_status, 0) << shot.error_output;
}

// Past the limit the page draws the lowest and highest value per bucket; the
// browser draws those 100,000 rows as it draws a short session, and the page
// says what it shows.
TEST_F(ReportInBrowserTest, LongSessionIsReducedAndStillDraws)
{
    std::vector<ZarvoData> samples(150'000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = test::steady_sample(static_cast<int>(i));
        samples[i].fps = 60 + static_cast<std::int64_t>(i % 13);
    }
    show_session("com.example.long", std::move(samples));
    const fs::path file = folder_ / "long.html";
    save_to(file);
    ASSERT_TRUE(fs::is_regular_file(file));

    const ChildRun dumped = browse(file, {"--dump-dom"});
    ASSERT_EQ(dumped.exit_status, 0) << dumped.error_output;
    EXPECT_THAT(dumped.output, HasSubstr("data-charts=\"3\""));
    EXPECT_THAT(dumped.output, HasSubstr("<pre id=\"page-errors\" hidden=\"\"></pre>"));
    EXPECT_THAT(dumped.output, HasSubstr("150000 samples are too many to draw one by one: the charts show the lowest "
                                         "and the highest value of every 3 samples."));
    EXPECT_EQ(page_console_lines(dumped.error_output), "");
    const ChildRun shot = browse(file, {"--screenshot=" + (fs::path(ZARVO_BUILD_DIR) / "report_long.png").string(),
                                        "--window-size=1280,1400", "--hide-scrollbars"});
    EXPECT_EQ(shot.exit_status, 0) << shot.error_output;
}

// Stretches and a moment drawn on the charts and summarised in a table,
// whatever their names hold: no name becomes markup or script.
TEST_F(ReportInBrowserTest, MarkersAreDrawnAndTheirNamesStayText)
{
    std::vector<ZarvoData> samples = test::steady_samples(600);
    for (std::size_t i = 200; i < 320; ++i)
        samples[i].fps = 52 + static_cast<std::int64_t>(i % 5);
    const double t0 = 1'700'000'000;
    const std::string hostile = "boss</script><img src=x onerror=alert(1)> & \"龍\"";
    const std::vector<Marker> markers{{"menu", MarkerKind::start, t0},
                                      {"menu", MarkerKind::stop, t0 + 150},
                                      {hostile, MarkerKind::start, t0 + 200},
                                      {hostile, MarkerKind::stop, t0 + 319},
                                      {"Mark 1", MarkerKind::moment, t0 + 260},
                                      {"cut scene", MarkerKind::start, t0 + 450}};
    ReportInput input;
    input.app = "com.example.game";
    input.log_file = "1700000000-com.example.game-performance.csv";
    input.samples = samples;
    input.markers = markers;
    const fs::path file = folder_ / "markers.html";
    write_report(file, input);

    const ChildRun dumped = browse(file, {"--dump-dom"});
    ASSERT_EQ(dumped.exit_status, 0) << dumped.error_output;
    const std::string& dom = dumped.output;
    EXPECT_THAT(dom, HasSubstr("<pre id=\"page-errors\" hidden=\"\"></pre>"));
    EXPECT_THAT(dom, HasSubstr("data-charts=\"3\""));
    EXPECT_EQ(dom.find("<img src=\"x\""), std::string::npos);
    EXPECT_THAT(dom, HasSubstr("<h2>Stretches</h2>"));
    EXPECT_THAT(dom, HasSubstr("<th>boss&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt; &amp; \"龍\"</th>"));
    EXPECT_THAT(dom, HasSubstr("\"cut scene\" was never stopped; it runs to the end"));
    EXPECT_EQ(page_console_lines(dumped.error_output), "");

    const fs::path picture = fs::path(ZARVO_BUILD_DIR) / "report_markers.png";
    fs::remove(picture);
    const ChildRun shot = browse(file, {"--screenshot=" + picture.string(), "--window-size=1280,2200",
                                        "--hide-scrollbars"});
    ASSERT_EQ(shot.exit_status, 0) << shot.error_output;
    EXPECT_TRUE(fs::is_regular_file(picture));
}

}  // namespace
}  // namespace zarvo
