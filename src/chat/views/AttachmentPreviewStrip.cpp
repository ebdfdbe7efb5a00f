/*
 * Shows attachments as a row of small cards that scrolls sideways without scroll bars.
 * setAttachments rebuilds all the cards from the list but reuses thumbnails by attachment id, so a
 * rebuild does not make them again. A card's remove button changes nothing itself: its signal
 * carries the id to the strip, which hands it to the remove callback, and the card goes when a new
 * list is set.
 */
#include "chat/views/AttachmentPreviewStrip.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "chat/ChatAttachmentPreview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vesk {

namespace {

// Side of the preview square in logical pixels, also the size asked for when a thumbnail is made.
constexpr int kPreview = 28;

// Plain text is forced because a label otherwise guesses the format, and text that looks like
// markup would be rendered instead of shown.
QLabel *line(const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

// The preview square: the thumbnail clipped to radius 4, or the symbol on
// a faint rounded square.
QPixmap previewPixmap(const QString &symbol, const std::optional<QImage> &thumbnail, qreal ratio)
{
    // The pixmap is sized in device pixels, 56 by 56 at a ratio of 2. Once the ratio is set on it,
    // the painter works in logical units, so the drawing below uses 28 throughout.
    QPixmap out(QSize(kPreview, kPreview) * ratio);
    out.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, and the corners outside the rounded square are never
    // painted, so it must be cleared first.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, kPreview, kPreview), 4, 4);
    if (thumbnail) {
        p.setClipPath(clip);
        p.drawImage(QRectF(0, 0, kPreview, kPreview), *thumbnail);
    } else {
        p.fillPath(clip, style::primary(0.05));
        const QPixmap glyph = symbols::pixmap(symbol, style::secondaryText(), 11, ratio);
        // Centres the 11 point symbol: (28 - 11) / 2 leaves 8.5 on each side.
        p.drawPixmap(QPointF((kPreview - 11) / 2.0, (kPreview - 11) / 2.0), glyph);
    }
    return out;
}

} // namespace

AttachmentChip::AttachmentChip(const agent::TurnAttachment &attachment, const std::optional<QImage> &thumbnail,
                               QWidget *parent)
    : QWidget(parent), m_id(attachment.id), m_thumbnail(thumbnail.has_value()), m_symbol(attachmentSymbol(attachment))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 6, 4);
    layout->setSpacing(5);
    auto *preview = new QLabel(this);
    preview->setFixedSize(kPreview, kPreview);
    preview->setPixmap(previewPixmap(m_symbol, thumbnail, devicePixelRatioF()));
    layout->addWidget(preview, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    column->setContentsMargins(0, 0, 0, 0);
    m_page = line(style::systemFont(10, QFont::Medium), style::primaryText(), this);
    const auto page = attachmentPageLine(attachment);
    m_page->setText(page.value_or(QString()));
    // Without a page line the label is hidden, not just empty, so it takes no height and the
    // stretches centre the kind line alone.
    m_page->setVisible(page.has_value());
    m_kind = line(style::systemFont(9), style::secondaryText(), this);
    m_kind->setText(attachmentKindLine(attachment));
    column->addStretch(1);
    column->addWidget(m_page);
    column->addWidget(m_kind);
    column->addStretch(1);
    layout->addLayout(column);

    m_remove = new QToolButton(this);
    m_remove->setAutoRaise(true);
    m_remove->setIcon(symbols::icon(namedSymbol(u"xmark.circle.fill"), style::tertiaryText(), 10));
    m_remove->setIconSize(QSize(10, 10));
    m_remove->setFixedSize(14, 14);
    m_remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    m_remove->setAccessibleName(tr("Remove"));
    m_remove->setCursor(Qt::ArrowCursor);
    layout->addWidget(m_remove, 0, Qt::AlignVCenter);
    // Reports the id and leaves the chip in place; whoever owns the list decides.
    connect(m_remove, &QToolButton::clicked, this, [this] { emit removeRequested(m_id); });
    // Keeps the chip at its size hint, so it is neither stretched nor squeezed.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Asked relative to the chip, so the result does not depend on the strip being on screen.
QString AttachmentChip::pageText() const
{
    return m_page->isVisibleTo(this) ? m_page->text() : QString();
}

QString AttachmentChip::kindText() const
{
    return m_kind->text();
}

void AttachmentChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The bottom is pulled in further than the other sides to leave room for the shadow. In a chip
    // 36 high the box runs from 0.5 to 35, and the shadow, moved down and grown by half a point,
    // from 0.5 to 36, just inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.0);
    // A soft shadow half a point down, then the card and its inner line.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(0.06 * 255)));
    p.drawRoundedRect(box.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5), 8.5, 8.5);
    p.setBrush(palette().color(QPalette::Base));
    p.setPen(QPen(style::primary(0.12), 0.5));
    p.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
}

// The row is not resized to the viewport: it keeps the width its chips need, and whatever exceeds
// the viewport can be scrolled to.
AttachmentPreviewStrip::AttachmentPreviewStrip(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("attachmentStrip"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(0, 2, 0, 2);
    m_layout->setSpacing(8);
    // Ties the row's size to the layout's size hint, so it follows when chips are added or finally
    // deleted.
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
    setWidget(m_row);
    m_row->setAutoFillBackground(false); // setWidget turns it on
    QPalette clear = viewport()->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    viewport()->setPalette(clear);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AttachmentPreviewStrip::setAttachments(const QList<agent::TurnAttachment> &attachments)
{
    // Deletion is deferred because this call may come from a chip's own remove click, through the
    // callback, and that chip must outlive its signal.
    for (AttachmentChip *chip : std::as_const(m_chips))
        chip->deleteLater();
    m_chips.clear();
    QHash<QUuid, std::optional<QImage>> kept;
    const qreal ratio = devicePixelRatioF();
    for (const agent::TurnAttachment &attachment : attachments) {
        auto cached = m_thumbnails.constFind(attachment.id);
        // An attachment that gave no thumbnail is remembered as well, so it is not tried again at
        // the next rebuild.
        std::optional<QImage> thumbnail = cached != m_thumbnails.cend()
                                              ? cached.value()
                                              : attachmentThumbnail(attachment, QSize(kPreview, kPreview), ratio);
        kept.insert(attachment.id, thumbnail);
        auto *chip = new AttachmentChip(attachment, thumbnail, m_row);
        connect(chip, &AttachmentChip::removeRequested, this, [this](const QUuid &id) {
            if (m_onRemove)
                m_onRemove(id);
        });
        m_layout->addWidget(chip);
        m_chips.append(chip);
    }
    // Only ids in the new list were carried over, so images of removed attachments are released
    // here. The swap waits until after the loop, which still reads the old cache.
    m_thumbnails = std::move(kept);
    m_row->adjustSize();
    updateGeometry();
}

// The height is fixed at 44: a chip with a 28 preview and margins of 4 is 36 high, and the row's
// margins of 2 bring that to 40.
QSize AttachmentPreviewStrip::sizeHint() const
{
    return {200, 44};
}

QSize AttachmentPreviewStrip::minimumSizeHint() const
{
    return {0, 44};
}

// Lets an ordinary vertical wheel scroll the row sideways by following the axis that moved more.
// The event is accepted even at the end of the row, so a scrolling parent does not move instead.
void AttachmentPreviewStrip::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = horizontalScrollBar();
    // Exact pixel distances are preferred where the device gives them. Otherwise a usual wheel
    // notch of 120 becomes 30 pixels, and a positive step lowers the bar's value, which the bar
    // keeps within its range.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    bar->setValue(bar->value() - step);
    event->accept();
}

} // namespace vesk
