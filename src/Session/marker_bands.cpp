#include "Session/marker_bands.h"

#include <array>

namespace zarvo {

namespace {

const QColor moment_colour(90, 40, 140);

}  // namespace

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
    setParent(plot);
}

QRect MarkerBands::clipRect() const
{
    return rect_->rect();
}

void MarkerBands::applyDefaultAntialiasingHint(QCPPainter* painter) const
{
    painter->setAntialiasing(false);
}

void MarkerBands::draw(QCPPainter* painter)
{
    const QCPAxis* x = rect_->axis(QCPAxis::atBottom);
    const QRectF area = rect_->rect();
    QFont font = painter->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    const double line_height = metrics.height();

    // Labels step down a line for each band that starts under the one before.
    int row = 0;
    double last_label_end = -1e300;
    for (std::size_t n = 0; n < markers_.stretches.size(); ++n) {
        const Stretch& stretch = markers_.stretches[n];
        // A sample covers half a second on each side of its place.
        const double a = x->coordToPixel(static_cast<double>(stretch.first) - 0.5);
        const double b = x->coordToPixel(static_cast<double>(stretch.last) + 0.5);
        const QRectF band(QPointF(std::min(a, b), area.top()), QPointF(std::max(a, b), area.bottom() + 1));
        if (!band.intersects(area))
            continue;
        painter->fillRect(band.intersected(area), stretch_colour(n, 45));
        painter->setPen(QPen(stretch_colour(n, 200), 1));
        painter->drawLine(QPointF(band.left(), area.top()), QPointF(band.left(), area.bottom()));
        painter->drawLine(QPointF(band.right(), area.top()), QPointF(band.right(), area.bottom()));
        const QString text = QString::fromStdString(stretch.name) + (stretch.never_stopped ? QStringLiteral(" \u2192") : QString());
        const double left = std::max(band.left(), area.left()) + 3;
        row = left < last_label_end ? row + 1 : 0;
        const QRectF box(left, area.top() + 2 + row * line_height, metrics.horizontalAdvance(text) + 4, line_height);
        painter->fillRect(box, QColor(255, 255, 255, 210));
        painter->setPen(stretch_colour(n, 255).darker(130));
        painter->drawText(box, Qt::AlignCenter, text);
        last_label_end = box.right();
    }

    for (const PlacedMarker& moment : markers_.moments) {
        const double at = x->coordToPixel(static_cast<double>(moment.first));
        if (at < area.left() || at > area.right())
            continue;
        painter->setPen(QPen(moment_colour, 1.5, Qt::DashLine));
        painter->drawLine(QPointF(at, area.top()), QPointF(at, area.bottom()));
        const QString text = QString::fromStdString(moment.name);
        const QRectF box(at + 3, area.bottom() - line_height - 2, metrics.horizontalAdvance(text) + 4, line_height);
        painter->fillRect(box, QColor(255, 255, 255, 210));
        painter->setPen(moment_colour);
        painter->drawText(box, Qt::AlignCenter, text);
    }
}

}  // namespace zarvo
