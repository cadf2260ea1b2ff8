#include "Graph/chart_canvas.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <qcustomplot.h>

#include <cmath>
#include <limits>

namespace zarvo {

namespace {

const char* const cells_name = "zarvo_chart_cells";
const char* const edge_name = "zarvo_figure_edge";
const char* const cell_property = "zarvo_chart_cell";

QColor colour_of(std::uint32_t rgb)
{
    return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | rgb));
}

// A one-pixel border round the whole figure in the edge colour.
class FigureEdge : public QCPLayerable {
public:
    explicit FigureEdge(QCustomPlot* figure) : QCPLayerable(figure, QStringLiteral("background"))
    {
        setParent(figure);
        setObjectName(QLatin1String(edge_name));
    }

protected:
    // Layers clip their children one pixel short at the bottom; the edge
    // needs the figure's last row too.
    QRect clipRect() const override { return mParentPlot->viewport().adjusted(0, 0, 0, 1); }
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override { painter->setAntialiasing(false); }
    void draw(QCPPainter* painter) override
    {
        painter->setPen(QPen(colour_of(edge_colour), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(mParentPlot->viewport().adjusted(0, 0, -1, -1));
    }
};

QCPLayoutInset* find_cells(const QCustomPlot& figure)
{
    QCPLayoutGrid* grid = figure.plotLayout();
    for (int i = 0; i < grid->elementCount(); ++i) {
        auto* inset = qobject_cast<QCPLayoutInset*>(grid->elementAt(i));
        if (inset && inset->objectName() == QLatin1String(cells_name))
            return inset;
    }
    return nullptr;
}

// The layout that holds the charts, each at its cell's fractions of the
// figure. The library's own default chart gives way to it.
QCPLayoutInset* cells(QCustomPlot* figure)
{
    if (QCPLayoutInset* found = find_cells(*figure))
        return found;
    figure->clearPlottables();
    figure->clearItems();
    figure->setAutoAddPlottableToLegend(false);
    QCPLayoutGrid* grid = figure->plotLayout();
    grid->clear();
    grid->setAutoMargins(QCP::msNone);
    grid->setMargins(QMargins());
    auto* inset = new QCPLayoutInset;
    inset->setObjectName(QLatin1String(cells_name));
    grid->addElement(0, 0, inset);
    inset->setAutoMargins(QCP::msNone);
    inset->setMargins(QMargins());
    return inset;
}

int cell_of(const QCPAxisRect* chart)
{
    bool ok = false;
    const int cell = chart->property(cell_property).toInt(&ok);
    return ok ? cell : 0;
}

QCPAxisRect* make_chart(QCustomPlot* figure, int cell)
{
    const CellArea area = cell_area(cell);
    auto* chart = new QCPAxisRect(figure, true);
    chart->setProperty(cell_property, cell);
    // The cell's area is the plotting area itself; tick and axis labels are
    // drawn into the gaps around it.
    chart->setAutoMargins(QCP::msNone);
    chart->setMargins(QMargins());
    chart->setBackground(QBrush(Qt::white));
    cells(figure)->addElement(chart, QRectF(area.left, area.top, area.width, area.height));
    return chart;
}

// Lines, marker, legend and multipliers go; the axes stay and are relabelled.
void clear_chart(QCustomPlot* figure, QCPAxisRect* chart)
{
    // Legends first: their entries point at the lines.
    QCPLayoutInset* inset = chart->insetLayout();
    for (int i = inset->elementCount() - 1; i >= 0; --i) {
        if (qobject_cast<QCPLegend*>(inset->elementAt(i)))
            inset->removeAt(i);
    }
    for (QCPAbstractPlottable* plottable : chart->plottables())
        figure->removePlottable(plottable);
    for (QCPAbstractItem* item : chart->items())
        figure->removeItem(item);
}

Qt::Alignment alignment_of(LegendCorner corner)
{
    return corner == LegendCorner::upper_left ? (Qt::AlignLeft | Qt::AlignTop) : (Qt::AlignRight | Qt::AlignBottom);
}

void set_ticks(QCPAxis* axis, const AxisTicks& ticks)
{
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    ticker->setSubTickCount(0);
    for (std::size_t i = 0; i < ticks.positions.size(); ++i)
        ticker->addTick(ticks.positions[i], QString::fromStdString(ticks.labels[i]));
    axis->setTicker(ticker);
}

// The power of ten shared by an axis's labels, once at the axis's far end:
// below the last x label, above the top y label.
void add_multiplier(QCustomPlot* figure, QCPAxisRect* chart, QCPAxis* axis, const std::string& multiplier)
{
    if (multiplier.empty())
        return;
    auto* text = new QCPItemText(figure);
    text->setClipAxisRect(chart);
    text->setClipToAxisRect(false);
    text->setFont(axis->tickLabelFont());
    text->setText(QString::fromStdString(multiplier));
    text->position->setAxisRect(chart);
    text->position->setType(QCPItemPosition::ptAxisRectRatio);
    if (axis->axisType() == QCPAxis::atBottom) {
        const int below_labels =
            axis->tickLengthOut() + axis->tickLabelPadding() + QFontMetrics(axis->tickLabelFont()).height();
        text->position->setCoords(1, 1);
        text->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
        text->setPadding(QMargins(0, below_labels, 0, 0));
    } else {
        text->position->setCoords(0, 0);
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    }
}

}  // namespace

void setup_figure(QCustomPlot* figure)
{
    figure->setBackground(QBrush(colour_of(face_colour)));
    // The face fills the whole figure at every paint: what lies behind it
    // need not be painted first.
    figure->setAttribute(Qt::WA_OpaquePaintEvent);
    // Nothing is drawn on the overlay layer: keeping it in the one shared
    // paint buffer spares clearing and blending a second full-size buffer
    // on every repaint.
    if (QCPLayer* overlay = figure->layer(QStringLiteral("overlay")))
        overlay->setMode(QCPLayer::lmLogical);
    cells(figure);
    if (!figure->findChild<QCPLayerable*>(QLatin1String(edge_name), Qt::FindDirectChildrenOnly))
        new FigureEdge(figure);
}

QCPAxisRect* chart_in_cell(const QCustomPlot& figure, int cell)
{
    QCPLayoutInset* inset = find_cells(figure);
    if (!inset)
        return nullptr;
    for (int i = 0; i < inset->elementCount(); ++i) {
        auto* chart = qobject_cast<QCPAxisRect*>(inset->elementAt(i));
        if (chart && cell_of(chart) == cell)
            return chart;
    }
    return nullptr;
}

void draw_chart(QCustomPlot* figure, const ChartDescription& chart_description)
{
    const ChartDescription& d = chart_description;
    QCPAxisRect* chart = chart_in_cell(*figure, d.cell);
    if (!chart)
        chart = make_chart(figure, d.cell);
    clear_chart(figure, chart);

    QCPAxis* x_axis = chart->axis(QCPAxis::atBottom);
    QCPAxis* y_axis = chart->axis(QCPAxis::atLeft);
    x_axis->setLabel(QString::fromStdString(d.x_label));
    y_axis->setLabel(QString::fromStdString(d.y_label));

    // Drawn first so that the series lie over it.
    if (d.marker) {
        auto* marker = new QCPCurve(x_axis, y_axis);
        marker->setPen(QPen(colour_of(marker_colour), 1, Qt::DashLine));
        marker->setData(QVector<double>{d.marker->x, d.marker->x}, QVector<double>{0, d.marker->top});
    }

    auto* legend = new QCPLegend;
    chart->insetLayout()->addElement(legend, alignment_of(d.legend_corner));
    legend->setLayer(QStringLiteral("legend"));
    QFont legend_font = legend->font();
    legend_font.setPointSize(d.legend_font_size);
    legend->setFont(legend_font);

    for (const SeriesLine& series : d.series) {
        QCPGraph* graph = figure->addGraph(x_axis, y_axis);
        graph->setPen(QPen(colour_of(series.colour), 1));
        graph->setName(QString::fromStdString(series.label));
        QVector<double> keys(static_cast<qsizetype>(series.values.size()));
        QVector<double> values(keys.size());
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const double value = series.values[static_cast<std::size_t>(i)];
            keys[i] = static_cast<double>(d.first_x + i);
            // Infinite values cannot be placed; like missing ones they leave a gap.
            values[i] = std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN();
        }
        graph->setData(keys, values, true);
        graph->addToLegend(legend);
    }

