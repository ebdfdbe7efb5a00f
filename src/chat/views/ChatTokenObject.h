#pragma once

// Chips of the composer: a chip is one U+FFFC character whose character
// format has the object type kChipObjectType and carries its
// ChatCompletionItem (kChipItemProperty) and an insertion serial of its own
// (so no two chips share a format and merge into one fragment). The text
// document asks this handler for a chip's size and has it paint the chip:
// a rounded box tinted from the accent colour, the item's symbol and its
// label cut to 160 points. All chips look alike whatever their kind.
//
// Geometry: width ceil(min(label width, 160) + 33), height
// ceil(max(font height, 18) + 4); the chip reaches 5 below the baseline.
// Qt's layout sits an inline object on the baseline, so the handler
// reports a size 5 shorter and paints 5 further down.
//
// The tint is computed at every paint, so chips follow the accent colour
// and the appearance. Main thread.

#include "chat/ChatCompletionItem.h"

#include <QFont>
#include <QObject>
#include <QSizeF>
#include <QTextFormat>
#include <QTextObjectInterface>

class QTextDocument;

namespace vesk {

class ChatTokenObject final : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int kChipObjectType = QTextFormat::UserObject + 45;
    static constexpr int kChipItemProperty = QTextFormat::UserProperty + 450;
    static constexpr int kChipSerialProperty = QTextFormat::UserProperty + 451;
    static constexpr qreal kLabelWidthLimit = 160;
    static constexpr qreal kBelowBaseline = 5;

    explicit ChatTokenObject(QObject *parent = nullptr);

    // Registers one handler for chips with the document's layout.
    static void install(QTextDocument *document);

    // The format of a new chip for the item.
    [[nodiscard]] static QTextCharFormat chipFormat(const ChatCompletionItem &item);
    [[nodiscard]] static bool isChipFormat(const QTextFormat &format);
    // The item a chip format carries; none for any other format.
    [[nodiscard]] static std::optional<ChatCompletionItem> itemOf(const QTextFormat &format);

    // The system font at 16 points, made once.
    [[nodiscard]] static const QFont &chipFont();
    [[nodiscard]] static QSizeF cellSize(const ChatCompletionItem &item);
    // The label as drawn: whole when it fits 160 points, else the longest
    // run of its first graphemes that fits with "…" after it.
    [[nodiscard]] static QString truncatedLabel(const QString &label);
    // The icon with ".fill" when the symbol table has that name, else the
    // icon when it has that, else none (no icon is drawn).
    [[nodiscard]] static std::optional<QString> symbolName(const QString &icon);
    // The accent blended half and half with the tertiary text colour,
    // alpha included.
    [[nodiscard]] static QColor tint();

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;

    // Paints a chip of the item into its full frame (cellSize).
    static void paintChip(QPainter &painter, const QRectF &frame, const ChatCompletionItem &item);
};

} // namespace vesk
