/*
 * Builds and drives the Session tab: the summary table, the incident timeline and list with their
 * thresholds, the screen pictures, and buttons for the reference log, copying, reports, mark
 * renaming and history. show_review takes each new SessionReview and refreshes the timeline, the
 * selection summary, the labels, the summary and the incident list in that order. A reference log
 * is read by ReferenceReader and arrives in take_reference, which undoes the busy cursor and
 * disabled button that open_reference set. The file choosers, the mark-name dialog and the
 * history, rename and inspect actions are held as replaceable callbacks, each checked before use.
 */
#include "Session/session_tab.h"

#include "Common/error_log.h"
#include "Common/messages.h"
#include "Common/notice.h"
#include "Common/paths.h"
#include "Common/platform.h"
#include "Data/errors.h"
#include "Data/session_text.h"
#include "Data/utf8.h"
#include "Session/incident_cause_text.h"
#include "Session/incident_model.h"
#include "plain_text.h"

#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <span>
#include <utility>

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The export folder when there is one, else the user data directory. Nothing
// is made for the dialog: the user data directory exists from start-up on.
QString reference_start_folder()
{
    // The error_code overload keeps a failing check from throwing; any error counts as the folder
    // being absent.
    fs::path folder = dialog_start_dir();
    std::error_code code;
    if (fs::is_directory(folder / "ExportCSV", code))
        folder /= "ExportCSV";
    return QString::fromStdString(path_to_utf8(folder));
}

QString choose_with_dialog(QWidget* parent, const QString& folder)
{
    // The first filter shows only .csv logs and the second any file; an empty string on cancel
    // makes open_reference_log do nothing.
    return QFileDialog::getOpenFileName(
        parent, session_text("Open reference log"), folder,
        session_text("Performance logs") + " (*.csv);;" + session_text("All files") + " (*)");
}

// " (time stamps in milliseconds)" for a log whose clock is not in seconds.
QString clock_caption(ClockUnit unit)
{
    // An empty note means the clock needs no remark, and the caption is then empty rather than
    // empty brackets.
    const std::string_view note = clock_note(unit);
    return note.empty() ? QString() : " (" + session_text(std::string(note)) + ")";
}

}  // namespace

