#pragma once
// The Session tab's summary table: this session, the reference, the change
// between them and the selected range, one row per summary figure; and the
// same as tab-separated text for the clipboard.

#include "Data/session_compare.h"
#include "Data/session_markers.h"
#include "Data/session_summary.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QTableWidget;
class QWidget;

namespace zarvo {

// A stretch's column: its summary and, with a reference that has a stretch of
// the same name, the change against that one.
struct StretchColumn {
    std::string name;
    SessionSummary summary;
    std::optional<SessionComparison> comparison;
};

// The columns of the session's stretches; compared by name with the
// reference's when there is one.
std::vector<StretchColumn> stretch_columns(const std::vector<StretchSummary>& session,
                                           const std::vector<StretchSummary>* reference);

// What the table shows: the session's summary (and whether it has samples),
// the reference's and a selection's when there are.
struct SummaryFigures {
    SessionSummary session = summarize_session({});
    bool session_has_samples = false;
    std::optional<SessionSummary> reference;
    std::optional<SessionSummary> selection;
    QString selection_heading;  // "Selection (120–480 s)"
    // One column per stretch of the session, after the selection's.
    std::vector<StretchColumn> stretches;
};

class SessionSummaryTable {
public:
    static constexpr int caption_column = 0;
    static constexpr int session_column = 1;
    static constexpr int reference_column = 2;
    static constexpr int change_column = 3;
    static constexpr int selection_column = 4;

    explicit SessionSummaryTable(QWidget* parent);

    void show(const SummaryFigures& figures);
    // The shown summary, or the comparison, then the selection's summary
    // after a blank line.
    static std::string clipboard_text(const SummaryFigures& figures);

    QTableWidget* table = nullptr;

private:
    void show_stretches(const std::vector<StretchColumn>& stretches);
};

}  // namespace zarvo
