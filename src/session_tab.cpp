/*
 * Builds the Session tab: a summary table that compares the shown session's review with a
 * reference log, and an incident list with the thresholds that decide what counts as an incident.
 * Each new review comes through show_review, which swaps review_ and then refreshes the labels,
 * the summary and the incident rows, keeping the current row and the scroll position where it can.
 * The reference log is read by ReferenceReader, started from open_reference_log; its result
 * returns through take_reference. The threshold boxes write into the shared IncidentThresholds,
 * while the copy, save and double-click actions pass the data on to the clipboard, a report file
 * or on_inspect.
 */
#include "session_tab.h"

#include "Common/error_log.h"
#include "Common/messages.h"
#include "Common/notice.h"
#include "Common/paths.h"
#include "Common/platform.h"
#include "Data/csv_reader.h"
#include "Data/errors.h"
#include "Data/log_parser.h"
#include "Data/session_compare.h"
#include "Data/session_text.h"
#include "Data/utf8.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <sstream>
#include <utility>

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Where a row has no value.
constexpr const char* no_value = "\u2014";

// Goes through session_text, so the line feed that `_` adds is already gone.
std::string text_of(const std::string& key)
{
    return session_text(key).toStdString();
}

// "File: x" in English, "文件：x" in Chinese: a blank only after an ASCII colon.
std::string labelled(const std::string& key, const std::string& value)
{
    std::string text = text_of(key);
    if (!text.empty() && text.back() == ':')
        text += ' ';
    return text + value;
}

// The returned English text is also the catalogue key that session_text translates in the incident
// list; the empty string at the end is reached only for a value outside the four kinds.
const char* kind_caption(IncidentKind kind)
{
    switch (kind) {
    case IncidentKind::low_fps:
        return "Low FPS";
    case IncidentKind::invalid_frames:
        return "Invalid frames";
    case IncidentKind::cpu_temperature:
        return "CPU temperature";
    case IncidentKind::gpu_temperature:
        return "GPU temperature";
    }
    return "";
}

// Frame rates and invalid-frame counts are rounded to whole numbers (59.6 gives "60 FPS");
// temperatures keep one decimal and the degree Celsius sign (71.04 gives "71.0 ℃").
QString worst_value_text(const Incident& incident)
{
    switch (incident.kind) {
    case IncidentKind::low_fps:
        return QString::number(incident.worst_value, 'f', 0) + " FPS";
    case IncidentKind::invalid_frames:
        return QString::number(incident.worst_value, 'f', 0);
    case IncidentKind::cpu_temperature:
    case IncidentKind::gpu_temperature:
        return QString::number(incident.worst_value, 'f', 1) + " \u2103";
    }
    return {};
}

// The incidents of the review it holds, one row each. A new review replaces
// the list in one step, so the UI thread's share of a hand-off does not grow
// with the number of incidents.
class IncidentModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The view's column order; column_count ends the list and sizes both columnCount and the
    // header caption array.
    enum Column { kind, start, length, worst, column_count };

    // With same_rows the incident list is unchanged, so only the pointer is swapped, with no
    // reset, and the view keeps its current index and selection. Otherwise beginResetModel and
    // endResetModel bracket the swap, so every row is queried again.
    void set_review(std::shared_ptr<const SessionReview> review, bool same_rows)
    {
        if (same_rows) {
            review_ = std::move(review);
            return;
        }
        beginResetModel();
        review_ = std::move(review);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (parent.isValid() || !review_)
            return 0;
        // Qt counts rows as int, so a longer list shows only its first INT_MAX incidents.
        return static_cast<int>(std::min<std::size_t>(review_->incidents.size(), INT_MAX));
    }

    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : column_count; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // This also covers a null review_, because rowCount is then 0, so review_ is never
        // dereferenced without a review.
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const Incident& incident = review_->incidents[static_cast<std::size_t>(index.row())];
        // The kind column is left-aligned and the numeric columns right-aligned, in every row.
        if (role == Qt::TextAlignmentRole)
            return index.column() == kind ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                          : QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::ToolTipRole)
            return session_text("Double-click to show it on the Performance tab");
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case kind:
            return session_text(kind_caption(incident.kind));
        case start:
            return QString::number(static_cast<qulonglong>(incident.first));
        case length:
            return QString::number(static_cast<qulonglong>(incident.length));
        case worst:
            return worst_value_text(incident);
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Vertical headers and roles other than display fall back to the base class.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        // The captions are keys, translated at each call; a section outside 0..column_count-1 gets
        // an empty QVariant.
        static const std::array<const char*, column_count> captions = {"Kind", "Start (s)", "Length (samples)",
                                                                       "Worst value"};
        return section >= 0 && section < column_count ? session_text(captions[static_cast<std::size_t>(section)])
                                                      : QVariant();
    }