// The choosers start as the real dialogs and can be replaced afterwards, since the code that calls
// them checks them for emptiness first.
SessionTab::SessionTab(QWidget* parent, SharedValue<IncidentThresholds>& thresholds)
    : choose_reference_file(choose_with_dialog), choose_report_file(choose_report_file_with_dialog),
      thresholds_(thresholds)
{
    page = new QFrame(parent);

    session_label = new QLabel(page);
    reference_label = new QLabel(page);
    // An app's and a file's names, never markup.
    session_label->setTextFormat(Qt::PlainText);
    reference_label->setTextFormat(Qt::PlainText);
    open_reference_button = new QPushButton(session_text("Open reference log\u2026"), page);
    copy_button = new QPushButton(session_text("Copy summary"), page);
    QObject::connect(open_reference_button, &QPushButton::clicked, page, [this] { open_reference_log(); });
    QObject::connect(copy_button, &QPushButton::clicked, page, [this] { copy_summary(); });
    save_report_button = new QPushButton(session_text("Save report\u2026"), page);
    QObject::connect(save_report_button, &QPushButton::clicked, page, [this] { save_report(); });
    add_history_button = new QPushButton(session_text("Add to history"), page);
    QObject::connect(add_history_button, &QPushButton::clicked, page, [this] {
        if (on_add_to_history)
            on_add_to_history();
    });
    history_label = new QLabel(page);
    history_label->setTextFormat(Qt::PlainText);
    rename_mark_button = new QPushButton(session_text("Rename mark\u2026"), page);
    rename_mark_button->setEnabled(false);
    QObject::connect(rename_mark_button, &QPushButton::clicked, page, [this] { rename_mark(); });
    // Two dialogs: pick a mark, with the last one preselected, then edit its name starting from
    // the current one; cancelling either, or a name that is empty after trimming, yields nothing.
    // The returned index is the chosen name's position in names.
    choose_mark_name = [](QWidget* parent, const QStringList& names) -> std::optional<std::pair<int, QString>> {
        bool chosen = false;
        const QString which = QInputDialog::getItem(parent, session_text("Rename mark"), session_text("Mark:"), names,
                                                    names.size() - 1, false, &chosen);
        if (!chosen)
            return std::nullopt;
        const QString name = QInputDialog::getText(parent, session_text("Rename mark"), session_text("New name:"),
                                                   QLineEdit::Normal, which, &chosen)
                                 .trimmed();
        if (!chosen || name.isEmpty())
            return std::nullopt;
        return std::pair{static_cast<int>(names.indexOf(which)), name};
    };

    summary_ = std::make_unique<SessionSummaryTable>(page);
    summary_table = summary_->table;

    const IncidentThresholds initial = thresholds_.get();
    fps_share_box = new QSpinBox(page);
    fps_share_box->setRange(1, 100);
    fps_share_box->setSuffix(" %");
    // Thresholds hold the FPS share as a fraction and the box shows a rounded percent, for example
    // 0.25 becomes 25.5 before truncation and shows as 25 %.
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
    // Each change writes both boxes to the shared thresholds; the reviewer reads them on its next
    // pass, so the tab recomputes nothing itself here.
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
    // Activation (double-click or Enter) asks for the incident to be inspected; merely moving the
    // current row only highlights it.
    QObject::connect(incident_view, &QAbstractItemView::activated, page,
                     [this](const QModelIndex& index) { activate_incident(index.row()); });
    // Keeps the timeline's highlighted incident and the picture in step with the current row; an
    // invalid index clears the highlight and gives row -1, which show_incident_picture ignores.
    QObject::connect(incident_view->selectionModel(), &QItemSelectionModel::currentRowChanged, page,
                     [this](const QModelIndex& current) {
                         timeline->select_incident(current.isValid() ? std::optional<std::size_t>(current.row())
                                                                     : std::nullopt);
                         show_incident_picture(current.row());
                     });
    pictures = std::make_unique<SessionPictures>(page);

    timeline = std::make_unique<SessionTimeline>(page);
    timeline->on_incident_clicked = [this](std::size_t row) { incident_clicked(row); };
    timeline->on_sample_activated = [this](std::size_t sample) { inspect_sample(sample); };
    timeline->on_selection_changed = [this] { summarize_selection(); };
    timeline->on_sample_hovered = [this](std::size_t sample) { pictures->show_nearest(sample); };
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), page);
    // The shortcut fires only while focus is on the page or one of its children, so Escape in
    // other tabs does not clear this selection.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, page, [this] { clear_selection(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(open_reference_button);
    buttons->addWidget(copy_button);
    buttons->addWidget(save_report_button);
    buttons->addWidget(rename_mark_button);
    buttons->addWidget(add_history_button);
    buttons->addWidget(history_label, 1);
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
    limits->addWidget(heading, 0, 0, 2, 1, Qt::AlignLeft | Qt::AlignTop);
    limits->addWidget(new QLabel(session_text("FPS below (% of refresh rate)"), page), 0, 1);
    limits->addWidget(fps_share_box, 0, 2);
    limits->addWidget(new QLabel(session_text("Temperature at or above (\u2103)"), page), 1, 1);
    limits->addWidget(temperature_box, 1, 2);
    limits->setColumnStretch(0, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(timeline->widget, 3);
    right->addLayout(limits);
    cause_counts_label = new QLabel(page);
    cause_counts_label->setTextFormat(Qt::PlainText);
    cause_counts_label->setWordWrap(true);
    right->addWidget(cause_counts_label);
    auto* below = new QHBoxLayout;
    below->addWidget(incident_view, 1);
    below->addWidget(pictures->widget, 0);
    right->addLayout(below, 1);

    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->addLayout(left, 0);
    outer->addSpacing(12);
    outer->addLayout(right, 1);

    // The reader's result always comes back through take_reference, which restores what
    // open_reference changed.
    reference_reader = std::make_unique<ReferenceReader>(
        page, [this](ReferenceReader::Result result) { take_reference(std::move(result)); });

    // Shows the state without a review before the first one arrives.
    show_labels();
    show_summary();
}

