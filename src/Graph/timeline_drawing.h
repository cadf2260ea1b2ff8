#pragma once
// The pieces the Session timeline draws with on QCustomPlot: its colours,
// the reduced strokes as a line, the incidents' spans shaded across a pane
// and the legend's swatches. The timeline widget only puts them together.

#include "Data/session_incidents.h"
#include "Graph/timeline_layout.h"

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QString>
#include <qcustomplot.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace zarvo {

namespace timeline_colours {
// The live charts' colours for this session; the reference dashed in grey.
inline const QColor session_colour(0x00, 0x80, 0x00);
inline const QColor second_colour(0x00, 0x00, 0xFF);
inline const QColor reference_colour(0x50, 0x50, 0x50);
inline const QColor limit_colour(0x8B, 0x00, 0x00);
inline const QColor selection_colour(0x46, 0x82, 0xB4);
// The spans' fill; their legend swatches are stronger.
inline constexpr int span_alpha = 60;
}  // namespace timeline_colours

// An incident kind's colour at `alpha`.
QColor kind_colour(IncidentKind kind, int alpha);

// The reduced strokes as a line: each column's low, then its high.
void set_strokes(QCPGraph* graph, const std::vector<ColumnExtremes>& columns);

// Widens [low, high] to the highest and lowest finite value a graph shows.
void widen(const QCPGraph* graph, double& low, double& high);

// A legend entry that is not a plottable: a filled span or a line.
class Swatch : public QCPAbstractLegendItem {
public:
    Swatch(QCPLegend* legend, QBrush brush, QPen pen, QString text);

protected:
    void draw(QCPPainter* painter) override;
    QSize minimumOuterSizeHint() const override;

private:
    QBrush brush_;
    QPen pen_;
    QString text_;
};

// The incident spans of one pane, filled straight across its height under
// the lines. Plain rectangles: a filled step graph of a few hundred spans
// costs the raster engine far more.
class SpanShading : public QCPLayerable {
public:
    SpanShading(QCustomPlot* plot, QCPAxisRect* rect);

    void set(std::vector<std::pair<TimeSpan, QColor>> spans) { spans_ = std::move(spans); }
    std::size_t size() const { return spans_.size(); }

protected:
    QRect clipRect() const override;
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    QCPAxisRect* rect_;
    std::vector<std::pair<TimeSpan, QColor>> spans_;
};

}  // namespace zarvo
