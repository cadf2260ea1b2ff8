#pragma once
// The markers on a pane of the Session tab's timeline: each stretch a
// labelled band, each moment a labelled line, over the series.

#include "Data/session_clock.h"
#include "Data/session_markers.h"

#include <qcustomplot.h>

#include <vector>

namespace zarvo {

// The band colour of the n-th stretch; the report takes the same ones.
QColor stretch_colour(std::size_t n, int alpha);

class MarkerBands : public QCPLayerable {
public:
    MarkerBands(QCustomPlot* plot, QCPAxisRect* rect);

    // Each stretch over the span of its samples and each moment at its
    // sample's time, on the log's clock.
    void set(const SessionMarkers& markers, const SessionClock& clock);

protected:
    QRect clipRect() const override;
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    struct Band {
        double begin;
        double end;
        QString label;
    };
    struct Line {
        double at;
        QString label;
    };
    QCPAxisRect* rect_;
    std::vector<Band> bands_;
    std::vector<Line> lines_;
};

}  // namespace zarvo
