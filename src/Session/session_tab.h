#pragma once
// The Session tab: the summary of the whole log of the app that the
// Performance tab shows, its timeline, the runs of samples where it went
// wrong, and a comparison with a reference log. Everything here runs on the
// UI thread but the reading of a reference log, which runs on a short-lived
// worker.

#include "Common/shared_value.h"
#include "Data/session_incidents.h"
#include "Data/session_summary.h"
#include "Session/reference_reader.h"
#include "Session/session_report_save.h"
#include "Session/session_caption.h"
#include "Session/session_pictures.h"
#include "Session/session_review.h"
#include "Session/session_summary_table.h"
#include "Session/session_timeline.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDoubleSpinBox;
class QFrame;
class QLabel;
class QModelIndex;
class QPushButton;
class QSpinBox;
class QTableView;
class QTableWidget;
class QWidget;

namespace zarvo {

class IncidentModel;

// A reference log that was read: where it came from, its samples and their
// summary.
struct ReferenceLog {
    std::filesystem::path file;
    std::shared_ptr<const std::vector<ZarvoData>> samples;
    SessionSummary summary;
    std::vector<StretchSummary> stretches;  // of its markers
    std::vector<Marker> markers;
};

class SessionTab {
public:
    // `thresholds` is where the spin boxes put the incident thresholds for
    // the chart updater to read.
    SessionTab(QWidget* parent, SharedValue<IncidentThresholds>& thresholds);
    // A reference read still under way is left to itself; its result is dropped.
    ~SessionTab();
    SessionTab(const SessionTab&) = delete;
    SessionTab& operator=(const SessionTab&) = delete;

    // A new review of the Performance tab's samples, from the chart updater.
    void show_review(std::shared_ptr<const SessionReview> review);
    const std::shared_ptr<const SessionReview>& review() const { return review_; }
    const std::optional<ReferenceLog>& reference() const { return reference_; }

    // "Open reference log...": asks for a file and reads it on a worker; the
    // result arrives later through the event loop.
    void open_reference_log();
    // Reads `file` as the reference, as a choice in that dialog would.
    void open_reference(const std::filesystem::path& file);
    // Whether a reference read is under way.
    bool reading_reference() const { return reference_reader && reference_reader->busy(); }
    // "Copy summary": the shown summary, or the comparison, as tab-separated text.
    void copy_summary();
    // The text that copy_summary puts on the clipboard.
    std::string summary_clipboard_text() const;
    // Activating a row of the incident list.
    void activate_incident(int row);
    // "Save report...": asks for a file and writes the session report there;
    // a failure is told in a notice. The file written, if any.
    std::optional<std::filesystem::path> save_report();
    // The summary of the samples the timeline's selection holds; Esc clears it.
    const std::optional<SessionSummary>& selection_summary() const { return selection_summary_; }
    void clear_selection();

    // The pictures of the headset's screen kept for the shown log.
    void show_captures(const std::filesystem::path& folder, const CaptureList& list);

    // The file the user chooses, starting in `folder`; empty when cancelled.
    // The real file dialog by default; tests put the path in its place.
    std::function<QString(QWidget* parent, const QString& folder)> choose_reference_file;
    // The file the report is saved to, from `suggested`; empty when
    // cancelled. The real save dialog by default; tests put the path in its place.
    ChooseReportFile choose_report_file;
    // Shows the incident's worst sample on the Performance tab: the app, the
    // sample and the size of the list it lies in.
    std::function<void(const std::string& app, std::size_t sample, std::size_t sample_count)> on_inspect;
    // "Add to history": the window adds the shown session; the outcome comes
    // back through show_history_outcome.
    std::function<void()> on_add_to_history;
    void show_history_outcome(const QString& text) const;
    // "Rename mark…": which of the moments `names` (in the order of the
    // log's markers) and its new name; nothing when cancelled. Dialogs by
    // default; tests put the answer in their place.
    std::function<std::optional<std::pair<int, QString>>(QWidget* parent, const QStringList& names)> choose_mark_name;
    // Renames the marker at `index` in the review's marker list.
    std::function<void(std::size_t index, const std::string& name)> on_rename_mark;
    void rename_mark();

    QFrame* page = nullptr;
    QLabel* session_label = nullptr;
    QLabel* reference_label = nullptr;
    QPushButton* open_reference_button = nullptr;
    QPushButton* copy_button = nullptr;
    QPushButton* save_report_button = nullptr;
    QPushButton* add_history_button = nullptr;
    QLabel* history_label = nullptr;
    QPushButton* rename_mark_button = nullptr;
    QTableWidget* summary_table = nullptr;
    QSpinBox* fps_share_box = nullptr;
    QDoubleSpinBox* temperature_box = nullptr;
    QTableView* incident_view = nullptr;
    QLabel* cause_counts_label = nullptr;  // incidents by cause, above the list
    std::unique_ptr<ReferenceReader> reference_reader;
    std::unique_ptr<SessionTimeline> timeline;
    // Beside the incident list.
    std::unique_ptr<SessionPictures> pictures;

    // The summary table's columns.
    static constexpr int caption_column = SessionSummaryTable::caption_column;
    static constexpr int session_column = SessionSummaryTable::session_column;
    static constexpr int reference_column = SessionSummaryTable::reference_column;
    static constexpr int change_column = SessionSummaryTable::change_column;
    static constexpr int selection_column = SessionSummaryTable::selection_column;

private:
    void set_thresholds();
    // The summary table, and the timeline's reference, as they now stand.
    void show_summary();
    SummaryFigures summary_figures() const;
    void summarize_selection();
    void inspect_sample(std::size_t sample);
    void incident_clicked(std::size_t row);
    void show_incident_picture(int row);
    void show_labels();
    void show_incidents(const std::shared_ptr<const SessionReview>& previous);
    // On the UI thread, once a reference read has ended: its summary, or why
    // it could not be read; a cancelled read changes nothing.
    void take_reference(ReferenceReader::Result result);
    // Whether this session has samples to show beside a reference.
    bool has_session_samples() const;

    SharedValue<IncidentThresholds>& thresholds_;
    std::shared_ptr<const SessionReview> review_;
    std::optional<ReferenceLog> reference_;
    std::unique_ptr<SessionSummaryTable> summary_;
    std::optional<SessionSummary> selection_summary_;
    IncidentModel* incident_model_ = nullptr;
};

}  // namespace zarvo
