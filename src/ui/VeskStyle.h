#pragma once

// The shared style: colours that follow light and dark appearance, the
// annotation palette and the font rules of the global font settings.
// Colours are read from the application palette at each call, so they follow
// an appearance switch; fonts read the settings at each call (nothing is
// cached). Main thread.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <optional>

class QImage;
class QObject;

namespace vesk::style {

// Shared colours.
[[nodiscard]] QColor windowBackground();
[[nodiscard]] QColor tabBackground();
[[nodiscard]] QColor contentBackground();
[[nodiscard]] QColor primary(qreal opacity = 1.0); // label colour of the appearance
[[nodiscard]] QColor secondaryLabel();             // the label colour of secondary text
[[nodiscard]] QColor accent(qreal opacity = 1.0);
[[nodiscard]] QColor hoverFill();           // primary at 0.06
[[nodiscard]] QColor selectedFill();        // primary at 0.1
[[nodiscard]] QColor accentSelectionFill(); // accent at 0.12
[[nodiscard]] QColor chipFill();            // primary at 0.07
[[nodiscard]] QColor primaryText();         // primary at 1.0
[[nodiscard]] QColor secondaryText();       // primary at 0.6
[[nodiscard]] QColor tertiaryText();        // primary at 0.35
[[nodiscard]] QColor placeholderText();     // primary at 0.2

// Fixed system colours the views share.
[[nodiscard]] QColor systemRed();
[[nodiscard]] QColor systemYellow();
[[nodiscard]] QColor systemGreen();
[[nodiscard]] QColor currentSearchResultColor(); // system yellow at alpha 0.4
[[nodiscard]] QColor defaultAnnotationColor();   // system red
// The sixteen swatches of the colour picker, in order.
[[nodiscard]] const QList<QColor> &presetColors();

struct AnnotationColor
{
    QString name;
    QColor color;   // from the entry's hex text
    QColor componentColor; // from its three-decimal components, alpha 1
};
// Nine entries: Yellow, Red, Green, Blue, Purple, Magenta, Orange, Gray, Black.
[[nodiscard]] const QList<AnnotationColor> &annotationColors();

// Fonts. Sizes follow "globalFontSize" (default 14); the serif design only
// when "globalFontFamily" is exactly "serif".
[[nodiscard]] bool usesSerifDesign();
[[nodiscard]] QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);
[[nodiscard]] QFont secondaryFont(); // size - 2
[[nodiscard]] QFont bodyFont();      // size - 1
[[nodiscard]] QFont messageFont();   // max(size - 1, 15)
[[nodiscard]] QFont mediumFont(qreal size);
[[nodiscard]] QFont labelFont();      // medium 13
[[nodiscard]] QFont smallLabelFont(); // medium 12
// For plain text widgets and tooltips: with the serif family a font named
// "New York" when installed (weight not applied), else a serif face.
[[nodiscard]] QFont textFont(qreal size, QFont::Weight weight = QFont::Normal);

// PNG bytes of an image; none for an empty image or a failed encoding.
[[nodiscard]] std::optional<QByteArray> pngData(const QImage &image);

// Whether the views under a tab's content are in front: the nearest object
// up the parent chain with the "isTabActive" property decides; none means
// true (a view outside any tab counts as active).
inline constexpr const char *kIsTabActiveProperty = "isTabActive";
[[nodiscard]] bool isTabActive(const QObject *object);

} // namespace vesk::style

class QPalette;
namespace vesk::style {
// The application's own light and dark palettes (used with the Fusion style).
[[nodiscard]] QPalette lightPalette();
[[nodiscard]] QPalette darkPalette();
} // namespace vesk::style
