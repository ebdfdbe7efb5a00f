/*
 * Draws and measures two hand-painted widgets: a tile with wrapped text on a rounded panel, and a
 * small one-line button. A tile's height follows from its width: heightForWidth asks textHeight,
 * which asks textWidth, and paintEvent goes through the same pair, so the text is painted in the
 * space that was reserved for it. The look, font, padding and symbol size are therefore shared
 * state between layout and painting. In both widgets a left-button release inside the bounds ends
 * in clicked().
 */
#include "quiz/views/QuizTile.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "quiz/views/QuizViewStyles.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {
// Used both when measuring and when painting; the two must keep the same gap or the text wraps
// differently from what was measured.
constexpr int symbolGap = 8;
}

QuizTile::QuizTile(const QString &text, qreal pointSize, QFont::Weight weight, QWidget *parent)
    : QWidget(parent), m_text(text), m_font(quizFont(pointSize, weight))
{
    setCursor(Qt::PointingHandCursor);
    // Takes spare width, while the height follows the width, in agreement with the
    // hasHeightForWidth override.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void QuizTile::setLook(const Look &look)
{
    // An equal look returns here, so callers may set it again on every refresh without causing a
    // repaint.
    if (m_look == look)
        return;
    m_look = look;
    update();
}

void QuizTile::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QString QuizTile::text() const { return m_text; }

void QuizTile::setMaximumLines(int lines)
{
    // Negative values become 0, which textHeight reads as no limit.
    m_maxLines = std::max(0, lines);
    updateGeometry();
}

void QuizTile::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void QuizTile::setPadding(const QMargins &padding)
{
    m_padding = padding;
    updateGeometry();
}

void QuizTile::setSymbolSize(qreal size)
{
    m_symbolSize = size;
    updateGeometry();
}

void QuizTile::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Width left for text inside a tile `width` wide. With the default padding and a 14 px symbol, 200
// gives 200 - 20 - 14 - 8 = 158. Never below 1, so a tile narrower than its padding still has a
// usable wrapping width.
int QuizTile::textWidth(int width) const
{
    int w = width - m_padding.left() - m_padding.right();
    if (!m_look.symbol.isEmpty())
        w -= int(std::ceil(m_symbolSize)) + symbolGap;
    return std::max(1, w);
}

int QuizTile::textHeight(int width) const
{
    // The 1e6 height leaves wrapping bounded by the width alone. Empty text is measured as a
    // space, so the tile keeps the height of a line.
    const QFontMetricsF fm(m_font);
    const QRectF r = fm.boundingRect(QRectF(0, 0, textWidth(width), 1e6), Qt::TextWordWrap,
                                     m_text.isEmpty() ? QStringLiteral(" ") : m_text);
    qreal h = r.height();
    if (m_maxLines > 0)
        h = std::min(h, fm.lineSpacing() * m_maxLines);
    // The line limit is applied first, then the symbol and one font height set the floor: five
    // lines of 17 px limited to two give 34, and a 40 px symbol would raise that to 40.
    return int(std::ceil(std::max({h, fm.height(), m_look.symbol.isEmpty() ? 0.0 : m_symbolSize})));
}

int QuizTile::heightForWidth(int width) const
{
    return textHeight(width) + m_padding.top() + m_padding.bottom();
}

QSize QuizTile::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    // The one-line width, capped so that long text asks to wrap: 900 px of text gives 420, plus 20
    // of default padding and 22 for a 14 px symbol, 462 in all.
    const int natural = int(std::ceil(std::min<qreal>(fm.horizontalAdvance(m_text), 420)));
    int w = natural + m_padding.left() + m_padding.right();
    if (!m_look.symbol.isEmpty())
        w += int(std::ceil(m_symbolSize)) + symbolGap;
    return {w, heightForWidth(w)};
}

QSize QuizTile::minimumSizeHint() const
{
    // The 40 px include the symbol and its gap; at the default sizes a tile with a symbol keeps 18
    // px for text.
    const int w = 40 + m_padding.left() + m_padding.right();
    return {w, heightForWidth(w)};
}

// Asks for a new layout only when the height no longer fits the width, so a resize that already
// has the right height does not start another pass.
void QuizTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can change the number of lines.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

void QuizTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_look.opacity);
    const QRectF box = QRectF(rect());
    paintQuizPanel(p, box, m_radius, m_look.fill, m_look.border, m_look.borderWidth);
    QRectF content = box.marginsRemoved(QMarginsF(m_padding));
    if (!m_look.symbol.isEmpty()) {
        const QRectF symbolRect(content.left(), content.center().y() - m_symbolSize / 2, m_symbolSize, m_symbolSize);
        symbols::paint(p, symbolRect, m_look.symbol, m_look.symbolColor, m_symbolSize);
        content.setLeft(symbolRect.right() + symbolGap);
    }
    p.setFont(m_font);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetricsF fm(m_font);
    // textHeight takes the full widget width, not that of `content`, because it subtracts the
    // padding and symbol itself.
    const qreal textH = std::min<qreal>(content.height(), textHeight(width()));
    const QRectF textRect(content.left(), content.center().y() - textH / 2, content.width(), textH);
    // drawText lays out the whole text whatever the line limit, so the clip is what hides the
    // extra lines. The spare pixel on each side keeps glyph edges from being shaved.
    p.setClipRect(textRect.adjusted(-1, 0, 1, 0));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

void QuizTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the tile cancels the click. The base handler still runs on this object
    // after the signal, so a slot that removes the tile has to use deleteLater.
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

// --- label button

QuizLabelButton::QuizLabelButton(QWidget *parent) : QWidget(parent), m_font(quizFont(11, QFont::Medium))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QuizLabelButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void QuizLabelButton::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

void QuizLabelButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void QuizLabelButton::setTextFont(const QFont &font)
{
    m_font = font;
    updateGeometry();
}

void QuizLabelButton::setSymbolFont(qreal size)
{
    m_symbolSize = size;
    updateGeometry();
}

void QuizLabelButton::setSymbolScale(qreal scale)
{
    m_symbolScale = scale;
    // Only a repaint: sizeHint ignores the scale, so animating it does not move neighbouring
    // widgets.
    update();
}

void QuizLabelButton::click()
{
    // Qt already withholds mouse events from a disabled widget; this check covers calls from code.
    if (isEnabled())
        emit clicked();
}

QSize QuizLabelButton::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    qreal w = fm.horizontalAdvance(m_text);
    if (!m_symbol.isEmpty())
        w += m_symbolSize + 4;
    // Two spare pixels each way. Text 50 px wide and 13 px high with the 11 px symbol gives 50 +
    // 15 + 2 = 67 by 15 + 2 = 17, the symbol's 14.3 being the taller.
    return {int(std::ceil(w)) + 2, int(std::ceil(std::max(fm.height(), m_symbolSize * 1.3))) + 2};
}

void QuizLabelButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    qreal x = 0;
    if (!m_symbol.isEmpty()) {
        const QRectF box(0, (height() - m_symbolSize) / 2, m_symbolSize, m_symbolSize);
        p.save();
        // Moves the origin to the symbol's centre, scales, and moves it back, so the symbol grows
        // in place; restoring the painter keeps the scale off the text.
        p.translate(box.center());
        p.scale(m_symbolScale, m_symbolScale);
        p.translate(-box.center());
        symbols::paint(p, box, m_symbol, m_color, m_symbolSize);
        p.restore();
        x = m_symbolSize + 4;
    }
    p.setFont(m_font);
    p.setPen(m_color);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

void QuizLabelButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
    QWidget::mouseReleaseEvent(event);
}

} // namespace vesk
