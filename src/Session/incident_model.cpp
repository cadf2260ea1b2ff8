#include "Session/incident_model.h"

#include "Data/session_text.h"
#include "Session/session_caption.h"

#include <algorithm>
#include <array>
#include <climits>

namespace zarvo {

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
    if (role == Qt::TextAlignmentRole)
        return index.column() == kind ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                      : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole)
        return session_text("Double-click to show it on the Performance tab");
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
    default:
        return {};
    }
}

QVariant IncidentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const std::array<const char*, column_count> captions = {"Kind", "Start (s)", "Length (samples)",
                                                                   "Worst value"};
    return section >= 0 && section < column_count ? session_text(captions[static_cast<std::size_t>(section)])
                                                  : QVariant();
}

}  // namespace zarvo
