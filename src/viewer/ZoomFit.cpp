#include "viewer/ZoomFit.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

bool isTwoUp(PDFDisplayMode mode)
{
    return mode == PDFDisplayMode::twoUp || mode == PDFDisplayMode::twoUpContinuous;
}

bool positive(double v) { return std::isfinite(v) && v > 0; }

} // namespace

double zoomToFit(QSizeF pageSize, int rotationDegrees, QSizeF available, PDFDisplayMode mode)
{
    double w = pageSize.width();
    double h = pageSize.height();
    if (((rotationDegrees % 180) + 180) % 180 == 90)
        std::swap(w, h);
    if (isTwoUp(mode))
        w *= 2;
    if (!positive(w) || !positive(h) || !positive(available.width()) || !positive(available.height()))
        return 1.0;
    const double scale = std::min(available.width() / w, available.height() / h);
    return std::clamp(scale, 0.1, 10.0);
}

QSizeF fitAreaForViewport(QSizeF viewport, PDFDisplayMode mode, double gap)
{
    const double horizontal = (isTwoUp(mode) ? 3 : 2) * gap;
    return QSizeF(std::max(0.0, viewport.width() - horizontal), std::max(0.0, viewport.height() - 2 * gap));
}

} // namespace vesk