SessionTab::~SessionTab()
{
    // The page outlives the tab for a moment; its list must not call back here.
    QObject::disconnect(incident_view->selectionModel(), nullptr, page, nullptr);
    // The cursor pushed by open_reference is still on while a read is running, so it is popped
    // here to keep the application's cursor stack balanced.
    if (reading_reference())
        QApplication::restoreOverrideCursor();
}

void SessionTab::set_thresholds()
{
    // Rebuilt from both boxes so a change in one never loses the other's value; for example 25 %
    // is stored as 0.25.
    thresholds_.set(IncidentThresholds{.fps_share = fps_share_box->value() / 100.0,
                                       .temperature = temperature_box->value()});
}

bool SessionTab::has_session_samples() const
{
    return review_ && review_->sample_count > 0;
}

void SessionTab::show_review(std::shared_ptr<const SessionReview> review)
{
    // The old review is kept only for show_incidents, which compares it with the new one to decide
    // whether the current row can stay.
    std::shared_ptr<const SessionReview> previous = std::move(review_);
    review_ = std::move(review);
    timeline->show_review(review_);
    // Runs after the timeline has taken the new review, so the selection it reads belongs to the
    // new samples' view.
    summarize_selection();
    show_labels();
    show_summary();
    show_incidents(previous);
    const auto is_moment = [](const Marker& m) { return m.kind == MarkerKind::moment; };
    // Renaming is offered only when at least one marker is a moment.
    rename_mark_button->setEnabled(review_ &&
                                   std::any_of(review_->markers->begin(), review_->markers->end(), is_moment));
}

void SessionTab::rename_mark()
{
    if (!review_ || !choose_mark_name || !on_rename_mark)
        return;
    // names and indices run side by side: the chooser's index counts moment marks only, and
    // indices maps it back into the full list. For markers [stretch, moment A, moment B], names
    // are A and B, indices 1 and 2, and choosing B passes 2.
    QStringList names;
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < review_->markers->size(); ++i) {
        const Marker& marker = (*review_->markers)[i];
        if (marker.kind != MarkerKind::moment)
            continue;
        names << QString::fromStdString(marker.name);
        indices.push_back(i);
    }
    if (names.isEmpty())
        return;
    const auto chosen = choose_mark_name(page, names);
    // The range check turns any index outside the moment list, such as -1, into no rename.
    if (!chosen || chosen->first < 0 || static_cast<std::size_t>(chosen->first) >= indices.size())
        return;
    on_rename_mark(indices[static_cast<std::size_t>(chosen->first)], chosen->second.toStdString());
}

void SessionTab::show_labels()
{
    // A space is added only when the translated label ends in a colon, so a translation without
    // one is left as it is.
    QString session = session_text("This session:");
    if (session.endsWith(':'))
        session += ' ';
    // No app, an app without samples, and an app with samples each get their own text; only the
    // last carries the clock caption.
    if (!review_ || !review_->app)
        session += session_text("no app shown");
    else if (review_->sample_count == 0)
        session += QString::fromStdString(*review_->app) + " (" + session_text("no samples") + ")";
    else
        session += QString::fromStdString(*review_->app) + clock_caption(review_->summary.clock_unit);
    session_label->setText(session);

    // The label shows only the file's name and the tooltip its full path.
    if (reference_) {
        reference_label->setText(QString::fromStdString(
                                     labelled("Reference:", path_to_utf8(reference_->file.filename()))) +
                                 clock_caption(reference_->summary.clock_unit));
        reference_label->setToolTip(plain_tool_tip(QString::fromStdString(path_to_utf8(reference_->file))));
    } else {
        reference_label->setText(QString::fromStdString(labelled("Reference:", text_of("none"))));
        reference_label->setToolTip({});
    }
}

