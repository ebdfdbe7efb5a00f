/*
 * Turns a completion item into a character format and, when the document's layout asks, measures
 * and paints the chip from the item stored in that format. Measuring and painting share the same
 * font, label limit and horizontal offsets, so a chip fills exactly the cell reserved for it. The
 * layout sees a height without the part below the baseline, and drawing adds that part back. A
 * document needs install() before its layout can size or draw chips.
 */
#include "chat/views/ChatTokenObject.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <cmath>

namespace vesk {

namespace chat_token_object {

constexpr qreal kChipLeftInset = 6;
constexpr qreal kChipIconSize = 18;
constexpr qreal kChipIconGap = 3;
constexpr qreal kChipRightInset = 6;
// The label starts at 27 whether or not an icon is drawn, so labels line up the same way in every
// chip. With the right inset, 33 is added to the label's width.
constexpr qreal kChipLabelX = kChipLeftInset + kChipIconSize + kChipIconGap; // 27
const QString kChipEllipsis = QStringLiteral("\u2026");

// Offsets, in UTF-16 units, at which the text can be cut without splitting a visible character:
// ascending, from 0 to the text's size. An "e" with a combining accent followed by "x" gives 0, 2,
// 3; an empty text gives just 0.
QList<qsizetype> graphemeBoundaries(const QString &text)
{
    QList<qsizetype> boundaries{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder returns -1 once it is past the last boundary, which ends the loop.
    while (finder.toNextBoundary() > 0)
        boundaries.append(finder.position());
    if (boundaries.last() != text.size())
        boundaries.append(text.size());
    return boundaries;
}

} // namespace chat_token_object

using namespace chat_token_object;

ChatTokenObject::ChatTokenObject(QObject *parent)
    : QObject(parent)
{
}

void ChatTokenObject::install(QTextDocument *document)
{
    if (!document || !document->documentLayout())
        return;
    // The document is the handler's parent, because the layout does not take ownership of a
    // registered handler. The registration belongs to this layout: a document given another one
    // needs install() again.
    document->documentLayout()->registerHandler(kChipObjectType, new ChatTokenObject(document));
}

QTextCharFormat ChatTokenObject::chipFormat(const ChatCompletionItem &item)
{
    // The counter is shared by all documents and is incremented without a lock, so formats must be
    // made on one thread. The first chip gets serial 1.
    static quint64 serial = 0;
    QTextCharFormat format;
    format.setObjectType(kChipObjectType);
    format.setProperty(kChipItemProperty, QVariant::fromValue(item));
    format.setProperty(kChipSerialProperty, QVariant::fromValue(++serial));
    return format;
}

bool ChatTokenObject::isChipFormat(const QTextFormat &format)
{
    return format.objectType() == kChipObjectType && format.hasProperty(kChipItemProperty);
}

std::optional<ChatCompletionItem> ChatTokenObject::itemOf(const QTextFormat &format)
{
    if (!isChipFormat(format))
        return std::nullopt;
    const QVariant value = format.property(kChipItemProperty);
    // Without this check, value() would hand back a default-made item for a property of another
    // type, and an empty chip would be drawn instead of none.
    if (value.metaType() != QMetaType::fromType<ChatCompletionItem>())
        return std::nullopt;
    return value.value<ChatCompletionItem>();
}

const QFont &ChatTokenObject::chipFont()
{
    // Built at the first call, which therefore needs the application object to exist; a later
    // change of the application font does not reach it.
    static const QFont font = [] {
        QFont f = QGuiApplication::font();
        f.setPixelSize(16);
        f.setWeight(QFont::Normal);
        return f;
    }();
    return font;
}

QSizeF ChatTokenObject::cellSize(const ChatCompletionItem &item)
{
    const QFontMetricsF metrics(chipFont());
    const qreal labelWidth = std::min(metrics.horizontalAdvance(item.label), kLabelWidthLimit);
    // A label 50.2 wide gives ceil(50.2 + 27 + 6) = 84; any label over the limit gives 193.
    // Rounding up keeps the text from losing a fraction of a pixel at the edge.
    return {std::ceil(labelWidth + kChipLabelX + kChipRightInset), std::ceil(std::max(metrics.height(), kChipIconSize) + 4)};
}

QString ChatTokenObject::truncatedLabel(const QString &label)
{
    const QFontMetricsF metrics(chipFont());
    if (metrics.horizontalAdvance(label) <= kLabelWidthLimit)
        return label;
    // The longest cut that fits: found by halving rather than dropping one
    // grapheme at a time, which a label of thousands of characters would
    // make a freeze. Wider text never gets narrower, so the result is the
    // one the grapheme-by-grapheme walk from the end would stop at.
    const QList<qsizetype> bounds = graphemeBoundaries(label);
    const auto fits = [&](qsizetype index) {
        return metrics.horizontalAdvance(label.left(bounds.at(index)) + kChipEllipsis) <= kLabelWidthLimit;
    };
    qsizetype low = 0;                  // fits, or the empty cut
    qsizetype high = bounds.size() - 1; // the whole label, which does not
    // low always marks a cut that fits (or the empty one) and high one that does not. With five
    // graphemes of which three fit, the pair goes 0,5 then 2,5 then 3,5 then 3,4, and the cut is
    // made after the third.
    while (high - low > 1) {
        const qsizetype mid = low + (high - low) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid;
    }
    return label.left(bounds.at(low)) + kChipEllipsis;
}

std::optional<QString> ChatTokenObject::symbolName(const QString &icon)
{
    if (icon.isEmpty())
        return std::nullopt;
    const SymbolMap &map = SymbolMap::shared();
    // A name already ending in ".fill" is not given a second suffix.
    const QString filled = icon.endsWith(QLatin1String(".fill")) ? icon : icon + QStringLiteral(".fill");
    if (map.contains(filled))
        return filled;
    if (map.contains(icon))
        return icon;
    return std::nullopt;
}

QColor ChatTokenObject::tint()
{
    const QColor accent = style::accent();
    const QColor tertiary = style::tertiaryText();
    // An invalid colour has no meaningful components to average, so the accent is returned as it
    // is.
    if (!accent.isValid() || !tertiary.isValid())
        return accent;
    // Alpha is averaged too: 1.0 and 0.3 give 0.65.
    return QColor::fromRgbF((accent.redF() + tertiary.redF()) / 2, (accent.greenF() + tertiary.greenF()) / 2,
                            (accent.blueF() + tertiary.blueF()) / 2, (accent.alphaF() + tertiary.alphaF()) / 2);
}

QSizeF ChatTokenObject::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const std::optional<ChatCompletionItem> item = itemOf(format);
    if (!item)
        return {};
    const QSizeF size = cellSize(*item);
    // A cell 24 high is reported as 19. drawObject() must add back the same amount, or the box
    // would no longer match cellSize().
    return {size.width(), size.height() - kBelowBaseline};
}

void ChatTokenObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    const std::optional<ChatCompletionItem> item = itemOf(format);
    if (!painter || !item)
        return;
    paintChip(*painter, QRectF(rect.x(), rect.y(), rect.width(), rect.height() + kBelowBaseline), *item);
}

