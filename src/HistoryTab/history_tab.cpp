/*
 * Builds the History tab page: app, headset and figure pickers, a status line, and a splitter with
 * a trend chart above a table of sessions. A changed pick or the Refresh button calls refresh,
 * which asks HistoryJobs for a listing and tags the request, so only the newest answer is shown.
 * show_listing keeps that answer in listing_ and refills the pickers, the table and the chart from
 * it, with one row and one point per session in the same order. filling_ stops the pickers' own
 * change signals from starting another refresh while they are refilled.
 */
#include "HistoryTab/history_tab.h"

#include "Data/summary_keys.h"
#include "Data/utf8.h"
#include "Report/local_time.h"
#include "Session/session_caption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <cmath>

namespace zarvo {
namespace {

// Chosen at start through findData; a key missing from summary_keys gives -1, which leaves key_box
// with no current item.
constexpr const char* default_key = "fps_1pct_low";
const QColor regression_colour(214, 39, 40);

QString qtext(const std::string& text) { return QString::fromStdString(text); }

QString start_text(double start)
{
    // Fractional seconds are dropped for local_time; when it yields nothing, the raw number is
    // shown rounded, so 12.7 becomes "13".
    const auto time = local_time(static_cast<std::int64_t>(std::floor(start)));
    return time ? qtext(local_time_text(*time)) : QString::number(start, 'f', 0);
}

QString value_text(const std::string& key, const std::optional<double>& value)
{
    if (!value)
        return "-";
    const auto row = summary_row_of(key);
    // Keys outside the summary rows get one decimal, so 59.96 shows as "60.0".
    return QString::number(*value, 'f', row ? summary_row_info(*row).decimals : 1);
}

}  // namespace

HistoryTab::HistoryTab(QWidget* parent)
{
    page = new QFrame(parent);

    app_box = new QComboBox(page);
    device_box = new QComboBox(page);
    key_box = new QComboBox(page);
    for (const SummaryKey& key : summary_keys)
        key_box->addItem(session_text(std::string(summary_row_info(key.row).caption)), qtext(std::string(key.key)));
    key_box->setCurrentIndex(key_box->findData(default_key));
    refresh_button = new QPushButton(session_text("Refresh"), page);
    add_exported_box = new QCheckBox(session_text("Add every exported session"), page);
    status_label = new QLabel(page);
    // The history's location and its server's words, never markup.
    status_label->setTextFormat(Qt::PlainText);
    status_label->setWordWrap(true);

    table = new QTableWidget(page);
    // Seven columns, one for each of the cells fill_table builds per session.
    table->setColumnCount(7);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);

    chart = new QCustomPlot(page);
    // graph 0 carries every value as a line with dots; graph 1 holds only the flagged values, as
    // unfilled circles without a line, drawn over graph 0.
    chart->addGraph();
    chart->addGraph();
    chart->graph(0)->setPen(QPen(QColor(31, 119, 180), 1.5));
    chart->graph(0)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 5));
    chart->graph(1)->setLineStyle(QCPGraph::lsNone);
    chart->graph(1)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(regression_colour, 2), Qt::NoBrush, 11));
    chart->graph(1)->setName(session_text("Regression"));
    chart->xAxis->setLabel(session_text("Sessions, oldest first"));
    chart->setMinimumHeight(220);

    auto* choices = new QHBoxLayout;
    choices->addWidget(new QLabel(session_text("App:"), page));
    choices->addWidget(app_box, 2);
    choices->addWidget(new QLabel(session_text("Headset:"), page));
    choices->addWidget(device_box, 1);
    choices->addWidget(new QLabel(session_text("Figure:"), page));
    choices->addWidget(key_box, 1);
    choices->addWidget(refresh_button);
    choices->addWidget(add_exported_box);
    auto* splitter = new QSplitter(Qt::Vertical, page);
    splitter->addWidget(chart);
    splitter->addWidget(table);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(choices);
    layout->addWidget(status_label);
    layout->addWidget(splitter, 1);

    const auto chosen = [this] {
        if (!filling_)
            refresh();
    };
    QObject::connect(app_box, &QComboBox::currentIndexChanged, page, [this, chosen] {
        // Another app: its own models.
        if (!filling_)
            device_box->setCurrentIndex(0);
        chosen();
    });
    QObject::connect(device_box, &QComboBox::currentIndexChanged, page, chosen);
    QObject::connect(key_box, &QComboBox::currentIndexChanged, page, chosen);
    QObject::connect(refresh_button, &QPushButton::clicked, page, [this] { refresh(); });
    // The column is ignored: any cell opens its row's session.
    QObject::connect(table, &QTableWidget::cellDoubleClicked, page, [this](int row, int) { open_row(row); });
}

