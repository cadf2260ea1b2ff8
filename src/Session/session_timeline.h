#pragma once
// The Session tab's timeline: FPS, frame time and temperatures of the whole
// session in three panes under one time axis, with the incidents shaded as
// spans and a reference log dashed beside the session. The wheel zooms, a
// drag pans, Shift+drag selects a range, a double-click inspects a sample.
// Runs on the UI thread and reads no file: it draws the series the reviewer
// took from the samples, reduced to one stroke per pixel column, with the
// pieces of Graph/timeline_drawing.h.

#include "Graph/timeline_layout.h"
#include "Session/session_review.h"

#include <QPoint>
#include <QPointer>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCPAbstractLegendItem;
class QCPAxisRect;
class QCPGraph;
class QCPItemRect;
class QCPItemStraightLine;
class QCPItemText;
class QCPLegend;
class QCustomPlot;
class QMouseEvent;
class QObject;
class QPushButton;
class QWheelEvent;
class QWidget;

namespace zarvo {

class MarkerBands;
class SpanShading;

class SessionTimeline {
public:
    enum Pane { fps_pane, frame_time_pane, temperature_pane, pane_count };

    explicit SessionTimeline(QWidget* parent);
    // Leaves the widgets to their parent, with nothing left that calls back here.
    ~SessionTimeline();
    SessionTimeline(const SessionTimeline&) = delete;
    SessionTimeline& operator=(const SessionTimeline&) = delete;

    // A new review: the same app keeps the view and the selection (the whole
    // view keeps following a growing log); another app shows its whole session.
    void show_review(std::shared_ptr<const SessionReview> review);
    // The reference log's samples, or nothing; its series are taken once.
    void show_reference(std::shared_ptr<const std::vector<ZarvoData>> samples);
    // The incident row that stands out, brought into view when off screen.
    void select_incident(std::optional<std::size_t> row);

    TimeRange view() const { return view_; }
    TimeRange whole() const;
    void set_view(const TimeRange& view);
    // "Whole session".
    void show_whole();

    // The selected samples of this session, if any.
    const std::optional<SampleRange>& selection() const { return selection_; }
    void set_selection(std::optional<SampleRange> selection);

    // Reduces the visible series to the plot's width and replots now; while
    // the timeline is hidden, only once it shows again.
    void redraw();

    // Where, on `plot`, the time `seconds` lies in the middle of a pane.
    QPoint point_at(Pane pane, double seconds) const;
    // The graphs of a pane: this session's line(s), then the reference's.
    std::vector<const QCPGraph*> session_graphs(Pane pane) const;
    const QCPGraph* reference_graph(Pane pane) const;

    // What hovering at `at` on the plot tells: the incident whose span lies
    // there, with its cause and evidence; empty off every span.
    QString span_tool_tip(const QPoint& at) const;

    // A click on a span: the incident's row.
    std::function<void(std::size_t row)> on_incident_clicked;
    // A double-click: the nearest sample of this session.
    std::function<void(std::size_t sample)> on_sample_activated;
    // The pointer is over the time of this sample of this session.
    std::function<void(std::size_t sample)> on_sample_hovered;
    // The selection was made or cleared by the user.
    std::function<void()> on_selection_changed;

    QWidget* widget = nullptr;
    QCustomPlot* plot = nullptr;
    QPushButton* whole_button = nullptr;

private:
    struct PaneParts {
        QCPAxisRect* rect = nullptr;
        std::vector<QCPGraph*> lines;        // this session's series
        QCPGraph* reference = nullptr;       // dashed
        SpanShading* spans = nullptr;  // the incidents' spans
        MarkerBands* markers = nullptr;  // the stretches and moments
        std::vector<std::pair<QCPItemStraightLine*, QCPItemText*>> limits;
        QCPItemRect* highlight = nullptr;    // the selected incident
        QCPItemRect* selected = nullptr;     // the selected range
    };

    void build_pane(Pane pane);
    void build_legend();
    void draw_series(int columns);
    void draw_spans(double pixel);
    void draw_limits();
    void draw_markers();
    void draw_marks();
    void fit_value_axes();
    int columns() const;
    double seconds_per_pixel() const;
    std::optional<Pane> pane_under(const QPoint& at) const;
    double seconds_at(double pixel_x) const;

    void press(QMouseEvent* event);
    void move(QMouseEvent* event);
    void release(QMouseEvent* event);
    void double_click(QMouseEvent* event);
    void wheel(QWheelEvent* event);

    std::array<PaneParts, pane_count> panes_{};
    QCPLegend* legend_ = nullptr;
    QCPAbstractLegendItem* reference_key_ = nullptr;  // the reference's legend entry
    QObject* show_watch_ = nullptr;
    QObject* span_tips_ = nullptr;
    QPointer<QWidget> alive_;  // widget, while it exists
    bool stale_ = false;

    std::shared_ptr<const SessionReview> review_;
    std::shared_ptr<const std::vector<ZarvoData>> reference_samples_;
    std::shared_ptr<const TimelineSeries> reference_;
    TimeRange view_{-0.5, shortest_view - 0.5};
    bool whole_view_ = true;
    std::optional<std::size_t> incident_row_;
    std::optional<SampleRange> selection_;

    // A press of the left button and what it became.
    struct Drag {
        QPoint from;
        TimeRange view;
        bool selecting = false;
        bool moved = false;
    };
    std::optional<Drag> drag_;
    std::optional<TimeRange> dragged_range_;
};

}  // namespace zarvo
