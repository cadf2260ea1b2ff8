#pragma once
// The figure of the chart canvas: its colours, its grid of six cells, and the
// mapping of a chart description onto a QCustomPlot chart in its cell.

#include "Graph/chart_layout.h"

#include <Qt>
#include <optional>

class QCustomPlot;
class QCPAxisRect;
class QMouseEvent;

namespace zarvo {

// Face lightsteelblue, a green edge, and the grid whose plotting areas span
// the figure's margins given as fractions; called once by the window.
void setup_figure(QCustomPlot* figure);

// The chart in a grid cell (1 to 6), or nullptr when the cell is empty.
QCPAxisRect* chart_in_cell(const QCustomPlot& figure, int cell);

// Draws one chart into its cell, reusing the chart already there after
// clearing it, or making one when the cell is empty.
void draw_chart(QCustomPlot* figure, const ChartDescription& chart);

// Removes every chart: only the figure's background remains.
void clear_figure(QCustomPlot* figure);

// A mouse press on the canvas: the button, and the x data coordinate when the
// press lies inside the plotting area of one of the charts.
struct ChartPress {
    Qt::MouseButton button = Qt::NoButton;
    std::optional<double> x;
};
ChartPress chart_press_at(const QCustomPlot& canvas, const QMouseEvent& event);

}  // namespace zarvo