    set_ticks(x_axis, d.x_ticks);
    set_ticks(y_axis, d.y_ticks);
    add_multiplier(figure, chart, x_axis, d.x_ticks.multiplier);
    add_multiplier(figure, chart, y_axis, d.y_ticks.multiplier);
    x_axis->setRange(d.x_limits.lower, d.x_limits.upper);
    y_axis->setRange(d.y_limits.lower, d.y_limits.upper);
}

void clear_figure(QCustomPlot* figure)
{
    QCPLayoutInset* inset = cells(figure);
    for (int i = inset->elementCount() - 1; i >= 0; --i) {
        if (auto* chart = qobject_cast<QCPAxisRect*>(inset->elementAt(i)))
            clear_chart(figure, chart);
        inset->removeAt(i);
    }
}

ChartPress chart_press_at(const QCustomPlot& canvas, const QMouseEvent& event)
{
    ChartPress press{event.button(), std::nullopt};
    const QPointF point = event.position();
    for (QCPAxisRect* chart : canvas.axisRects()) {
        if (cell_of(chart) < 1 || cell_of(chart) > static_cast<int>(all_charts.size()))
            continue;
        if (QRectF(chart->rect()).contains(point)) {
            press.x = chart->axis(QCPAxis::atBottom)->pixelToCoord(point.x());
            break;
        }
    }
    return press;
}

}  // namespace zarvo
