#pragma once
// What a plot shows on screen, read back as pixels: whether a curve's colour was drawn at a
// data point.

#include "support/plot.h"

#include <qcustomplot.h>

#include <QImage>

// Redraws the plot and tells whether a pixel of `colour` lies within `reach` pixels of the
// data point (x, y).
inline bool DrawnAt(Plot &plot, const QPointF &data, const QColor &colour, int reach = 1)
{
    plot.replotNow();
    const QImage image = plot.widget()->grab().toImage();
    const QPoint at = plot.toScene(data).toPoint();
    for (int dx = -reach; dx <= reach; ++dx) {
        for (int dy = -reach; dy <= reach; ++dy) {
            const QPoint p = at + QPoint(dx, dy);
            if (image.valid(p) && image.pixelColor(p).rgb() == colour.rgb())
                return true;
        }
    }
    return false;
}
