/*
 * Serves the review's incidents to Qt views as a five-column table, reading every cell straight
 * from the shared review it holds. The review's `causes` run in step with its incidents by index.
 * The cause and evidence texts come from the cause wording unit, and the start time comes from the
 * review's timeline clock.
 */
#include "Session/incident_model.h"

#include "Data/session_text.h"
#include "Session/incident_cause_text.h"
#include "Session/session_caption.h"

#include <algorithm>
#include <array>
#include <climits>

namespace zarvo {

// With `same_rows` the pointer is swapped without reset signals, so views keep their rows,
// selection and scroll. This is only right when the new review lists the same incidents in the
// same order.
void IncidentModel::set_review(std::shared_ptr<const SessionReview> review, bool same_rows)
{
    if (same_rows) {
        review_ = std::move(review);
        return;
    }
    beginResetModel();
    review_ = std::move(review);
    endResetModel();
}

int IncidentModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has children; with no review yet the table is empty.
    if (parent.isValid() || !review_)
        return 0;
    // Qt counts rows in int, so a larger list shows only its first INT_MAX incidents.
    return static_cast<int>(std::min<std::size_t>(review_->incidents.size(), INT_MAX));
}

int IncidentModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : column_count;
}

QVariant IncidentModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Incident& incident = review_->incidents[static_cast<std::size_t>(index.row())];
    const std::size_t at = static_cast<std::size_t>(index.row());
    // `causes` may be shorter than `incidents`, and a row past its end counts as having no cause.
    const std::optional<CauseFinding>& found =
        at < review_->causes.size() ? review_->causes[at] : std::optional<CauseFinding>();
    // The text columns sit on the left and the numeric columns on the right.
    if (role == Qt::TextAlignmentRole)
        return index.column() == kind || index.column() == cause ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                                                 : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole) {
        // The evidence first: hovering is how the figures behind a cause are read.
        const QString hint = session_text("Double-click to show it on the Performance tab");
        return found ? evidence_text_of(found) + "\n" + hint : hint;
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case kind:
        return session_text(std::string(incident_caption(incident.kind)));
    case start:
        // On the log's own clock, as the timeline places it.
        return QString::fromStdString(seconds_text(review_->timeline->clock.time_of(incident.first)));
    case length:
        return QString::number(static_cast<qulonglong>(incident.length));
    case worst:
        return QString::fromStdString(worst_value_cell(incident));
    case cause:
        return cause_text(found);
    default:
        return {};
    }
}

QVariant IncidentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The captions follow the order of the Column enum and are translated on each call.
    static const std::array<const char*, column_count> captions = {"Kind", "Start (s)", "Length (samples)",
                                                                   "Worst value", "Cause"};
    return section >= 0 && section < column_count ? session_text(captions[static_cast<std::size_t>(section)])
                                                  : QVariant();
}

}  // namespace zarvo
