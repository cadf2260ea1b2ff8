/*
 * Supplies the QCustomPlot pieces the session timeline draws with. Swatch sizes itself in
 * minimumOuterSizeHint with the same text measure draw uses, so the legend layout matches what is
 * painted. SpanShading keeps only its span list and maps each span through the pane's bottom axis
 * at paint time, so it follows range changes without being set again.
 */
#include "Graph/timeline_drawing.h"

#include <algorithm>
#include <cmath>

namespace zarvo {

QColor kind_colour(IncidentKind kind, int alpha)
{
    QColor colour;
    switch (kind) {
    case IncidentKind::low_fps:
        colour = QColor(0xFF, 0x8C, 0x00);
        break;
    case IncidentKind::invalid_frames:
        colour = QColor(0xDC, 0x14, 0x3C);
        break;
    case IncidentKind::cpu_temperature:
        colour = QColor(0x94, 0x00, 0xD3);
        break;
    case IncidentKind::gpu_temperature:
        colour = QColor(0x00, 0x8B, 0x8B);
        break;
    }
    colour.setAlpha(alpha);
    return colour;
}

void set_strokes(QCPGraph* graph, const std::vector<ColumnExtremes>& columns)
{
    QVector<double> keys;
    QVector<double> values;
    keys.reserve(static_cast<qsizetype>(2 * columns.size()));
    values.reserve(static_cast<qsizetype>(2 * columns.size()));
    for (const ColumnExtremes& c : columns) {
        keys.push_back(c.x);
        values.push_back(c.low);
        // Equal low and high give one point; otherwise two at the same x, so the line draws a
        // vertical stroke, then joins the next column's low.
        if (c.high != c.low) {
            keys.push_back(c.x);
            values.push_back(c.high);
        }
    }
    // true tells QCustomPlot the keys are already sorted, so columns must come in rising x.
    graph->setData(keys, values, true);
}

// low and high are in-out: the caller seeds them, e.g. +inf and −inf; non-finite points are
// skipped.
void widen(const QCPGraph* graph, double& low, double& high)
{
    for (const QCPGraphData& point : *graph->data()) {
        if (std::isfinite(point.value)) {
            low = std::min(low, point.value);
            high = std::max(high, point.value);
        }
    }
}

Swatch::Swatch(QCPLegend* legend, QBrush brush, QPen pen, QString text)
    : QCPAbstractLegendItem(legend), brush_(std::move(brush)), pen_(std::move(pen)), text_(std::move(text))
{
}

void Swatch::draw(QCPPainter* painter)
{
    const QSize icon = mParentLegend->iconSize();
    painter->setFont(mFont);
    painter->setPen(QPen(mTextColor));
    // Zero width with TextDontClip lets the box grow to the text; the row is as tall as text or
    // icon, whichever is larger, with the icon centred.
    const QRect text_box = painter->fontMetrics().boundingRect(0, 0, 0, icon.height(), Qt::TextDontClip, text_);
    const int height = std::max(text_box.height(), icon.height());
    const QRect icon_box(mRect.left(), mRect.top() + (height - icon.height()) / 2, icon.width(), icon.height());
    painter->drawText(mRect.x() + icon.width() + mParentLegend->iconTextPadding(), mRect.y(), text_box.width(),
                      height, Qt::TextDontClip, text_);
    painter->save();
    if (brush_.style() != Qt::NoBrush)
        painter->fillRect(icon_box, brush_);
    if (pen_.style() != Qt::NoPen) {
        painter->setPen(pen_);
        const int y = icon_box.center().y();
        painter->drawLine(QLineF(icon_box.left(), y, icon_box.right(), y));
    }
    painter->restore();
}

QSize Swatch::minimumOuterSizeHint() const
{
    const QSize icon = mParentLegend->iconSize();
    const QFontMetrics metrics(mFont);
    const QRect text_box = metrics.boundingRect(0, 0, 0, icon.height(), Qt::TextDontClip, text_);
    return {icon.width() + mParentLegend->iconTextPadding() + text_box.width() + mMargins.left() + mMargins.right(),
            std::max(text_box.height(), icon.height()) + mMargins.top() + mMargins.bottom()};
}

SpanShading::SpanShading(QCustomPlot* plot, QCPAxisRect* rect)
    : QCPLayerable(plot, QStringLiteral("main")), rect_(rect)
{
    // Makes the plot the QObject parent, so the layerable is deleted with it.
    setParent(plot);
}

QRect SpanShading::clipRect() const
{
    return rect_->rect();
}

void SpanShading::applyDefaultAntialiasingHint(QCPPainter* painter) const
{
    painter->setAntialiasing(false);
}

void SpanShading::draw(QCPPainter* painter)
{
    const QCPAxis* x = rect_->axis(QCPAxis::atBottom);
    const QRectF area = rect_->rect();
    for (const auto& [span, colour] : spans_) {
        const double a = x->coordToPixel(span.begin);
        const double b = x->coordToPixel(span.end);
        // min and max allow either axis direction, bottom + 1 covers the last pixel row, and the
        // intersection keeps partly visible spans inside the pane.
        const QRectF box(QPointF(std::min(a, b), area.top()), QPointF(std::max(a, b), area.bottom() + 1));
        painter->fillRect(box.intersected(area), colour);
    }
}

}  // namespace zarvo
