/*
 * Draws the reviewed session as three stacked panes (FPS, frame time, temperature) on one shared
 * time axis, with incident spans shaded under the lines, limit lines, marker bands, the reference
 * log's dashed lines and rectangles for the chosen incident and the selection. Public calls such
 * as show_review, show_reference, select_incident, set_view and set_selection change the shared
 * state (view_, whole_view_, selection_, incident_row_) and then call redraw, which rebuilds every
 * layer in a fixed order. While the widget is hidden, redraw only sets stale_, and ShowWatch
 * redraws once it is shown. The mouse handlers on the plot turn a press, move and release into
 * panning, a Shift-drag selection or a click on an incident; the wheel zooms and a double-click
 * activates a sample. Results go out through the on_* callbacks.
 */
#include "Session/session_timeline.h"

#include "Common/error_log.h"
#include "Data/errors.h"
#include "Data/session_summary.h"
#include "Data/session_text.h"
#include "Graph/timeline_drawing.h"
#include "Session/incident_cause_text.h"
#include "Session/marker_bands.h"
#include "Session/session_caption.h"

#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zarvo {

namespace {

using namespace timeline_colours;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The incident kinds each pane shades: the frame panes the frame incidents,
// the temperature pane the hot ones.
std::vector<IncidentKind> pane_kinds(SessionTimeline::Pane pane)
{
    // The FPS and frame-time panes both get the frame kinds, so they shade the same spans and
    // answer clicks for the same incidents.
    if (pane == SessionTimeline::temperature_pane)
        return {IncidentKind::cpu_temperature, IncidentKind::gpu_temperature};
    return {IncidentKind::low_fps, IncidentKind::invalid_frames};
}

// Draws the timeline again when it shows after changes made while hidden.
class ShowWatch : public QObject {
public:
    // The watch is a child of the widget, but the destructor removes and deletes it explicitly.
    ShowWatch(QObject* parent, std::function<void()> shown) : QObject(parent), shown_(std::move(shown)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // It only observes: the Show event still goes on to the base filter and the widget.
        if (event->type() == QEvent::Show)
            shown_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> shown_;
};

// Tells, on hover, what the span under the pointer is and why it happened.
class SpanTips : public QObject {
public:
    SpanTips(QObject* parent, std::function<QString(const QPoint&)> tip) : QObject(parent), tip_(std::move(tip)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every event other than a tooltip request passes through untouched.
        if (event->type() != QEvent::ToolTip)
            return QObject::eventFilter(watched, event);
        const auto* help = static_cast<QHelpEvent*>(event);
        QString text;
        // An exception from the tip callback is logged and treated as no tip, so it never escapes
        // into Qt's event dispatch.
        try {
            text = tip_(help->pos());
        } catch (...) {
            set_log_text(error_report(std::current_exception()));
        }
        // Empty text hides a tip left over from an earlier span, so moving off a span clears it.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, qobject_cast<QWidget*>(watched));
        // The ToolTip event is consumed, so the plot shows no tip of its own.
        return true;
    }

private:
    std::function<QString(const QPoint&)> tip_;
};

}  // namespace

SessionTimeline::SessionTimeline(QWidget* parent)
{
    widget = new QWidget(parent);
    plot = new QCustomPlot(widget);
    plot->setMinimumHeight(300);
    plot->setAutoAddPlottableToLegend(false);
    plot->setNoAntialiasingOnDrag(true);
    // Moves without a button pressed tell which sample the pointer is over
    // (the picture of the screen nearest it); the plot itself ignores them.
    plot->setMouseTracking(true);
    // A click gives the plot the keys, so that Esc drops the selection.
    plot->setFocusPolicy(Qt::ClickFocus);

    whole_button = new QPushButton(session_text("Whole session"), widget);
    auto* hint = new QLabel(session_text("Wheel: zoom. Drag: move. Shift+drag: select. Double-click: inspect."),
                            widget);
    hint->setStyleSheet("color: #505050");
    auto* heading = new QLabel(session_text("Timeline"), widget);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    QObject::connect(whole_button, &QPushButton::clicked, widget, [this] { show_whole(); });

    auto* top = new QHBoxLayout;
    top->addWidget(heading);
    top->addSpacing(10);
    top->addWidget(hint, 1);
    top->addWidget(whole_button);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(plot, 1);

    // Clearing the layout drops the default axis rect; the legend then takes row 0 and each pane
    // takes row 1 + pane.
    plot->plotLayout()->clear();
    build_legend();
    // The margin group gives every pane the same left and right margins, so their time axes line
    // up exactly even with y labels of different widths.
    auto* margins = new QCPMarginGroup(plot);
    for (int pane = 0; pane < pane_count; ++pane) {
        build_pane(static_cast<Pane>(pane));
        panes_[static_cast<std::size_t>(pane)].rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    }
    plot->plotLayout()->setRowSpacing(2);

    QObject::connect(plot, &QCustomPlot::mousePress, widget, [this](QMouseEvent* e) { press(e); });
    QObject::connect(plot, &QCustomPlot::mouseMove, widget, [this](QMouseEvent* e) { move(e); });
    QObject::connect(plot, &QCustomPlot::mouseRelease, widget, [this](QMouseEvent* e) { release(e); });
    QObject::connect(plot, &QCustomPlot::mouseDoubleClick, widget, [this](QMouseEvent* e) { double_click(e); });
    QObject::connect(plot, &QCustomPlot::mouseWheel, widget, [this](QWheelEvent* e) { wheel(e); });

    // Redraws on Show only when a change arrived while hidden, so showing the tab again with
    // nothing new costs no replot.
    show_watch_ = new ShowWatch(widget, [this] {
        if (stale_)
            redraw();
    });
    widget->installEventFilter(show_watch_);
    span_tips_ = new SpanTips(widget, [this](const QPoint& at) { return span_tool_tip(at); });
    plot->installEventFilter(span_tips_);
    // The destructor touches the widget's filters and connections only when alive_ is still set.
    alive_ = widget;
    // The first draw, which only marks stale_ if the widget is not yet visible.
    redraw();
}

SessionTimeline::~SessionTimeline()
{
    // The filters and lambda connections capture this; removing them keeps a parent-owned widget
    // that outlives this object from calling into it.
    if (!alive_)
        return;
    widget->removeEventFilter(show_watch_);
    delete show_watch_;
    plot->removeEventFilter(span_tips_);
    delete span_tips_;
    QObject::disconnect(plot, nullptr, widget, nullptr);
    QObject::disconnect(whole_button, nullptr, widget, nullptr);
}

void SessionTimeline::build_legend()
{
    legend_ = new QCPLegend;
    // The tiny stretch factor keeps the legend row at its minimum height, and the panes share the
    // rest of the plot's height.
    plot->plotLayout()->addElement(0, 0, legend_);
    plot->plotLayout()->setRowStretchFactor(0, 0.001);
    // Columns first lays the swatches out side by side in one row.
    legend_->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend_->setBorderPen(Qt::NoPen);
    legend_->setBrush(Qt::NoBrush);
    legend_->setMargins(QMargins(0, 0, 0, 0));
    legend_->setIconSize(16, 10);
    legend_->setLayer(QStringLiteral("legend"));
    QFont font = plot->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    legend_->setFont(font);
}

void SessionTimeline::build_pane(Pane pane)
{
    PaneParts& parts = panes_[static_cast<std::size_t>(pane)];
    parts.rect = new QCPAxisRect(plot, true);
    // Row 0 holds the legend, so pane n sits in row n + 1, top to bottom in the order of the Pane
    // enum.
    plot->plotLayout()->addElement(1 + pane, 0, parts.rect);
    QCPAxis* x = parts.rect->axis(QCPAxis::atBottom);
    QCPAxis* y = parts.rect->axis(QCPAxis::atLeft);
    QCPAxis* share = parts.rect->axis(QCPAxis::atRight);
    // The right axis, never shown, holds the spans from 0 to 1.
    share->setVisible(false);
    share->setRange(0, 1);
    // Only the lowest pane labels the shared time axis.
    x->setTickLabels(pane == temperature_pane);
    if (pane == temperature_pane)
        x->setLabel(session_text("Time (s) from the first sample"));
    QFont label_font = plot->font();
    label_font.setPointSizeF(label_font.pointSizeF() * 0.9);
    y->setLabelFont(label_font);
    y->setPadding(2);
    y->setLabelPadding(2);

    const auto graph = [&](QCPAxis* value_axis) {
        auto* g = new QCPGraph(x, value_axis);
        g->setAdaptiveSampling(false);  // the strokes are already one per column
        return g;
    };

    // Spans under the lines: made before them on the same layer.
    parts.spans = new SpanShading(plot, parts.rect);
    // The frame-time pane shades the same kinds as the FPS pane, so it adds no swatches; the
    // legend ends up with the two frame kinds, the two temperature kinds and, later, the Reference
    // swatch.
    if (pane != frame_time_pane) {
        for (IncidentKind kind : pane_kinds(pane))
            legend_->addItem(new Swatch(legend_, kind_colour(kind, 110), Qt::NoPen, session_text(std::string(incident_caption(kind)))));
    }

    // The pane_count case exists only so the switch covers the whole enum; it adds no lines.
    switch (pane) {
    case fps_pane:
        y->setLabel(session_text("FPS"));
        parts.lines.push_back(graph(y));
        break;
    case frame_time_pane:
        y->setLabel(session_text("Frame time (ms)"));
        parts.lines.push_back(graph(y));
        break;
    case temperature_pane:
        y->setLabel(session_text("Temperature (\u2103)"));
        parts.lines.push_back(graph(y));
        parts.lines.back()->setName(session_text("CPU"));
        parts.lines.push_back(graph(y));
        parts.lines.back()->setName(session_text("GPU"));
        break;
    case pane_count:
        break;
    }
    // lines[0] exists for each of the three real panes, since every case above pushes at least one
    // graph.
    parts.lines[0]->setPen(QPen(session_colour, 1));
    if (parts.lines.size() > 1) {
        // CPU and GPU told apart in a key of their own inside the pane.
        parts.lines[1]->setPen(QPen(second_colour, 1));
        // Only the temperature pane has two lines, so only it gets this inset key in its top-left
        // corner.
        auto* key = new QCPLegend;
        parts.rect->insetLayout()->addElement(key, Qt::AlignLeft | Qt::AlignTop);
        key->setLayer(QStringLiteral("legend"));
        key->setFillOrder(QCPLayoutGrid::foColumnsFirst);
        key->setFont(legend_->font());
        key->setIconSize(16, 8);
        key->setBrush(QColor(255, 255, 255, 200));
        key->setBorderPen(Qt::NoPen);
        key->setMargins(QMargins(4, 1, 4, 1));
        for (QCPGraph* line : parts.lines)
            line->addToLegend(key);
    }
    // Over the lines, translucent.
    parts.markers = new MarkerBands(plot, parts.rect);
    // The temperature pane gets no reference graph and keeps parts.reference null; draw_series and
    // fit_value_axes address only the two frame panes' reference graphs, and fit_value_axes checks
    // for null.
    if (pane != temperature_pane) {
        parts.reference = graph(y);
        // One pixel wide: a wider dashed pen over a million samples' strokes
        // costs the raster engine a hundred times more.
        parts.reference->setPen(QPen(reference_colour, 1, Qt::DashLine));
    }

    // fps: the refresh rate and the low-FPS limit; frame time: the budget;
    // temperatures: the threshold.
    const int limits = pane == fps_pane ? 2 : 1;
    // The FPS pane gets two limits, index 0 for the refresh rate (solid) and index 1 for the
    // low-FPS limit (dashed); the other panes get one dashed limit at index 0. draw_limits relies
    // on these indices.
    for (int i = 0; i < limits; ++i) {
        auto* line = new QCPItemStraightLine(plot);
        line->setClipAxisRect(parts.rect);
        line->point1->setAxes(x, y);
        line->point2->setAxes(x, y);
        line->setPen(QPen(limit_colour, 1, i == 0 && pane == fps_pane ? Qt::SolidLine : Qt::DashLine));
        auto* text = new QCPItemText(plot);
        text->setClipAxisRect(parts.rect);
        text->position->setAxisRect(parts.rect);
        text->position->setAxes(x, y);
        // The text's x is a ratio of the axis rect, so it stays at the right edge whatever the
        // view; its y is a value, so it sits at the level of its line.
        text->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        text->position->setTypeY(QCPItemPosition::ptPlotCoords);
        // The low-FPS limit lies just under the refresh rate: its words go below it.
        text->setPositionAlignment(Qt::AlignRight | (i == 1 ? Qt::AlignTop : Qt::AlignBottom));
        text->setColor(limit_colour);
        text->setFont(label_font);
        parts.limits.emplace_back(line, text);
    }

    // The highlight and selection rectangles are placed in seconds along x and on the hidden 0..1
    // axis along y, and stay hidden until draw_marks places them.
    for (QCPItemRect** mark : {&parts.highlight, &parts.selected}) {
        *mark = new QCPItemRect(plot);
        (*mark)->setClipAxisRect(parts.rect);
        (*mark)->topLeft->setAxes(x, share);
        (*mark)->bottomRight->setAxes(x, share);
        (*mark)->setVisible(false);
    }
    parts.selected->setBrush(QColor(selection_colour.red(), selection_colour.green(), selection_colour.blue(), 45));
    parts.selected->setPen(QPen(selection_colour, 1, Qt::DashLine));
}

void SessionTimeline::show_review(std::shared_ptr<const SessionReview> review)
{
    // A review of the same app keeps the selection, chosen incident and zoom; a new app, or no
    // review on either side, returns to the whole session.
    const bool same_app = review_ && review && review_->app == review->app;
    review_ = std::move(review);
    if (!same_app) {
        selection_.reset();
        incident_row_.reset();
        whole_view_ = true;
    }
    // A selection reaching past the new sample count is dropped, e.g. samples 100..250 when the
    // new review has only 200 samples.
    if (selection_ && (!review_ || selection_->last >= review_->sample_count))
        selection_.reset();
    // A view that showed everything follows the log as it grows; a zoomed view keeps its place,
    // fitted by pan_range with no shift into the new whole range.
    if (whole_view_)
        view_ = whole();
    else
        view_ = pan_range(view_, 0, whole());
    redraw();
}

void SessionTimeline::show_reference(std::shared_ptr<const std::vector<ZarvoData>> samples)
{
    // Compares pointers, not contents: handing over the same shared samples again does no work.
    if (samples == reference_samples_)
        return;
    reference_samples_ = std::move(samples);
    // The reference's series is built once here, not on every redraw.
    reference_ = reference_samples_ ? std::make_shared<const TimelineSeries>(timeline_series(*reference_samples_))
                                    : nullptr;
    if (whole_view_)
        view_ = whole();
    redraw();
}

void SessionTimeline::select_incident(std::optional<std::size_t> row)
{
    // A row with no review or past the incident list counts as no incident.
    if (row && (!review_ || *row >= review_->incidents.size()))
        row.reset();
    incident_row_ = row;
    if (row) {
        // range_showing gives the view that brings the incident's span into sight; only a changed
        // view clears whole_view_, so later reviews no longer snap back to the whole session.
        const TimeRange moved =
            range_showing(view_, incident_span(review_->incidents[*row], review_->timeline->clock), whole());
        if (!(moved == view_)) {
            view_ = moved;
            whole_view_ = false;
        }
    }
    redraw();
}

TimeRange SessionTimeline::whole() const
{
    // An empty clock stands in for a missing review or reference, so the whole range covers
    // whichever logs exist.
    static const SessionClock none;
    return whole_range(review_ ? review_->timeline->clock : none, reference_ ? reference_->clock : none);
}

void SessionTimeline::set_view(const TimeRange& view)
{
    // The requested view is fitted into the whole range; if it ends up equal to the whole,
    // whole_view_ stays true and the view follows later growth.
    view_ = pan_range(view, 0, whole());
    whole_view_ = view_ == whole();
    redraw();
}

void SessionTimeline::show_whole()
{
    view_ = whole();
    whole_view_ = true;
    redraw();
}

void SessionTimeline::set_selection(std::optional<SampleRange> selection)
{
    selection_ = selection;
    redraw();
}

int SessionTimeline::columns() const
{
    // At least one column, so seconds_per_pixel never divides by zero before the layout has given
    // the rect a width.
    return std::max(1, panes_[0].rect->width());
}

double SessionTimeline::seconds_per_pixel() const
{
    // E.g. a 60 s view over 600 pixels gives 0.1 s per pixel.
    return view_.width() / columns();
}

void SessionTimeline::redraw()
{
    // Hidden: nothing is drawn, and ShowWatch repeats the draw once the widget is shown.
    if (!widget->isVisible()) {
        stale_ = true;
        return;
    }
    stale_ = false;
    try {
        // The axis rects get their size from the layout of the last replot.
        if (panes_[0].rect->width() <= 1)
            plot->replot();
        // The time range is set before anything is drawn, since the strokes, spans and marks are
        // all computed for view_; fit_value_axes comes after the strokes and limits because it
        // reads their data and visibility.
        for (PaneParts& parts : panes_)
            parts.rect->axis(QCPAxis::atBottom)->setRange(view_.lower, view_.upper);
        draw_series(columns());
        draw_spans(seconds_per_pixel());
        draw_limits();
        draw_markers();
        draw_marks();
        fit_value_axes();
        plot->replot();
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
    }
}

void SessionTimeline::draw_series(int columns)
{
    // An empty series leaves the lines with no strokes when there is no review or reference.
    static const TimelineSeries none;
    const TimelineSeries& session = review_ ? *review_->timeline : none;
    // Each log on its own clock; the reference starts at the session's first
    // sample: both count from 0.
    const auto strokes = [&](const std::vector<float>& values, const SessionClock& clock) {
        // column_extremes reduces a series to strokes for the given number of columns across the
        // view, which is why the graphs turn adaptive sampling off.
        return column_extremes(values, clock, view_.lower, view_.upper, columns);
    };
    set_strokes(panes_[fps_pane].lines[0], strokes(session.fps, session.clock));
    set_strokes(panes_[frame_time_pane].lines[0], strokes(session.frame_time, session.clock));
    set_strokes(panes_[temperature_pane].lines[0], strokes(session.cpu_temperature, session.clock));
    set_strokes(panes_[temperature_pane].lines[1], strokes(session.gpu_temperature, session.clock));
    const TimelineSeries& reference = reference_ ? *reference_ : none;
    set_strokes(panes_[fps_pane].reference, strokes(reference.fps, reference.clock));
    set_strokes(panes_[frame_time_pane].reference, strokes(reference.frame_time, reference.clock));
    // reference_key_ keeps the Reference swatch in step with reference_: it is added once when a
    // reference appears and removed when it goes.
    if (reference_ && !reference_key_) {
        reference_key_ = new Swatch(legend_, Qt::NoBrush, QPen(reference_colour, 1, Qt::DashLine),
                                    session_text("Reference"));
        legend_->addItem(reference_key_);
    } else if (!reference_ && reference_key_) {
        legend_->removeItem(reference_key_);
        reference_key_ = nullptr;
    }
}

void SessionTimeline::draw_spans(double pixel)
{
    static const SessionClock none;
    // With no review the span is empty, so every pane's shading is cleared.
    const std::span<const Incident> incidents =
        review_ ? std::span<const Incident>(review_->incidents) : std::span<const Incident>();
    const SessionClock& clock = review_ ? review_->timeline->clock : none;
    for (int pane = 0; pane < pane_count; ++pane) {
        // Spans of every kind the pane shades, each with its kind's colour, are gathered and
        // handed over in one set call.
        std::vector<std::pair<TimeSpan, QColor>> shaded;
        for (IncidentKind kind : pane_kinds(static_cast<Pane>(pane))) {
            const QColor colour = kind_colour(kind, span_alpha);
            for (const TimeSpan& span :
                 kind_spans(incidents, clock, kind, view_.lower, view_.upper, pixel))
                shaded.emplace_back(span, colour);
        }
        panes_[static_cast<std::size_t>(pane)].spans->set(std::move(shaded));
    }
}

void SessionTimeline::draw_markers()
{
    static const SessionMarkers none;
    static const SessionClock no_clock;
    // Every pane shows the same markers, placed on the session's clock.
    for (PaneParts& parts : panes_)
        parts.markers->set(review_ ? review_->placed : none, review_ ? review_->timeline->clock : no_clock);
}

void SessionTimeline::draw_limits()
{
    const auto refresh = review_ ? review_->summary[SummaryRow::display_refresh_rate] : std::nullopt;
    const IncidentThresholds thresholds = review_ ? review_->thresholds : IncidentThresholds{};
    const auto place = [](std::pair<QCPItemStraightLine*, QCPItemText*>& limit, std::optional<double> y,
                          const QString& text) {
        // A missing or non-finite value hides both the line and its words; e.g. a review with no
        // refresh rate shows neither the low-FPS limit nor the frame budget.
        const bool shown = y && std::isfinite(*y);
        limit.first->setVisible(shown);
        limit.second->setVisible(shown);
        if (!shown)
            return;
        limit.first->point1->setCoords(0, *y);
        limit.first->point2->setCoords(1, *y);
        limit.second->position->setCoords(0.995, *y);
        limit.second->setText(text);
    };
    // The low-FPS limit and the frame budget are derived only from a refresh rate above zero.
    const bool rate = refresh && *refresh > 0;
    place(panes_[fps_pane].limits[0], refresh,
          session_text("Refresh rate") + QString(" %1 Hz").arg(refresh.value_or(0), 0, 'f', 0));
    const std::optional<double> low =
        rate ? std::optional(low_fps_limit(thresholds.fps_share, *refresh)) : std::nullopt;
    place(panes_[fps_pane].limits[1], low,
          session_text("Low FPS below") + QString(" %1").arg(low.value_or(0), 0, 'f', 1));
    const std::optional<double> budget = rate ? frame_budget(*refresh) : std::nullopt;
    place(panes_[frame_time_pane].limits[0], budget,
          session_text("Frame budget") + QString(" %1 ms").arg(budget.value_or(0), 0, 'f', 1));
    // The temperature threshold is always placed; with no review it comes from default thresholds.
    place(panes_[temperature_pane].limits[0], thresholds.temperature,
          session_text("Threshold") + QString(" %1 \u2103").arg(thresholds.temperature, 0, 'f', 1));
}

void SessionTimeline::draw_marks()
{
    // The chosen incident is copied once; select_incident only keeps a row that lies inside
    // review_'s incident list.
    const std::optional<Incident> incident =
        incident_row_ ? std::optional(review_->incidents[*incident_row_]) : std::nullopt;
    for (int pane = 0; pane < pane_count; ++pane) {
        PaneParts& parts = panes_[static_cast<std::size_t>(pane)];
        const auto kinds = pane_kinds(static_cast<Pane>(pane));
        // The selected incident stands out in the panes that shade its kind.
        const bool mine = incident && std::find(kinds.begin(), kinds.end(), incident->kind) != kinds.end();
        parts.highlight->setVisible(mine);
        if (mine) {
            TimeSpan span = incident_span(*incident, review_->timeline->clock);
            // The highlight is at least three pixels wide: at 0.1 s per pixel, a 0.05 s incident
            // gets a 0.3 s rectangle centred on it, so a short incident stays visible.
            const double half = std::max(span.end - span.begin, 3 * seconds_per_pixel()) / 2;
            const double centre = (span.begin + span.end) / 2;
            parts.highlight->topLeft->setCoords(centre - half, 1);
            parts.highlight->bottomRight->setCoords(centre + half, 0);
            parts.highlight->setBrush(kind_colour(incident->kind, 150));
            parts.highlight->setPen(QPen(Qt::black, 1.5));
        }

        std::optional<TimeSpan> chosen;
        // A Shift-drag under way takes precedence over the stored selection, so the rectangle
        // follows the pointer.
        if (dragged_range_)
            chosen = TimeSpan{dragged_range_->lower, dragged_range_->upper};
        else if (selection_ && review_)
            chosen = samples_span(selection_->first, selection_->last, review_->timeline->clock);
        parts.selected->setVisible(chosen.has_value());
        if (chosen) {
            parts.selected->topLeft->setCoords(chosen->begin, 1);
            parts.selected->bottomRight->setCoords(chosen->end, 0);
        }
    }
}

void SessionTimeline::fit_value_axes()
{
    for (int pane = 0; pane < pane_count; ++pane) {
        PaneParts& parts = panes_[static_cast<std::size_t>(pane)];
        // Starting from an inverted range lets widen and the limit values only ever extend it.
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (const QCPGraph* line : parts.lines)
            widen(line, low, high);
        if (parts.reference)
            widen(parts.reference, low, high);
        for (const auto& [line, text] : parts.limits) {
            if (line->visible()) {
                low = std::min(low, line->point1->coords().y());
                high = std::max(high, line->point1->coords().y());
            }
        }
        // No data at all leaves low above high (and NaN compares false), so a 0..1 range is used.
        if (!(low <= high)) {
            low = 0;
            high = 1;
        }
        // FPS and frame time from 0; temperatures about their values.
        if (pane != temperature_pane)
            low = std::min(0.0, low);
        // Room above the highest line for the words of a limit drawn there.
        const double pad = std::max(1.0, (high - low) * 0.08);
        parts.rect->axis(QCPAxis::atLeft)->setRange(pane == temperature_pane ? low - pad : low, high + 2.5 * pad);
    }
}

std::optional<SessionTimeline::Pane> SessionTimeline::pane_under(const QPoint& at) const
{
    // Returns the first pane whose rect holds the point; the legend and the gaps between panes
    // give none.
    for (int pane = 0; pane < pane_count; ++pane) {
        if (panes_[static_cast<std::size_t>(pane)].rect->rect().contains(at))
            return static_cast<Pane>(pane);
    }
    return std::nullopt;
}

double SessionTimeline::seconds_at(double pixel_x) const
{
    // All panes share one time range, so pane 0's axis converts pixels for any pane.
    return panes_[0].rect->axis(QCPAxis::atBottom)->pixelToCoord(pixel_x);
}

QPoint SessionTimeline::point_at(Pane pane, double seconds) const
{
    const QCPAxisRect* rect = panes_[static_cast<std::size_t>(pane)].rect;
    const double x = rect->axis(QCPAxis::atBottom)->coordToPixel(seconds);
    // The point lies at the given time on the pane's vertical middle, with x rounded to the
    // nearest pixel.
    return {static_cast<int>(std::lround(x)), rect->rect().center().y()};
}

std::vector<const QCPGraph*> SessionTimeline::session_graphs(Pane pane) const
{
    const auto& lines = panes_[static_cast<std::size_t>(pane)].lines;
    return {lines.begin(), lines.end()};
}

const QCPGraph* SessionTimeline::reference_graph(Pane pane) const
{
    return panes_[static_cast<std::size_t>(pane)].reference;
}

void SessionTimeline::press(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pane_under(event->pos()))
        return;
    // Only a left press inside a pane starts a drag; it records where it began, the view at that
    // moment and whether Shift makes it a selection.
    drag_ = Drag{event->pos(), view_, (event->modifiers() & Qt::ShiftModifier) != 0, false};
}

