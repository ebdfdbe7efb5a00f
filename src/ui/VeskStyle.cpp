/*
 * Colours, fonts and palettes for the whole interface are defined here. Most surface and text
 * colours are derived from the application's current palette at each call, while the system,
 * preset and annotation colours are fixed. Fonts combine the application font with the family and
 * size settings in Preferences. The two palettes at the end supply the roles that the derived
 * colours read once one of them is installed in the application.
 */
#include "ui/VeskStyle.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <algorithm>

#include "ui/HexColor.h"
#include "library/support/Preferences.h"

namespace vesk::style {
namespace {

// Fetched anew on each call, so a palette change shows at the next call; a QColor kept by a caller
// stays as it was.
QPalette palette() { return QGuiApplication::palette(); }

QColor withOpacity(QColor c, qreal opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

} // namespace

QColor windowBackground() { return palette().color(QPalette::Window); }
QColor tabBackground() { return palette().color(QPalette::Base); }
QColor contentBackground() { return palette().color(QPalette::Base); }
QColor primary(qreal opacity) { return withOpacity(palette().color(QPalette::WindowText), opacity); }
QColor secondaryLabel() { return withOpacity(palette().color(QPalette::WindowText), 0.5); }
QColor accent(qreal opacity) { return withOpacity(palette().color(QPalette::Highlight), opacity); }
// Fills tint with the text colour, so the same opacity darkens a light window and lightens a dark
// one.
QColor hoverFill() { return primary(0.06); }
QColor selectedFill() { return primary(0.1); }
QColor accentSelectionFill() { return accent(0.12); }
QColor chipFill() { return primary(0.07); }
QColor primaryText() { return primary(1.0); }
QColor secondaryText() { return primary(0.6); }
QColor tertiaryText() { return primary(0.35); }
QColor placeholderText() { return primary(0.2); }

QColor systemRed() { return QColor(0xFF, 0x3B, 0x30); }
QColor systemYellow() { return QColor(0xFF, 0xCC, 0x00); }
QColor systemGreen() { return QColor(0x34, 0xC7, 0x59); }
QColor currentSearchResultColor() { return withOpacity(systemYellow(), 0.4); }
QColor defaultAnnotationColor() { return systemRed(); }

const QList<QColor> &presetColors()
{
    // Built once and independent of the palette. The returned reference stays valid until the
    // program ends.
    static const QList<QColor> colors{
        systemRed(),            QColor(0xFF, 0x95, 0x00), systemYellow(),           QColor(0x34, 0xC7, 0x59),
        QColor(0x00, 0x7A, 0xFF), QColor(0xAF, 0x52, 0xDE), QColor(0xFF, 0x2D, 0x55), QColor(0x30, 0xB0, 0xC7),
        QColor(0, 0, 0),        QColor::fromRgbF(1.f / 3, 1.f / 3, 1.f / 3), QColor::fromRgbF(0.5f, 0.5f, 0.5f),
        QColor::fromRgbF(2.f / 3, 2.f / 3, 2.f / 3),
        QColor(255, 255, 255),  QColor::fromRgbF(0.6f, 0.4f, 0.2f), QColor(0x58, 0x56, 0xD6), QColor(0x32, 0xAD, 0xE6),
    };
    return colors;
}

const QList<AnnotationColor> &annotationColors()
{
    // Thread-safe one-time construction (function-local static).
    static const QList<AnnotationColor> colors{
        {QStringLiteral("Yellow"), colorFromHex(QStringLiteral("ffd400")), QColor::fromRgbF(1.0f, 0.831f, 0.0f)},
        {QStringLiteral("Red"), colorFromHex(QStringLiteral("ff6666")), QColor::fromRgbF(1.0f, 0.4f, 0.4f)},
        {QStringLiteral("Green"), colorFromHex(QStringLiteral("5fb236")), QColor::fromRgbF(0.373f, 0.698f, 0.212f)},
        {QStringLiteral("Blue"), colorFromHex(QStringLiteral("2ea8e5")), QColor::fromRgbF(0.18f, 0.659f, 0.898f)},
        {QStringLiteral("Purple"), colorFromHex(QStringLiteral("a28ae5")), QColor::fromRgbF(0.635f, 0.541f, 0.898f)},
        {QStringLiteral("Magenta"), colorFromHex(QStringLiteral("e56eee")), QColor::fromRgbF(0.898f, 0.431f, 0.933f)},
        {QStringLiteral("Orange"), colorFromHex(QStringLiteral("f19837")), QColor::fromRgbF(0.945f, 0.596f, 0.216f)},
        {QStringLiteral("Gray"), colorFromHex(QStringLiteral("aaaaaa")), QColor::fromRgbF(0.667f, 0.667f, 0.667f)},
        {QStringLiteral("Black"), colorFromHex(QStringLiteral("000000")), QColor::fromRgbF(0.0f, 0.0f, 0.0f)},
    };
    return colors;
}

// Any stored value other than exactly "serif" means the system design. The setting is read on each
// call, so fonts made earlier do not follow a change.
bool usesSerifDesign() { return Preferences::shared().stringValue(prefkeys::globalFontFamily, QStringLiteral("system")) == QLatin1String("serif"); }

QFont systemFont(qreal size, QFont::Weight weight)
{
    // Starting from the application font keeps its other attributes; the serif case replaces the
    // font entirely.
    QFont font = QGuiApplication::font();
    if (usesSerifDesign()) {
        font = QFont(QStringLiteral("serif"));
        font.setStyleHint(QFont::Serif);
    }
    // Points are device-independent pixels here.
    font.setPixelSize(std::max(1, qRound(size)));
    font.setWeight(weight);
    return font;
}

QFont secondaryFont() { return systemFont(Preferences::shared().doubleValue(prefkeys::globalFontSize, 14.0) - 2); }
QFont bodyFont() { return systemFont(Preferences::shared().doubleValue(prefkeys::globalFontSize, 14.0) - 1); }
// The floor of 15 applies up to a setting of 16. The default of 14 gives 15 here, but 13 in
// bodyFont and 12 in secondaryFont; a setting of 18 gives 17.
QFont messageFont() { return systemFont(std::max(Preferences::shared().doubleValue(prefkeys::globalFontSize, 14.0) - 1, 15.0)); }
QFont mediumFont(qreal size) { return systemFont(size, QFont::Medium); }
QFont labelFont() { return mediumFont(13); }
QFont smallLabelFont() { return mediumFont(12); }

QFont textFont(qreal size, QFont::Weight weight)
{
    const int pixels = std::max(1, qRound(size));
    if (usesSerifDesign()) {
        const QString named = QStringLiteral("New York");
        // QFont accepts a family that is not installed and silently substitutes another, so the
        // installed list is checked before the name is used. Otherwise the generic serif family
        // with its style hint decides.
        if (QFontDatabase::families().contains(named)) {
            QFont font(named);
            font.setPixelSize(pixels);
            return font;
        }
        QFont font(QStringLiteral("serif"));
        font.setStyleHint(QFont::Serif);
        font.setPixelSize(pixels);
        return font;
    }
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

std::optional<QByteArray> pngData(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    // The buffer writes into this array, so the array is declared first and outlives it. A failed
    // encoding and an empty result both end as nullopt.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

bool isTabActive(const QObject *object)
{
    for (const QObject *o = object; o; o = o->parent()) {
        // The nearest object that carries the property decides, starting with the object itself.
        // An unset property gives an invalid QVariant and the walk goes on to the parent, while an
        // explicit false is valid and ends it. With no carrier, or a null object, the answer is
        // true.
        const QVariant v = o->property(kIsTabActiveProperty);
        if (v.isValid())
            return v.toBool();
    }
    return true;
}

} // namespace vesk::style

namespace vesk::style {
namespace {

// All nine parameters are QColors, so swapped arguments compile unnoticed; keep the calls in this
// order.
QPalette makePalette(QColor window, QColor base, QColor alternateBase, QColor text, QColor button,
                     QColor highlight, QColor highlightedText, QColor disabledText, QColor link)
{
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternateBase);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(0xFF, 0x45, 0x3A));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, highlightedText);
    p.setColor(QPalette::Link, link);
    p.setColor(QPalette::LinkVisited, link);
    p.setColor(QPalette::ToolTipBase, QColor(0x40, 0x40, 0x40));
    p.setColor(QPalette::ToolTipText, QColor(255, 255, 255));
    QColor placeholder = text;
    placeholder.setAlphaF(0.35f);
    p.setColor(QPalette::PlaceholderText, placeholder);
    // Bevel shades follow the button colour by HSV value. The dark button's 0x3C is 60, which
    // becomes 78 at 130 percent; the light button's 0xF6 overflows, so both lighter shades turn
    // white.
    p.setColor(QPalette::Light, button.lighter(130));
    p.setColor(QPalette::Midlight, button.lighter(115));
    p.setColor(QPalette::Mid, button.darker(130));
    p.setColor(QPalette::Dark, button.darker(160));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    // The setColor calls above name no group and so write all of them. This loop has to come after
    // them, or the disabled text would be overwritten with the normal colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

} // namespace

QPalette lightPalette()
{
    // Disabled text is the text colour with alpha 0x60, 96 of 255 or about 38 percent.
    return makePalette(QColor(0xEC, 0xEC, 0xEC), QColor(0xFF, 0xFF, 0xFF), QColor(0xF5, 0xF5, 0xF5),
                       QColor(0x1D, 0x1D, 0x1F), QColor(0xF6, 0xF6, 0xF6), QColor(0x00, 0x7A, 0xFF),
                       QColor(0xFF, 0xFF, 0xFF), QColor(0x1D, 0x1D, 0x1F, 0x60), QColor(0x00, 0x68, 0xDA));
}

QPalette darkPalette()
{
    // Base is darker than Window here, so content areas look sunken, whereas in the light palette
    // they are the brighter surface.
    return makePalette(QColor(0x2B, 0x2B, 0x2D), QColor(0x1E, 0x1E, 0x1E), QColor(0x26, 0x26, 0x28),
                       QColor(0xF2, 0xF2, 0xF7), QColor(0x3A, 0x3A, 0x3C), QColor(0x0A, 0x84, 0xFF),
                       QColor(0xFF, 0xFF, 0xFF), QColor(0xF2, 0xF2, 0xF7, 0x60), QColor(0x41, 0x9C, 0xFF));
}

} // namespace vesk::style
