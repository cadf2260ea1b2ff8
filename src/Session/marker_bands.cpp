/*
 * Draws a timeline pane's markers as a QCustomPlot layerable on the "main" layer. `set` turns the
 * markers into bands and lines in the log's seconds, and `draw` maps them to pixels through the
 * rect's bottom axis on every repaint. Clipping to the axis rect keeps them inside their own pane.
 */
#include "Session/marker_bands.h"

#include "Graph/timeline_layout.h"

#include <array>

namespace zarvo {

namespace {

const QColor moment_colour(90, 40, 140);

}  // namespace

// The palette cycles every six stretches: n = 7 takes index 1, the green. Only the alpha differs
// between the fill (45), the edges (200) and the label (255).
QColor stretch_colour(std::size_t n, int alpha)
{
    static const std::array<QColor, 6> palette{QColor(46, 134, 193), QColor(39, 174, 96),  QColor(211, 84, 0),
                                               QColor(142, 68, 173), QColor(22, 160, 133), QColor(192, 57, 43)};
    QColor colour = palette[n % palette.size()];
    colour.setAlpha(alpha);
    return colour;
}

MarkerBands::MarkerBands(QCustomPlot* plot, QCPAxisRect* rect) : QCPLayerable(plot, QStringLiteral("main")), rect_(rect)
{
    // Parenting to the plot ties this object's lifetime to the plot's.
    setParent(plot);
}

void MarkerBands::set(const SessionMarkers& markers, const SessionClock& clock)
{
    // Both lists are rebuilt from scratch, so a call with fewer markers leaves none of the old
    // ones behind.
    bands_.clear();
    lines_.clear();
    for (const Stretch& stretch : markers.stretches) {
        const TimeSpan span = samples_span(stretch.first, stretch.last, clock);
        // A stretch that was never stopped gets an arrow after its name, showing it runs on.
        bands_.push_back({span.begin, span.end,
                          QString::fromStdString(stretch.name) +
                              (stretch.never_stopped ? QStringLiteral(" \u2192") : QString())});
    }
    for (const PlacedMarker& moment : markers.moments)
        lines_.push_back({clock.time_of(moment.first), QString::fromStdString(moment.name)});
}

QRect MarkerBands::clipRect() const
{
    // Drawing is clipped to this pane's axis rect, so a band does not spill into the other panes.
    return rect_->rect();
}

void MarkerBands::applyDefaultAntialiasingHint(QCPPainter* painter) const
{
    // With antialiasing off, the one-pixel edges and dashes stay crisp.
    painter->setAntialiasing(false);
}

void MarkerBands::draw(QCPPainter* painter)
{
    const QCPAxis* x = rect_->axis(QCPAxis::atBottom);
    const QRectF area = rect_->rect();
    QFont font = painter->font();
    // Labels are drawn at 85 % of the plot font, and that height sets the spacing of the label
    // rows.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    const double line_height = metrics.height();

    // Labels step down a line for each band that starts under the one before.
    int row = 0;
    double last_label_end = -1e300;
    for (std::size_t n = 0; n < bands_.size(); ++n) {
        const double a = x->coordToPixel(bands_[n].begin);
        const double b = x->coordToPixel(bands_[n].end);
        // Taking the min and max of the two ends copes with a reversed axis. Adding 1 to the
        // bottom lets the band cover the area's last pixel row.
        const QRectF band(QPointF(std::min(a, b), area.top()), QPointF(std::max(a, b), area.bottom() + 1));
        // A band wholly outside the visible range is skipped, so it moves no label row.
        if (!band.intersects(area))
            continue;
        painter->fillRect(band.intersected(area), stretch_colour(n, 45));
        painter->setPen(QPen(stretch_colour(n, 200), 1));
        painter->drawLine(QPointF(band.left(), area.top()), QPointF(band.left(), area.bottom()));
        painter->drawLine(QPointF(band.right(), area.top()), QPointF(band.right(), area.bottom()));
        const QString& text = bands_[n].label;
        // The label hugs the band's left edge but is pushed inside the area when the band starts
        // off-screen to the left.
        const double left = std::max(band.left(), area.left()) + 3;
        // A label starting left of the previous label's right end steps down a row; otherwise it
        // goes back to the top. For example, if the last label ended at x = 180, a band whose
        // label starts at 150 takes row 1, and the next one at 300 returns to row 0.
        row = left < last_label_end ? row + 1 : 0;
        const QRectF box(left, area.top() + 2 + row * line_height, metrics.horizontalAdvance(text) + 4, line_height);
        painter->fillRect(box, QColor(255, 255, 255, 210));
        painter->setPen(stretch_colour(n, 255).darker(130));
        painter->drawText(box, Qt::AlignCenter, text);
        last_label_end = box.right();
    }

    for (const Line& moment : lines_) {
        const double at = x->coordToPixel(moment.at);
        // Moments outside the area are skipped. Their labels sit along the bottom, right of the
        // line, and are not stacked.
        if (at < area.left() || at > area.right())
            continue;
        painter->setPen(QPen(moment_colour, 1.5, Qt::DashLine));
        painter->drawLine(QPointF(at, area.top()), QPointF(at, area.bottom()));
        const QString& text = moment.label;
        const QRectF box(at + 3, area.bottom() - line_height - 2, metrics.horizontalAdvance(text) + 4, line_height);
        painter->fillRect(box, QColor(255, 255, 255, 210));
        painter->setPen(moment_colour);
        painter->drawText(box, Qt::AlignCenter, text);
    }
}

}  // namespace zarvo