std::string HistoryTab::chosen_key() const { return key_box->currentData().toString().toStdString(); }

void HistoryTab::refresh()
{
    // Empty before the first listing; load then shows the first app.
    const std::string app = app_box->currentData().toString().toStdString();
    std::optional<std::string> device;
    // Index 0 is All models, whose data is empty; any other index filters by its model.
    if (device_box->currentIndex() > 0)
        device = device_box->currentData().toString().toStdString();
    // Each request gets a new number, and awaited_ keeps the newest, so a slower earlier answer is
    // ignored.
    const std::uint64_t request = ++requests_;
    awaited_ = request;
    status_label->setText(session_text("Reading the history\u2026"));
    jobs.load(app, device, chosen_key(), [this, request](HistoryListing listing) {
        // Only the answer to the newest question counts.
        if (request == awaited_)
            show_listing(std::move(listing));
    });
}

void HistoryTab::show_listing(HistoryListing listing)
{
    // requests_ is raised before use, so no request is numbered 0 and no pending answer matches
    // until refresh asks again.
    awaited_ = 0;
    listing_ = std::move(listing);
    // On error only the status changes: the pickers, table and chart keep what they showed before.
    if (!listing_.error.empty()) {
        status_label->setText(session_text("The history cannot be read:") + " " + qtext(listing_.error));
        return;
    }
    fill_choices();
    fill_table();
    draw_trend();
    int regressions = 0;
    for (const bool flagged : listing_.regressions)
        regressions += flagged ? 1 : 0;
    status_label->setText(qtext(listing_.where) + "  \u2014  " + session_text("Sessions:") + " " +
                          QString::number(listing_.sessions.size()) + ", " + session_text("regressions:") + " " +
                          QString::number(regressions));
}

void HistoryTab::fill_choices()
{
    // Clearing and refilling the boxes emits currentIndexChanged; filling_ keeps those signals
    // from calling refresh.
    filling_ = true;
    // The previous picks are read before clear() discards them.
    const QString app = app_box->currentData().toString();
    const QString device = device_box->currentData().toString();
    app_box->clear();
    for (const std::string& name : listing_.apps)
        app_box->addItem(qtext(name), qtext(name));
    // Follows the app the sessions belong to, since load may have chosen another; with no sessions
    // the previous pick stays.
    const QString shown = listing_.sessions.empty() ? app : qtext(listing_.sessions.front().app);
    // max(0, …) falls back to the first entry when the pick is not found.
    app_box->setCurrentIndex(std::max(0, app_box->findData(shown)));
    device_box->clear();
    device_box->addItem(session_text("All models"), QString());
    for (const std::string& model : listing_.devices)
        device_box->addItem(model.empty() ? session_text("(unknown)") : qtext(model), qtext(model));
    // An empty previous pick, whether All models or a model shown as (unknown), comes back as All
    // models.
    const int kept = device.isEmpty() ? 0 : device_box->findData(device);
    device_box->setCurrentIndex(std::max(0, kept));
    filling_ = false;
}