private:
    // Shared with the tab's review_, so the model reads the same immutable review without copying
    // its incidents.
    std::shared_ptr<const SessionReview> review_;
};

// Gathers every caption and heading already translated, indexed by SummaryRow, in the form that
// summary_text and comparison_text take; a cell with no value reads as the dash.
SummaryTexts summary_texts()
{
    SummaryTexts texts;
    for (SummaryRow row : summary_rows)
        texts.captions[static_cast<std::size_t>(row)] = text_of(std::string(summary_row_info(row).caption));
    texts.row_heading = text_of("Summary");
    texts.session = text_of("This session");
    texts.reference = text_of("Reference");
    texts.change = text_of("Change");
    texts.no_value = no_value;
    return texts;
}

// The export folder when there is one, else the user data directory. Nothing
// is made for the dialog: the user data directory exists from start-up on.
QString reference_start_folder()
{
    fs::path folder;
    // get_user_dir may throw; the failure is logged and the home directory is used instead, so the
    // dialog still opens.
    try {
        folder = get_user_dir();
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
        folder = home_dir();
    }
    // The error_code overload does not throw: a missing or unreadable ExportCSV yields false and
    // the starting folder stays as it was.
    std::error_code code;
    if (fs::is_directory(folder / "ExportCSV", code))
        folder /= "ExportCSV";
    return QString::fromStdString(path_to_utf8(folder));
}

// The default reference chooser. It offers CSV logs first, then all files, and returns an empty
// string when the dialog is cancelled.
QString choose_with_dialog(QWidget* parent, const QString& folder)
{
    return QFileDialog::getOpenFileName(
        parent, session_text("Open reference log"), folder,
        session_text("Performance logs") + " (*.csv);;" + session_text("All files") + " (*)");
}

