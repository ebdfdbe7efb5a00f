#pragma once

// Where the main window goes: the first frame on a screen, and a remembered
// frame brought back onto the screens there are now. Pure; any thread.

#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>

namespace vesk {

inline constexpr QSize kMainWindowMinimumSize{800, 500};
// The reference area assumed when there is no screen at all.
inline constexpr QRectF kFallbackScreenArea{0, 0, 1440, 900};
inline constexpr double kMainWindowWidthShare = 0.85;
inline constexpr double kMainWindowHeightShare = 0.90;

// 85% of the width by 90% of the height of the available area, centred in
// it; the fallback area when none is given (a 1224 x 810 window).
[[nodiscard]] QRectF initialMainWindowFrame(const std::optional<QRectF> &availableArea);

// A saved frame placed back onto the screens: kept as it is when it lies
// wholly on one screen's available area; otherwise moved (and shrunk, never
// below the minimum size) onto the screen it overlaps most, or the first
// screen when it overlaps none. With no screens the frame is only grown to
// the minimum size.
[[nodiscard]] QRect clampFrameToScreens(const QRect &frame, const QList<QRect> &availableAreas,
                                        QSize minimum = kMainWindowMinimumSize);

} // namespace vesk
