/*
 * Converts between colours and hex text. Both readers go through readHex, which trims the text,
 * scans it into one number and splits that into channels by length; they differ in how they treat
 * alpha and failure.
 */
#include "ui/HexColor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vesk {
namespace {

// Drops "#", spaces and other punctuation at both ends but keeps what stands inside, so "
// #ff8800;" becomes "ff8800". A text without letters or digits becomes empty.
QString trimToAlphanumerics(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && !text.at(begin).isLetterOrNumber())
        ++begin;
    while (end > begin && !text.at(end - 1).isLetterOrNumber())
        --end;
    return text.mid(begin, end - begin);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads leading hex digits after an optional "0x"; stops at the first other
// character. Nothing readable leaves 0. Saturates instead of wrapping.
std::uint64_t scanHex(const QString &text)
{
    qsizetype i = 0;
    if (text.size() > 2 && text.at(0) == u'0' && (text.at(1) == u'x' || text.at(1) == u'X')
        && hexDigit(text.at(2)) >= 0)
        i = 2;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = hexDigit(text.at(i));
        if (d < 0)
            break;
        // Beyond this value, a shift by four bits would push the top digit out.
        if (value > (UINT64_MAX >> 4))
            return UINT64_MAX;
        value = (value << 4) | std::uint64_t(d);
    }
    return value;
}

struct Channels { int a, r, g, b; };

std::optional<Channels> readHex(const QString &text)
{
    const QString trimmed = trimToAlphanumerics(text);
    const std::uint64_t v = scanHex(trimmed);
    const auto byte = [v](int shift) { return int((v >> shift) & 0xFF); };
    // The trimmed length alone decides success. "#80FF0000" leaves eight characters and gives
    // alpha 128, red 255; "zzzzzz" has a valid length and no hex digits, so it reads as opaque
    // black.
    switch (trimmed.size()) {
    case 6:
        return Channels{255, byte(16), byte(8), byte(0)};
    case 8:
        return Channels{byte(24), byte(16), byte(8), byte(0)};
    default:
        return std::nullopt;
    }
}

int toByte(float component)
{
    // A component of 0.5 gives 127.5, which rounds to 128 and is written as 80.
    const double scaled = std::round(double(component) * 255.0); // halves away from zero
    return int(std::clamp(scaled, 0.0, 255.0));
}

} // namespace

QString hexString(const QColor &color)
{
    if (!color.isValid())
        return QStringLiteral("#000000");
    const QColor rgb = color.toRgb();
    return QString::asprintf("#%02X%02X%02X", toByte(rgb.redF()), toByte(rgb.greenF()), toByte(rgb.blueF()));
}

QColor colorFromHex(const QString &text)
{
    const auto c = readHex(text);
    if (!c)
        return QColor::fromRgb(0, 0, 0);
    QColor color = QColor::fromRgb(c->r, c->g, c->b);
    // Six digits arrive here with alpha 255, hence fully opaque.
    color.setAlphaF(float(c->a) / 255.0f);
    return color;
}

std::optional<QColor> optionalColorFromHex(const QString &text)
{
    const auto c = readHex(text);
    if (!c)
        return std::nullopt;
    return QColor::fromRgb(c->r, c->g, c->b);
}

} // namespace vesk