void ChatTokenObject::paintChip(QPainter &painter, const QRectF &frame, const ChatCompletionItem &item)
{
    const QColor color = tint();
    // The painter belongs to the caller, which may go on drawing with it, so pen, font and render
    // hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath outline;
    // Half a pixel of inset keeps the 1-wide outline within the frame.
    outline.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    QColor fill = color;
    // This replaces the tint's alpha rather than scaling it, so box and outline keep their
    // strength whatever the tint's own alpha; icon and label use the tint unchanged.
    fill.setAlphaF(0.08f);
    QColor stroke = color;
    stroke.setAlphaF(0.35f);
    painter.fillPath(outline, fill);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(outline);

    if (const std::optional<QString> symbol = symbolName(item.icon)) {
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QPixmap icon = symbols::pixmap(*symbol, color, int(kChipIconSize), dpr);
        // The source rectangle covers the whole pixmap in its own pixels, so the icon fills 18 by
        // 18 at any device pixel ratio.
        painter.drawPixmap(QRectF(frame.x() + kChipLeftInset, frame.y() + (frame.height() - kChipIconSize) / 2, kChipIconSize,
                                  kChipIconSize),
                           icon, QRectF(icon.rect()));
    }

    const QString text = truncatedLabel(item.label);
    if (!text.isEmpty()) {
        const QFontMetricsF metrics(chipFont());
        const QRectF textRect(frame.x() + kChipLabelX, frame.y() + (frame.height() - metrics.height()) / 2,
                              metrics.horizontalAdvance(text), metrics.height());
        painter.setFont(chipFont());
        painter.setPen(color);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    painter.restore();
}

} // namespace vesk