void SessionTimeline::move(QMouseEvent* event)
{
    // Hovering reports a sample only while no drag is under way.
    if (!drag_ && on_sample_hovered && review_) {
        // The time under the pointer picks the sample, as a double-click does.
        if (const auto sample = nearest_sample(seconds_at(event->pos().x()), review_->timeline->clock))
            on_sample_hovered(*sample);
    }
    // The drag continues only while the left button is held.
    if (!drag_ || !(event->buttons() & Qt::LeftButton))
        return;
    const int dx = event->pos().x() - drag_->from.x();
    // A three-pixel dead zone keeps a slightly shaky click a click, which release then treats as a
    // click on an incident.
    if (!drag_->moved && std::abs(dx) < 3)
        return;
    drag_->moved = true;
    if (drag_->selecting) {
        const double a = seconds_at(drag_->from.x());
        const double b = seconds_at(event->pos().x());
        // A growing selection redraws only the marks and queues a replot, which is cheaper than a
        // full redraw on every move.
        dragged_range_ = TimeRange{std::min(a, b), std::max(a, b)};
        draw_marks();
        plot->replot(QCustomPlot::rpQueuedReplot);
    } else {
        // The shift is measured from the view at the press, so errors don't accumulate: in a 60 s
        // view over 600 pixels, dragging 50 pixels right shows 5 s earlier.
        view_ = pan_range(drag_->view, -dx * drag_->view.width() / columns(), whole());
        whole_view_ = view_ == whole();
        redraw();
    }
}

