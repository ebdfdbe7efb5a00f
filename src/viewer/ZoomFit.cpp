/*
 * Works out the zoom at which a page, or a two-up row, fits the room left once the gaps are taken
 * off.
 */
#include "viewer/ZoomFit.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace zoom_fit_detail {

bool twoPagesSideBySide(PDFDisplayMode mode)
{
    return mode == PDFDisplayMode::twoUp || mode == PDFDisplayMode::twoUpContinuous;
}

bool positiveLength(double v) { return std::isfinite(v) && v > 0; }

} // namespace zoom_fit_detail
using namespace zoom_fit_detail;

double zoomToFit(QSizeF pageSize, int rotationDegrees, QSizeF available, PDFDisplayMode mode)
{
    double w = pageSize.width();
    double h = pageSize.height();
    // The % operator keeps the sign of its left side, so 180 is added before the second one: -90
    // gives 90 and swaps the sides, -180 gives 0.
    if (((rotationDegrees % 180) + 180) % 180 == 90)
        std::swap(w, h);
    if (twoPagesSideBySide(mode))
        w *= 2;
    if (!positiveLength(w) || !positiveLength(h) || !positiveLength(available.width()) || !positiveLength(available.height()))
        return 1.0;
    // The tighter side decides: a 600 by 800 page in a room of 1200 by 800 gives min(2, 1) = 1.
    const double scale = std::min(available.width() / w, available.height() / h);
    return std::clamp(scale, 0.1, 10.0);
}

QSizeF fitAreaForViewport(QSizeF viewport, PDFDisplayMode mode, double gap)
{
    const double horizontal = (twoPagesSideBySide(mode) ? 3 : 2) * gap;
    return QSizeF(std::max(0.0, viewport.width() - horizontal), std::max(0.0, viewport.height() - 2 * gap));
}

} // namespace vesk
