#pragma once
// The Session tab's incident list: the incidents of the review it holds, one
// row each. A new review replaces the list in one step, so the UI thread's
// share of a hand-off does not grow with the number of incidents.

#include "Session/session_review.h"

#include <QAbstractTableModel>

#include <memory>

namespace zarvo {

class IncidentModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    enum Column { kind, start, length, worst, cause, column_count };

    // `same_rows`: the review lists the same incidents as the one shown, so
    // the rows stay as they are.
    void set_review(std::shared_ptr<const SessionReview> review, bool same_rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::shared_ptr<const SessionReview> review_;
};

}  // namespace zarvo
