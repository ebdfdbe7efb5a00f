#pragma once

// Painting that stays on the painting thread. Qt's raster engine hands a
// one-to-one blit of more than 64 KiB, and a blended or region-clipped fill
// of more than about 96 rows, to its own threads and waits for them; for a
// tile, a card or a shadow strip that costs more in thread wake-ups (and,
// on a busy machine, in waiting for those threads to get a processor, some
// milliseconds while tiles render) than the work itself. Bands of
// `bandRows` device rows stay on the painting thread. Main thread.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace vesk::raster {

inline constexpr int bandRows = 32;

// `image` drawn into `target` (logical pixels) a band of its rows at a time.
void drawImageInBands(QPainter &p, const QRectF &target, const QImage &image);
// The same at the image's own size, its top left corner at `at`.
void drawImageInBands(QPainter &p, QPointF at, const QImage &image);
// `area` filled a band of device rows at a time; `whole`: the fill is
// opaque and the paint's clip one rectangle, which the engine fills on the
// painting thread in one call.
void fillInBands(QPainter &p, const QRectF &area, const QColor &colour, double dpr, bool whole = false);

} // namespace vesk::raster
