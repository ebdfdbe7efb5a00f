#pragma once

// How an attachment of a message is previewed: in the input bar's strip of
// pending attachments (a native row of chips) and in the fanned stack over
// a sent user message (a part of the transcript page). This holds what both
// share apart from drawing: the symbol, the strip's two lines, the
// thumbnail decoded and scaled here (the page only ever gets a small PNG
// as a data: URL, never the full image), and the fanned stack's geometry.

#include "VeskAgent/Turn.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace vesk {

// "text.quote" for a text selection, "photo" for an image.
[[nodiscard]] QString attachmentSymbol(const agent::TurnAttachment &attachment);
// "Page N" (one-based) when a page index is set, else none.
[[nodiscard]] std::optional<QString> attachmentPageLine(const agent::TurnAttachment &attachment);
// "text selection" or "region capture".
[[nodiscard]] QString attachmentKindLine(const agent::TurnAttachment &attachment);

// The attachment's image decoded and scaled to fill `points` at the pixel
// ratio (cropped to the box, centred); none when it is not an image
// capture or its bytes do not decode. The decoder's allocation limit keeps
// a huge image from taking the memory.
[[nodiscard]] std::optional<QImage> attachmentThumbnail(const agent::TurnAttachment &attachment, QSize points,
                                                        qreal devicePixelRatio);
// The same as a width-fitting image `height` points high, at most `maxWidth`
// wide, as "data:image/png;base64,…"; none when there is no thumbnail.
[[nodiscard]] std::optional<QString> attachmentThumbnailDataUrl(const agent::TurnAttachment &attachment,
                                                                qreal maxWidth, qreal height, qreal devicePixelRatio);

// The fanned stack: card i of n, the last in front.
struct FannedCardPlacement
{
    double rotationDegrees = 0; // negative: anticlockwise, about the bottom-trailing corner
    double offsetX = 0;         // negative: to the left (leading side)
    double offsetY = 0;         // negative: upwards
    int stackOrder = 0;         // higher on top
    double entranceDelaySeconds = 0;
};
inline constexpr double kFannedMaxRotation = 3;
inline constexpr double kFannedHorizontalPeek = 5;
inline constexpr double kFannedVerticalPeek = 6;
inline constexpr double kFannedCardWidth = 150;
[[nodiscard]] FannedCardPlacement fannedCardPlacement(int index, int count);

} // namespace vesk
