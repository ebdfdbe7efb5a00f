/*
 * Paints a symbol, a headline and a caption over one palette colour without any child widgets,
 * with setters that store a value and request a repaint so that paintEvent can work from the
 * fields alone.
 */
#include "ui/controls/PlaceholderPanel.h"

#include <QPainter>

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"

namespace vesk {

PlaceholderPanel::PlaceholderPanel(const QString &symbol, const QString &headline, const QString &caption,
                                   QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_headline(headline), m_caption(caption)
{
    setAccessibleName(headline);
}

void PlaceholderPanel::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void PlaceholderPanel::setHeadline(const QString &headline)
{
    m_headline = headline;
    // The headline is painted, not held in a label, so the accessible name has to be kept in step
    // with it here.
    setAccessibleName(headline);
    update();
}

void PlaceholderPanel::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void PlaceholderPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().color(m_role));
    // The rows hang at fixed offsets from the middle: at height 400 the symbol spans 136 to 176,
    // the headline 186 to 210, and the caption starts at 214.
    const qreal midY = height() / 2.0;
    symbols::paint(p, QRectF(0, midY - 64, width(), 40), m_symbol, style::tertiaryText(), 36);
    QFont headline = style::mediumFont(15);
    headline.setWeight(QFont::DemiBold);
    p.setFont(headline);
    p.setPen(style::secondaryText());
    p.drawText(QRectF(12, midY - 14, width() - 24, 24), Qt::AlignCenter, m_headline);
    p.setFont(style::secondaryFont());
    p.setPen(style::tertiaryText());
    p.drawText(QRectF(24, midY + 14, width() - 48, 60), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               m_caption);
}

} // namespace vesk
