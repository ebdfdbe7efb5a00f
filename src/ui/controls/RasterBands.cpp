/*
 * Splits image draws and colour fills into strips of at most bandRows device rows, so that each
 * call to the painter stays small.
 */
#include "ui/controls/RasterBands.h"

#include <algorithm>

namespace vesk::raster {

void drawImageInBands(QPainter &p, const QRectF &target, const QImage &image)
{
    if (image.isNull())
        return;
    const double perRow = target.height() / image.height();
    for (int y = 0; y < image.height(); y += bandRows) {
        // The last band takes what is left: 70 rows are drawn as 32, 32 and 6.
        const int rows = std::min(bandRows, image.height() - y);
        p.drawImage(QRectF(target.x(), target.y() + y * perRow, target.width(), rows * perRow), image,
                    QRectF(0, y, image.width(), rows));
    }
}

void drawImageInBands(QPainter &p, QPointF at, const QImage &image)
{
    drawImageInBands(p, QRectF(at, image.deviceIndependentSize()), image);
}

void fillInBands(QPainter &p, const QRectF &area, const QColor &colour, double dpr, bool whole)
{
    if (whole) {
        p.fillRect(area, colour);
        return;
    }
    // Converts device rows to logical units: at a ratio of 2, a band is 16 units high.
    const double band = bandRows / dpr;
    for (double y = area.top(); y < area.bottom(); y += band)
        p.fillRect(QRectF(area.left(), y, area.width(), std::min(band, area.bottom() - y)), colour);
}

} // namespace vesk::raster