// A read-only cell: enabled and selectable but not editable, centred vertically, with the given
// horizontal alignment. The table owns it once setItem takes it.
QTableWidgetItem* cell_item(Qt::Alignment alignment)
{
    auto* item = new QTableWidgetItem;
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

// Only a single trailing line feed is removed; a text without one comes back unchanged.
QString session_text(const std::string& key)
{
    std::string text = _(key);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return QString::fromStdString(text);
}

// Both choosers start out as the dialog functions and are always called through these members, so
// replacing a member changes what its button opens.
SessionTab::SessionTab(QWidget* parent, SharedValue<IncidentThresholds>& thresholds)
    : choose_reference_file(choose_with_dialog), choose_report_file(choose_report_file_with_dialog),
      thresholds_(thresholds)
{
    page = new QFrame(parent);

    session_label = new QLabel(page);
    reference_label = new QLabel(page);
    open_reference_button = new QPushButton(session_text("Open reference log\u2026"), page);
    copy_button = new QPushButton(session_text("Copy summary"), page);
    // Using page as the context object ends each connection when page is destroyed.
    QObject::connect(open_reference_button, &QPushButton::clicked, page, [this] { open_reference_log(); });
    QObject::connect(copy_button, &QPushButton::clicked, page, [this] { copy_summary(); });
    save_report_button = new QPushButton(session_text("Save report\u2026"), page);
    QObject::connect(save_report_button, &QPushButton::clicked, page, [this] { save_report(); });

    // One row per SummaryRow and four columns. Every item is created once in the loop below;
    // show_summary only changes their texts and styles, and it depends on item() returning them.
    summary_table = new QTableWidget(static_cast<int>(summary_row_count), 4, page);
    summary_table->setHorizontalHeaderLabels({session_text("Summary"), session_text("This session"),
                                              session_text("Reference"), session_text("Change")});
    summary_table->verticalHeader()->hide();
    summary_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    summary_table->setSelectionMode(QAbstractItemView::NoSelection);
    summary_table->setFocusPolicy(Qt::NoFocus);
    summary_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    summary_table->horizontalHeader()->setStretchLastSection(false);
    summary_table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    summary_table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    for (SummaryRow row : summary_rows) {
        const int at = static_cast<int>(row);
        QTableWidgetItem* caption = cell_item(Qt::AlignLeft);
        caption->setText(session_text(std::string(summary_row_info(row).caption)));
        summary_table->setItem(at, caption_column, caption);
        for (int column : {session_column, reference_column, change_column})
            summary_table->setItem(at, column, cell_item(Qt::AlignRight));
    }

    // The boxes start from the shared thresholds. The share is stored as a fraction and shown as a
    // rounded percentage: 0.856 gives 85.6 + 0.5 = 86.1, shown as 86 %.
    const IncidentThresholds initial = thresholds_.get();
    fps_share_box = new QSpinBox(page);
    // With 1 to 100 here, set_thresholds stores a share between 0.01 and 1.0.
    fps_share_box->setRange(1, 100);
    fps_share_box->setSuffix(" %");
    fps_share_box->setValue(static_cast<int>(initial.fps_share * 100 + 0.5));
    temperature_box = new QDoubleSpinBox(page);
    temperature_box->setRange(0.0, 150.0);
    temperature_box->setDecimals(1);
    temperature_box->setSingleStep(1.0);
    temperature_box->setSuffix(" \u2103");
    temperature_box->setValue(initial.temperature);
    // A value typed digit by digit counts once it is entered.
    fps_share_box->setKeyboardTracking(false);
    temperature_box->setKeyboardTracking(false);
    // A change in either box writes both values in one set call, so a reader always gets the two
    // values that were set together.
    QObject::connect(fps_share_box, &QSpinBox::valueChanged, page, [this] { set_thresholds(); });
    QObject::connect(temperature_box, &QDoubleSpinBox::valueChanged, page, [this] { set_thresholds(); });

    incident_model_ = new IncidentModel(page);
    incident_view = new QTableView(page);
    incident_view->setModel(incident_model_);
    incident_view->verticalHeader()->hide();
    incident_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    incident_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    incident_view->setSelectionMode(QAbstractItemView::SingleSelection);
    incident_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // activated can come from a double-click or from a key, depending on the platform;
    // activate_incident checks the row itself.
    QObject::connect(incident_view, &QAbstractItemView::activated, page,
                     [this](const QModelIndex& index) { activate_incident(index.row()); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(open_reference_button);
    buttons->addWidget(copy_button);
    buttons->addWidget(save_report_button);
    buttons->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(session_label);
    left->addWidget(reference_label);
    left->addLayout(buttons);
    left->addWidget(summary_table, 1);

    auto* heading = new QLabel(session_text("Incidents"), page);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* limits = new QGridLayout;
    limits->addWidget(new QLabel(session_text("FPS below (% of refresh rate)"), page), 0, 0);
    limits->addWidget(fps_share_box, 0, 1);
    limits->addWidget(new QLabel(session_text("Temperature at or above (\u2103)"), page), 1, 0);
    limits->addWidget(temperature_box, 1, 1);
    limits->setColumnStretch(2, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(heading);
    right->addLayout(limits);
    right->addWidget(incident_view, 1);

    // The left side keeps its natural width, and the incident side takes any extra space.
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->addLayout(left, 0);
    outer->addSpacing(20);
    outer->addLayout(right, 1);

    // The reader is given page and a callback that passes each finished read to take_reference.
    reference_reader = std::make_unique<ReferenceReader>(
        page, [this](ReferenceReader::Result result) { take_reference(std::move(result)); });

    // Fills the labels and the summary before any review arrives: "no app shown", no reference and
    // empty value cells.
    show_labels();
    show_summary();
}

// While a read is under way, the busy cursor pushed in open_reference_log is still set; it is
// popped here so that it is not left behind with the tab.
SessionTab::~SessionTab()
{
    if (reading_reference())
        QApplication::restoreOverrideCursor();
}

// Turns the percentage back into a fraction: 80 % stores 0.8.
void SessionTab::set_thresholds()
{
    thresholds_.set(IncidentThresholds{.fps_share = fps_share_box->value() / 100.0,
                                       .temperature = temperature_box->value()});
}

// False both without a review and for a review with no samples; this decides whether the session
// column and the comparison are shown.
bool SessionTab::has_session_samples() const
{
    return review_ && review_->sample_count > 0;
}

// The previous review is kept until show_incidents has compared it with the new one, so an
// unchanged incident list skips the model reset.
void SessionTab::show_review(std::shared_ptr<const SessionReview> review)
{
    std::shared_ptr<const SessionReview> previous = std::move(review_);
    review_ = std::move(review);
    show_labels();
    show_summary();
    show_incidents(previous);
}

void SessionTab::show_labels()
{
    QString session = session_text("This session:");
    if (session.endsWith(':'))
        session += ' ';
    // No review or no app gives "no app shown"; an app with no samples gives its name followed by
    // "(no samples)"; otherwise the name alone.
    if (!review_ || !review_->app)
        session += session_text("no app shown");
    else if (review_->sample_count == 0)
        session += QString::fromStdString(*review_->app) + " (" + session_text("no samples") + ")";
    else
        session += QString::fromStdString(*review_->app);
    session_label->setText(session);

    // Only the file name is shown; the full path goes into the tooltip.
    if (reference_) {
        reference_label->setText(QString::fromStdString(
            labelled("Reference:", path_to_utf8(reference_->file.filename()))));
        reference_label->setToolTip(QString::fromStdString(path_to_utf8(reference_->file)));
    } else {
        reference_label->setText(QString::fromStdString(labelled("Reference:", text_of("none"))));
        reference_label->setToolTip({});
    }
}

void SessionTab::show_summary()
{
    // Without a review, each session cell is formatted from the summary of no samples.
    const SessionSummary session = review_ ? review_->summary : summarize_session({});
    // With samples and a reference, all three value columns show. Samples without a reference show
    // only the session column, and a reference without samples shows only the reference column.
    // With neither, the session column shows with empty values.
    const bool show_session = has_session_samples() || !reference_;
    const bool compare = has_session_samples() && reference_;
    std::optional<SessionComparison> comparison;
    if (compare)
        comparison = compare_sessions(session, reference_->summary);

    const QString worse = session_text("worse");
    for (SummaryRow row : summary_rows) {
        const int at = static_cast<int>(row);
        summary_table->item(at, session_column)->setText(QString::fromStdString(value_cell(row, session[row], no_value)));
        summary_table->item(at, reference_column)
            ->setText(reference_ ? QString::fromStdString(value_cell(row, reference_->summary[row], no_value))
                                 : QString());
        QTableWidgetItem* change = summary_table->item(at, change_column);
        // A row is worse only when there is a comparison and it marks that row. Such a row gets
        // the translated word appended, bold and dark red; every other row has its font and colour
        // set back to normal.
        const bool is_worse = comparison && (*comparison)[row].worse;
        QString text = comparison ? QString::fromStdString(change_cell(row, (*comparison)[row], no_value)) : QString();
        if (is_worse)
            text += "  " + worse;
        change->setText(text);
        QFont font = change->font();
        font.setBold(is_worse);
        change->setFont(font);
        change->setForeground(is_worse ? QBrush(QColor(0xB0, 0x00, 0x00)) : QBrush());
    }
    summary_table->setColumnHidden(session_column, !show_session);
    summary_table->setColumnHidden(reference_column, !reference_);
    summary_table->setColumnHidden(change_column, !compare);
}

void SessionTab::show_incidents(const std::shared_ptr<const SessionReview>& previous)
{
    auto* model = static_cast<IncidentModel*>(incident_model_);
    // This compares the optional app values, so two reviews that both lack an app also count as
    // the same app.
    const bool same_app = previous && review_ && previous->app == review_->app;
    // Nothing in the rows has changed: only the pointer is swapped, and the current row, selection
    // and scroll stay as they are.
    if (same_app && previous->incidents == review_->incidents) {
        model->set_review(review_, true);
        return;
    }
    // The row the user stands on stays current when its incident is still listed.
    std::optional<Incident> current;
    // The current incident is remembered by value before the reset, and only for the same app;
    // incidents of another app are not matched.
    const QModelIndex at = incident_view->currentIndex();
    if (same_app && at.isValid() && static_cast<std::size_t>(at.row()) < previous->incidents.size())
        current = previous->incidents[static_cast<std::size_t>(at.row())];
    // The scroll position is saved before the reset and restored afterwards, so a list that grows
    // does not jump back to the top.
    const int scrolled = incident_view->verticalScrollBar()->value();

    model->set_review(review_, false);

    if (current && review_) {
        const auto& incidents = review_->incidents;
        // lower_bound needs the incidents ordered by (first, kind). A match needs both fields
        // equal, so an incident whose start has moved is not followed. For example, a low_fps
        // incident starting at 120 that is now row 3, after an earlier one was added, becomes
        // current at row 3 in the same column.
        const auto found = std::lower_bound(incidents.begin(), incidents.end(), *current,
                                            [](const Incident& a, const Incident& b) {
                                                return std::pair(a.first, a.kind) < std::pair(b.first, b.kind);
                                            });
        if (found != incidents.end() && found->first == current->first && found->kind == current->kind) {
            const auto row = static_cast<int>(found - incidents.begin());
            incident_view->setCurrentIndex(model->index(row, at.column()));
        }
    }
    incident_view->verticalScrollBar()->setValue(scrolled);
}

void SessionTab::open_reference_log()
{
    // A click while a read is running is ignored; the button is disabled during the read anyway.
    if (reading_reference())
        return;
    try {
        // A null chooser counts as a cancel.
        const QString chosen = choose_reference_file ? choose_reference_file(page, reference_start_folder()) : QString();
        if (chosen.isEmpty())
            return;
        // The button is disabled and the busy cursor pushed before the read starts; take_reference
        // undoes both whatever the outcome, cancel and failure included.
        open_reference_button->setEnabled(false);
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // The window stays responsive while the log is read; a long read
        // shows its progress and can be cancelled.
        reference_reader->start(path_from_utf8(chosen.toStdString()));
    } catch (...) {
        // A throw from the folder lookup, the dialog or the start of the read is logged rather
        // than escaping the click.
        set_log_text(error_report(std::current_exception()));
    }
}

void SessionTab::take_reference(ReferenceReader::Result result)
{
    using End = ReferenceReader::Result::End;
    QApplication::restoreOverrideCursor();
    open_reference_button->setEnabled(true);
    // A cancelled read keeps the previous reference and shows no message.
    if (result.end == End::cancelled)
        return;
    // Any other end than a complete read is logged, with the failure's report when there is one or
    // else as a read that stopped answering. The user then gets a notice whose text also uses the
    // reader's stall limit.
    if (result.end != End::read) {
        if (result.failure)
            set_log_text(error_report(result.failure));
        else
            set_log_text("the reference log " + path_to_utf8(result.file) + " did not answer; its reading was abandoned");
        show_notice(text_of("Reference log"), reference_failure_text(result, reference_reader->timing.stall_limit));
        return;
    }
    // Only a complete read replaces the reference; the labels and the summary then show it.
    reference_ = ReferenceLog{result.file, std::move(result.samples), std::move(result.summary)};
    show_labels();
    show_summary();
}

// Has three forms. Without a reference, it is the session summary alone; with a reference but no
// session samples, the reference alone. With both, it is the comparison text, where a row marked
// worse gets a tab and the word for worse.
std::string SessionTab::summary_clipboard_text() const
{
    const SummaryTexts texts = summary_texts();
    if (!reference_)
        return summary_text(review_ ? review_->summary : summarize_session({}), texts.session, texts);
    if (!has_session_samples())
        return summary_text(reference_->summary, texts.reference, texts);

    const SessionComparison comparison = compare_sessions(review_->summary, reference_->summary);
    // A fifth cell marks a change for the worse, as the table does.
    const std::string marked = '\t' + text_of("worse");
    std::istringstream lines(comparison_text(comparison, texts));
    std::string text;
    std::string line;
    // comparison_text is read as one heading line and then one line per SummaryRow, in
    // summary_rows order. The marker is added to each row line by position, so the two must line
    // up.
    std::getline(lines, line);
    text += line + '\n';
    for (SummaryRow row : summary_rows) {
        std::getline(lines, line);
        text += line + (comparison[row].worse ? marked : std::string()) + '\n';
    }
    return text;
}

void SessionTab::copy_summary()
{
    try {
        // If building the text throws, the error is logged and the clipboard keeps its old
        // content.
        QGuiApplication::clipboard()->setText(QString::fromStdString(summary_clipboard_text()));
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
    }
}

// Returns the saved file's path, or nothing when no report was saved or building it threw. A
// missing review or reference is passed on as null.
std::optional<fs::path> SessionTab::save_report()
{
    try {
        return save_session_report(page, session_report_input(review_.get(), reference_ ? &*reference_ : nullptr),
                                   choose_report_file);
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
        return std::nullopt;
    }
}

void SessionTab::activate_incident(int row)
{
    try {
        // Without a review or an app name, or with a row outside the list, nothing happens.
        // Otherwise on_inspect, when set, gets the app name, the incident's worst field and the
        // session's sample count.
        if (!review_ || !review_->app || row < 0 || static_cast<std::size_t>(row) >= review_->incidents.size())
            return;
        if (on_inspect)
            on_inspect(*review_->app, review_->incidents[static_cast<std::size_t>(row)].worst, review_->sample_count);
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
    }
}

}  // namespace zarvo