void SessionTimeline::release(QMouseEvent* event)
{
    if (!drag_ || event->button() != Qt::LeftButton)
        return;
    // The drag state is cleared before any callback runs, so a callback sees no drag under way.
    const Drag drag = *drag_;
    drag_.reset();
    dragged_range_.reset();
    // A Shift-drag that moved ends as a sample selection; the callback runs after the redraw, so
    // the selection is already drawn.
    if (drag.selecting && drag.moved) {
        static const SessionClock none;
        selection_ = samples_between(seconds_at(drag.from.x()), seconds_at(event->pos().x()),
                                     review_ ? review_->timeline->clock : none);
        redraw();
        if (on_selection_changed)
            on_selection_changed();
        return;
    }
    // A drag that panned ends here, and so does a click with no review.
    if (drag.moved || !review_)
        return;
    const auto pane = pane_under(event->pos());
    if (!pane)
        return;
    const auto kinds = pane_kinds(*pane);
    // The click finds an incident of a kind this pane shades within three pixels' worth of seconds
    // of the pointer.
    const auto row = incident_at(review_->incidents, review_->timeline->clock, kinds, seconds_at(event->pos().x()),
                                 3 * seconds_per_pixel());
    if (row && on_incident_clicked)
        on_incident_clicked(*row);
}