SummaryFigures SessionTab::summary_figures() const
{
    SummaryFigures figures;
    if (review_)
        figures.session = review_->summary;
    figures.session_has_samples = has_session_samples();
    if (reference_)
        figures.reference = reference_->summary;
    figures.selection = selection_summary_;
    if (review_)
        figures.stretches = stretch_columns(review_->stretches, reference_ ? &reference_->stretches : nullptr);
    // A heading needs both a timeline selection and a review, since the clock comes from the
    // review's timeline; the range's first and last samples are turned into seconds on that clock.
    if (const auto& range = timeline->selection(); range && review_) {
        // The selection's first and last sample on the log's clock.
        const SessionClock& clock = review_->timeline->clock;
        figures.selection_heading = session_text("Selection") +
                                    QString(" (%1\u2013%2 s)")
                                        .arg(QString::fromStdString(seconds_text(clock.time_of(range->first))),
                                             QString::fromStdString(seconds_text(clock.time_of(range->last))));
    }
    return figures;
}

void SessionTab::show_summary()
{
    summary_->show(summary_figures());
    // A reference that has just been read shows on the timeline too.
    timeline->show_reference(reference_ ? reference_->samples : nullptr);
}

void SessionTab::summarize_selection()
{
    const auto& range = timeline->selection();
    const bool had = selection_summary_.has_value();
    // The range must lie within the current samples; with 100 samples a range ending at 99 is
    // summarized, while one ending at 100 gives no selection summary.
    if (range && review_ && range->last < review_->samples->size()) {
        const std::span<const ZarvoData> all(*review_->samples);
        // A part of the session counts in the session's unit.
        selection_summary_ =
            summarize_session(all.subspan(range->first, range->count()), review_->summary.clock_unit);
    } else {
        selection_summary_.reset();
    }
    // The table is redrawn only when there was or is a selection, so reviews without one skip this
    // extra redraw.
    if (had || selection_summary_)
        summary_->show(summary_figures());
}

void SessionTab::clear_selection()
{
    timeline->set_selection(std::nullopt);
    summarize_selection();
}

