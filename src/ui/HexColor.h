#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace vesk {

// The one text form of a stored colour: "#" and six upper-case hex digits
// (red, green, blue). Readers take six digits RRGGBB or eight AARRGGBB, with
// or without "#", in either case. Pure functions; safe on any thread.

// "#RRGGBB" of the colour in sRGB, each channel x 255 rounded half away from
// zero. An invalid colour gives "#000000". Alpha is never written.
[[nodiscard]] QString hexString(const QColor &color);

// Never fails: a text of the wrong length gives opaque black. Eight digits
// carry the alpha in their first byte.
[[nodiscard]] QColor colorFromHex(const QString &text);

// None for a text of the wrong length. Eight digits are read for their
// colour only; the result is always opaque.
[[nodiscard]] std::optional<QColor> optionalColorFromHex(const QString &text);

} // namespace vesk