QString SessionTimeline::span_tool_tip(const QPoint& at) const
{
    const auto pane = pane_under(at);
    if (!pane || !review_)
        return {};
    const auto kinds = pane_kinds(*pane);
    const auto row = incident_at(review_->incidents, review_->timeline->clock, kinds, seconds_at(at.x()), 3 * seconds_per_pixel());
    if (!row)
        return {};
    const QString kind = session_text(std::string(incident_caption(review_->incidents[*row].kind)));
    // With no cause found for the incident, or the causes list shorter than the incidents, the tip
    // is just the kind's caption.
    if (*row >= review_->causes.size() || !review_->causes[*row])
        return kind;
    const auto& found = review_->causes[*row];
    // The cause follows the kind on the first line, and its evidence goes on the next.
    return session_text("%1: %2").arg(kind, cause_text(found)) + "\n" + evidence_text_of(found);
}

void SessionTimeline::double_click(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !review_ || !pane_under(event->pos()))
        return;
    // The time picks the sample; the Performance tab is shown its index.
    const auto sample = nearest_sample(seconds_at(event->pos().x()), review_->timeline->clock);
    if (sample && on_sample_activated)
        on_sample_activated(*sample);
}

void SessionTimeline::wheel(QWheelEvent* event)
{
    // One notch of a common wheel gives 120, so steps counts notches; a purely horizontal scroll
    // gives zero and is ignored.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    // Each notch scales the view width by 0.8, or by 1.25 for a notch the other way, about the
    // time under the pointer, fitted into the whole range.
    view_ = zoom_range(view_, seconds_at(event->position().x()), std::pow(0.8, steps), whole());
    whole_view_ = view_ == whole();
    redraw();
    // The wheel event is accepted, so it does not pass on to the parent widgets.
    event->accept();
}

}  // namespace zarvo
