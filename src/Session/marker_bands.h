#pragma once
// The markers on a pane of the Session tab's timeline: each stretch a
// labelled band, each moment a labelled line, over the series.

#include "Data/session_markers.h"

#include <qcustomplot.h>

#include <vector>

namespace zarvo {

// The band colour of the n-th stretch; the report takes the same ones.
QColor stretch_colour(std::size_t n, int alpha);

class MarkerBands : public QCPLayerable {
public:
    MarkerBands(QCustomPlot* plot, QCPAxisRect* rect);

    void set(const SessionMarkers& markers) { markers_ = markers; }
    const SessionMarkers& markers() const { return markers_; }

protected:
    QRect clipRect() const override;
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    QCPAxisRect* rect_;
    SessionMarkers markers_;
};

}  // namespace zarvo