void HistoryTab::fill_table()
{
    const std::string key = chosen_key();
    table->setHorizontalHeaderLabels({session_text("Session"), session_text("Build"), session_text("Headset"),
                                      session_text("Start"), session_text("Samples"), key_box->currentText(),
                                      session_text("Regression")});
    table->setRowCount(static_cast<int>(listing_.sessions.size()));
    for (std::size_t i = 0; i < listing_.sessions.size(); ++i) {
        const HistoryEntry& session = listing_.sessions[i];
        // A session with no trend entry shows "-" in the figure column.
        const auto value = i < listing_.trend.size() ? listing_.trend[i].value : std::nullopt;
        const bool flagged = i < listing_.regressions.size() && listing_.regressions[i];
        const QStringList cells = {QString::number(session.id), qtext(session.build), qtext(session.device),
                                   start_text(session.start), QString::number(session.samples),
                                   value_text(key, value), flagged ? session_text("Regression") : QString()};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (flagged)
                item->setForeground(regression_colour);
            table->setItem(static_cast<int>(i), column, item);
        }
    }
    // Sessions are oldest first, so the newest rows are at the bottom.
    if (!listing_.sessions.empty())
        table->scrollToBottom();
}

void HistoryTab::draw_trend()
{
    QVector<double> x, y, flagged_x, flagged_y;
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (std::size_t i = 0; i < listing_.trend.size(); ++i) {
        const TrendPoint& point = listing_.trend[i];
        // Sessions sit at 1, 2, 3 … in listing order, evenly spaced whatever their start times.
        const double at = static_cast<double>(i + 1);
        // Up to 30 sessions, each tick is labelled with its build; more than that would crowd the
        // axis, so plain numbers are used.
        if (listing_.trend.size() <= 30)
            ticker->addTick(at, qtext(point.build));
        // A session without a value leaves its place empty, and the line runs from the point
        // before to the one after.
        if (!point.value)
            continue;
        x << at;
        y << *point.value;
        if (i < listing_.regressions.size() && listing_.regressions[i]) {
            flagged_x << at;
            flagged_y << *point.value;
        }
    }
    if (listing_.trend.size() <= 30)
        chart->xAxis->setTicker(ticker);
    else
        chart->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    // true tells QCustomPlot the keys are already sorted; they rise with i.
    chart->graph(0)->setData(x, y, true);
    chart->graph(1)->setData(flagged_x, flagged_y, true);
    chart->yAxis->setLabel(key_box->currentText());
    // 4 sessions give 0.5 to 4.5; with none, the range stays 0.5 to 1.5.
    chart->xAxis->setRange(0.5, std::max<double>(1.5, static_cast<double>(listing_.trend.size()) + 0.5));
    bool found = false;
    // found is false when no session has a value, and the y range is then left as it was.
    const QCPRange values = chart->graph(0)->data()->valueRange(found);
    if (found) {
        // The margin is a tenth of the span and at least 1: 50 to 70 gives 48 to 72, and a single
        // value of 60 gives 59 to 61.
        const double margin = std::max(1.0, (values.upper - values.lower) * 0.1);
        chart->yAxis->setRange(values.lower - margin, values.upper + margin);
    }
    chart->replot();
}

void HistoryTab::open_row(int row)
{
    // Bounds are checked against listing_, and nothing happens when on_open_log is unset.
    if (row < 0 || static_cast<std::size_t>(row) >= listing_.sessions.size() || !on_open_log)
        return;
    const std::string& log = listing_.sessions[static_cast<std::size_t>(row)].log_path;
    std::error_code code;
    // The error-code overload reports a missing or unreadable path as false instead of throwing.
    if (log.empty() || !std::filesystem::is_regular_file(path_from_utf8(log), code)) {
        status_label->setText(session_text("The log of this session is not there any more:") + " " + qtext(log));
        return;
    }
    on_open_log(path_from_utf8(log));
}

}  // namespace zarvo
