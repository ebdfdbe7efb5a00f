#pragma once

// "Zoom to Fit": the largest scale at which the current page fits the view
// in both width and height. Pure functions; any thread.

#include "viewer/DocumentState.h"

#include <QSizeF>

namespace vesk {

// `pageSize` is the page's box in points before its rotation; a rotation of
// 90 or 270 degrees (clockwise, any multiple of 90, negative too) swaps its
// sides. `available` is the room for pages: the viewport with the view's page
// margins already taken off (fitAreaForViewport). The two-up modes fit two
// such pages side by side. The result is clamped to 0.1-10; an empty or
// non-finite page or room gives 1.0.
[[nodiscard]] double zoomToFit(QSizeF pageSize, int rotationDegrees, QSizeF available, PDFDisplayMode mode);

// The room for pages in a viewport whose pages are laid out with `gap`
// pixels around them (and between the two pages of a two-up row): the
// viewport less two gaps vertically, and two (three in two-up) horizontally.
[[nodiscard]] QSizeF fitAreaForViewport(QSizeF viewport, PDFDisplayMode mode, double gap);

} // namespace vesk