void SessionTab::show_incidents(const std::shared_ptr<const SessionReview>& previous)
{
    IncidentModel* model = incident_model_;
    const QString counts = review_ ? cause_count_text(review_->causes) : QString();
    cause_counts_label->setText(counts);
    // The cause counts line hides when there is no review or no text for it.
    cause_counts_label->setVisible(!counts.isEmpty());
    const bool same_app = previous && review_ && previous->app == review_->app;
    // With the same app, incidents and causes, the model only takes the new review and the view
    // keeps its row and scroll untouched.
    if (same_app && previous->incidents == review_->incidents && previous->causes == review_->causes) {
        model->set_review(review_, true);
        return;
    }
    // The view may stand on another row, or on none, once the list is new.
    const auto follow_current = qScopeGuard([this] {
        const QModelIndex now = incident_view->currentIndex();
        timeline->select_incident(now.isValid() ? std::optional<std::size_t>(now.row()) : std::nullopt);
    });
    // The row the user stands on stays current when its incident is still listed.
    std::optional<Incident> current;
    const QModelIndex at = incident_view->currentIndex();
    // The current incident is remembered only for the same app and a row that the previous list
    // really had.
    if (same_app && at.isValid() && static_cast<std::size_t>(at.row()) < previous->incidents.size())
        current = previous->incidents[static_cast<std::size_t>(at.row())];
    // The scroll position is read before the model takes the new review and put back afterwards.
    const int scrolled = incident_view->verticalScrollBar()->value();

    model->set_review(review_, false);

    if (current && review_) {
        const auto& incidents = review_->incidents;
        // The search by first sample, then kind, needs the incidents sorted that way; a match on
        // both keeps the user's incident current even when others before it were added or removed.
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
    // One read at a time: a second request while reading is ignored.
    if (reading_reference())
        return;
    try {
        // Exceptions from the chooser or from starting the read are logged rather than passed to
        // Qt's event loop.
        const QString chosen = choose_reference_file ? choose_reference_file(page, reference_start_folder()) : QString();
        if (chosen.isEmpty())
            return;
        open_reference(path_from_utf8(chosen.toStdString()));
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
    }
}

void SessionTab::open_reference(const std::filesystem::path& file)
{
    if (reading_reference())
        return;
    // The button is disabled and the cursor pushed here; take_reference undoes both however the
    // read ends.
    open_reference_button->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The window stays responsive while the log is read; a long read
    // shows its progress and can be cancelled.
    reference_reader->start(file);
}

void SessionTab::show_history_outcome(const QString& text) const { history_label->setText(text); }

void SessionTab::take_reference(ReferenceReader::Result result)
{
    using End = ReferenceReader::Result::End;
    QApplication::restoreOverrideCursor();
    open_reference_button->setEnabled(true);
    // A cancelled read ends silently; any other failure logs either the exception or the stall and
    // tells the user.
    if (result.end == End::cancelled)
        return;
    if (result.end != End::read) {
        if (result.failure)
            set_log_text(error_report(result.failure));
        else
            set_log_text("the reference log " + path_to_utf8(result.file) + " did not answer; its reading was abandoned");
        show_notice(text_of("Reference log"), reference_failure_text(result, reference_reader->timing.stall_limit));
        return;
    }
    // The reference is replaced only after a complete read, so a failed or cancelled one leaves
    // the previous reference in place.
    reference_ = ReferenceLog{result.file, std::move(result.samples), std::move(result.summary),
                              std::move(result.stretches), std::move(result.markers)};
    show_labels();
    show_summary();
}

std::string SessionTab::summary_clipboard_text() const
{
    return SessionSummaryTable::clipboard_text(summary_figures());
}

void SessionTab::copy_summary()
{
    try {
        QGuiApplication::clipboard()->setText(QString::fromStdString(summary_clipboard_text()));
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
    }
}

std::optional<fs::path> SessionTab::save_report()
{
    try {
        // The input's spans point into the review's and the reference's samples, which review_ and
        // reference_ keep alive while the report is saved.
        ReportInput input = session_report_input(review_.get(), reference_ ? &*reference_ : nullptr);
        // The pictures of this session's screen go in too.
        if (review_ && review_->app && !pictures->captures().captures.empty())
            input.screens = ReportScreens{pictures->folder(), pictures->captures()};
        return save_session_report(page, input, choose_report_file);
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
        return std::nullopt;
    }
}

void SessionTab::activate_incident(int row)
{
    try {
        // Rows outside the incident list and reviews without an app do nothing; on_inspect gets
        // the app, the incident's worst sample and the size of the list it belongs to.
        if (!review_ || !review_->app || row < 0 || static_cast<std::size_t>(row) >= review_->incidents.size())
            return;
        if (on_inspect)
            on_inspect(*review_->app, review_->incidents[static_cast<std::size_t>(row)].worst, review_->sample_count);
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
    }
}

void SessionTab::inspect_sample(std::size_t sample)
{
    try {
        // A sample outside the reviewed list is ignored rather than passed on.
        if (review_ && review_->app && sample < review_->sample_count && on_inspect)
            on_inspect(*review_->app, sample, review_->sample_count);
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
    }
}

void SessionTab::show_captures(const std::filesystem::path& folder, const CaptureList& list)
{
    pictures->show_captures(folder, list);
}

void SessionTab::show_incident_picture(int row)
{
    // Only valid rows of the current review show a picture; the picture nearest the incident's
    // worst sample is chosen.
    if (review_ && row >= 0 && static_cast<std::size_t>(row) < review_->incidents.size())
        pictures->show_nearest(review_->incidents[static_cast<std::size_t>(row)].worst);
}

void SessionTab::incident_clicked(std::size_t row)
{
    // Rows past the model's end are ignored; setting the current index fires currentRowChanged,
    // which also highlights the incident on the timeline and shows its picture.
    if (row >= static_cast<std::size_t>(incident_model_->rowCount()))
        return;
    const QModelIndex index = incident_model_->index(static_cast<int>(row), 0);
    incident_view->setCurrentIndex(index);
    incident_view->scrollTo(index);
}

}  // namespace zarvo
