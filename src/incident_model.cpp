/*
 * A table model that shows one row per incident of a shared session review, in four columns: kind,
 * start, length and worst value. set_review swaps the review in and resets attached views only
 * when the caller says the rows changed. rowCount, data and headerData all read the current review
 * through its shared pointer, and every caption passes through session_text.
 */
#include "incident_model.h"

#include "session_caption.h"

#include <algorithm>
#include <array>
#include <climits>

namespace zarvo {

namespace {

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

}  // namespace

// With `same_rows` the pointer is still replaced, so data() reads the new review, but views are
// not reset. Otherwise the reset brackets the swap, so no view reads rows between the old review
// and the new one.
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
    if (parent.isValid() || !review_)
        return 0;
    // Qt counts rows in int, so a list longer than INT_MAX shows only its first INT_MAX rows. A
    // missing review gives no rows.
    return static_cast<int>(std::min<std::size_t>(review_->incidents.size(), INT_MAX));
}

int IncidentModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : column_count;
}

QVariant IncidentModel::data(const QModelIndex& index, int role) const
{
    // rowCount() is 0 without a review, so the dereference below only runs when a review is set.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Incident& incident = review_->incidents[static_cast<std::size_t>(index.row())];
    // Only the kind column is left-aligned; the numbers line up on the right.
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

QVariant IncidentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by the column enum, so this order must follow kind, start, length, worst.
    static const std::array<const char*, column_count> captions = {"Kind", "Start (s)", "Length (samples)",
                                                                   "Worst value"};
    return section >= 0 && section < column_count ? session_text(captions[static_cast<std::size_t>(section)])
                                                  : QVariant();
}

}  // namespace zarvo
