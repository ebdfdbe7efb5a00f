/*
 * Paints the tab bar's buttons by hand from a few state flags. Setters and hover events store a
 * flag and ask for a repaint, and paintEvent() only reads what they stored. A click changes none
 * of these flags: the owner connects to clicked() and calls the setter once the state behind the
 * button has changed.
 */
#include "app/views/TabBarButtons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "ui/controls/TooltipTrigger.h"

namespace vesk {

SymbolButton::SymbolButton(const QString &symbol, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setFixedSize(28, 28);
    // Without focus on click, the keyboard stays with the view the user was working in.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(tooltip);
    new TooltipTrigger(this, tooltip);
}

void SymbolButton::setHighlighted(bool on)
{
    // Owners call this on every refresh; an unchanged value costs no repaint.
    if (on == m_highlighted)
        return;
    m_highlighted = on;
    update();
}

QColor SymbolButton::foregroundColor() const { return m_highlighted ? style::accent() : style::primary(); }

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    symbols::paint(p, QRectF(rect()), m_symbol, foregroundColor(), 18);
}

namespace {
constexpr qreal kLibraryMaxWidth = 180;
constexpr qreal kLibraryPadding = 16;
constexpr qreal kLibrarySymbol = 16;
} // namespace

LibraryTabButton::LibraryTabButton(QWidget *parent)
    : QAbstractButton(parent), m_symbol(namedSymbol(u"books.vertical")), m_name(QStringLiteral("All Items")),
      m_tooltip(new TooltipTrigger(this, QString()))
{
    setFixedHeight(40);
    setFocusPolicy(Qt::NoFocus);
    // Two empty strings select the default symbol and name, and also set the tooltip, accessible
    // name and width. This needs m_tooltip, which the initializer list has already made.
    setCollection(QString(), QString());
}

void LibraryTabButton::setCollection(const QString &symbol, const QString &name)
{
    m_symbol = symbol.isEmpty() ? namedSymbol(u"books.vertical") : symbol;
    m_name = name.isEmpty() ? QStringLiteral("All Items") : name;
    m_tooltip->setText(tooltipText());
    setAccessibleName(tooltipText());
    // The fixed width comes from the name through sizeHint(), so it has to be set again after
    // m_name changes; otherwise a new name would be drawn in the old name's width.
    setFixedWidth(sizeHint().width());
    update();
}

QString LibraryTabButton::tooltipText() const { return QStringLiteral("Library: ") + m_name; }

void LibraryTabButton::setLibraryActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

QSize LibraryTabButton::sizeHint() const
{
    const QFontMetricsF metrics(style::bodyFont());
    // A name 70 wide gives 32 + 16 + 6 + 70 = 124. One 150 wide would give 204 and is held to 180,
    // so paintEvent() has 180 - 16 - 38 = 126 left for the text and elides it.
    const qreal natural = 2 * kLibraryPadding + kLibrarySymbol + 6 + metrics.horizontalAdvance(m_name);
    return QSize(int(std::ceil(std::min(natural, kLibraryMaxWidth))), 40);
}

void LibraryTabButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves 6 free above and below, so the 40-high button gets a 28-high background.
    const QRectF bg = QRectF(rect()).adjusted(0, 6, 0, -6);
    if (m_active || m_hovering) {
        QPainterPath shape;
        shape.addRoundedRect(bg, 9, 9);
        // Active wins over hovering when both are set.
        p.fillPath(shape, m_active ? style::tabBackground() : style::primary(0.08));
    }
    const QColor fg = m_active ? style::primary() : style::secondaryLabel();
    qreal x = kLibraryPadding;
    symbols::paint(p, QRectF(x, (height() - kLibrarySymbol) / 2, kLibrarySymbol, kLibrarySymbol), m_symbol, fg,
                   kLibrarySymbol);
    x += kLibrarySymbol + 6;
    p.setFont(style::bodyFont());
    p.setPen(fg);
    // Starts after the symbol and stops one padding short of the right edge; max() keeps the width
    // from going negative in a very narrow button.
    const QRectF textRect(x, 0, std::max<qreal>(0, width() - kLibraryPadding - x), height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(p.font()).elidedText(m_name, Qt::ElideRight, textRect.width()));
}

void LibraryTabButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LibraryTabButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

CapsuleButton::CapsuleButton(const QString &symbol, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_tooltipText(tooltip)
{
    setFixedSize(34, 26);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(tooltip);
    new TooltipTrigger(this, tooltip);
}

void CapsuleButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QColor CapsuleButton::fillColor() const
{
    // Selected wins over hovering, so pointing at a selected button does not lighten its fill.
    return style::primary(m_selected ? 0.12 : (m_hovering ? 0.07 : 0.0));
}

void CapsuleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = fillColor();
    if (fill.alpha() > 0) {
        QPainterPath capsule;
        // A radius of half the height, 13 for a height of 26, makes both ends full half circles.
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(capsule, fill);
    }
    symbols::paint(p, QRectF(rect()), m_symbol, m_selected ? style::primary() : style::secondaryLabel(), 15);
}

void CapsuleButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CapsuleButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace vesk
