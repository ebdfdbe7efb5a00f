/*
 * Measures and paints the tabs of a strip. The base class turns its own flags and a few virtual
 * answers (title, dot, symbol) into a picture, and the two subclasses supply those answers.
 * Setters store a flag and ask for a repaint; widths and the shortened title are worked out again
 * on each call. The space taken by the dot and the symbol enters the asked width, the shortened
 * title and the paint positions alike, so those three have to change together.
 */
#include "app/views/DocumentTabView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "ui/SymbolMap.h"
#include "app/DocumentTab.h"
#include "ui/HexColor.h"
#include "ui/TabStripGeometry.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"

namespace vesk {

using namespace tabstrip;

namespace {
constexpr qreal kLeadingSymbolSize = 16;
} // namespace

TabStripTab::TabStripTab(QWidget *parent) : QWidget(parent)
{
    // The accessible name is not set here: it needs title(), which is pure virtual while this
    // constructor runs, so each subclass refreshes it in its own constructor.
    setAttribute(Qt::WA_TransparentForMouseEvents); // the strip routes events
    setFixedHeight(int(kTabHeight));
}

void TabStripTab::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // The "selected" property mirrors m_active, so it has to be refreshed with each change.
    refreshAccessibility();
    update();
}

void TabStripTab::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
}

void TabStripTab::setCloseHovering(bool hovering)
{
    if (hovering == m_closeHovering)
        return;
    m_closeHovering = hovering;
    update();
}

qreal TabStripTab::leadingExtra() const
{
    qreal extra = 0;
    // These steps must equal the ones by which paintEvent() moves x, or the title would be
    // shortened to a width other than the one it is drawn in.
    if (showsUnsavedDot())
        extra += kDotSize + kRowSpacing;
    if (!leadingSymbol().isEmpty())
        extra += kLeadingSymbolSize + kRowSpacing;
    return extra;
}

QString TabStripTab::displayedTitle() const
{
    const QFontMetricsF metrics(style::bodyFont());
    const qreal room = std::max<qreal>(0, titleRoom(width(), false) - leadingExtra());
    return metrics.elidedText(title(), Qt::ElideMiddle, room);
}

void TabStripTab::refreshAccessibility()
{
    setAccessibleName(QStringLiteral("Tab: ") + title());
    setAccessibleDescription(QStringLiteral("Double-click to switch to this tab"));
    setProperty("selected", m_active);
}

void TabStripTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF size(width(), height());

    if (m_active) {
        const BrowserTabShape shape{kTopRadius, kConcaveRadius, true, true};
        p.save();
        // Moved down by the inset and made shorter by the same amount, so the shape still ends on
        // the widget's bottom edge.
        p.translate(0, kActiveTopInset);
        p.fillPath(shape.path(QSizeF(size.width(), size.height() - kActiveTopInset)), style::tabBackground());
        p.restore();
    } else if (m_hovering) {
        QPainterPath hover;
        hover.addRoundedRect(hoverHighlightRect(size), kHoverRadius, kHoverRadius);
        p.fillPath(hover, style::primary(0.08));
    }

    const QColor foreground = m_active ? style::primary() : style::secondaryLabel();
    qreal x = kConcaveRadius + 10;
    const qreal midY = size.height() / 2;
    if (showsUnsavedDot()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colorFromHex(QStringLiteral("FF8C19")));
        p.drawEllipse(QRectF(x, midY - kDotSize / 2, kDotSize, kDotSize));
        x += kDotSize + kRowSpacing;
    }
    if (!leadingSymbol().isEmpty()) {
        symbols::paint(p, QRectF(x, midY - kLeadingSymbolSize / 2, kLeadingSymbolSize, kLeadingSymbolSize),
                       leadingSymbol(), foreground, kLeadingSymbolSize);
        x += kLeadingSymbolSize + kRowSpacing;
    }
    p.setFont(style::bodyFont());
    p.setPen(foreground);
    // Worked out even while the button is hidden, so the title keeps its place when the pointer
    // enters or leaves.
    const qreal closeLeft = size.width() - (kConcaveRadius + 10) - kCloseSize;
    const QRectF titleRect(x, 0, std::max<qreal>(0, closeLeft - kRowSpacing * 2 - x), size.height());
    p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft, displayedTitle());

    if (closeButtonVisible()) {
        const QRectF closeRect(closeLeft, midY - kCloseSize / 2, kCloseSize, kCloseSize);
        if (m_closeHovering) {
            QPainterPath bg;
            bg.addRoundedRect(closeRect, 4, 4);
            p.fillPath(bg, style::primary(0.1));
        }
        symbols::paint(p, closeRect, namedSymbol(u"xmark"), m_closeHovering ? style::primary() : style::secondaryText(), 10);
    }
}

DocumentTabView::DocumentTabView(DocumentTab *tab, QWidget *parent) : TabStripTab(parent), m_tab(tab)
{
    if (tab) {
        // A change may alter the title or the dot, and both count in idealWidth(), so the new
        // width is announced along with the repaint.
        connect(tab, &DocumentTab::changed, this, [this] {
            refreshAccessibility();
            emit idealWidthChanged();
            update();
        });
    }
    refreshAccessibility();
}

qreal DocumentTabView::idealWidth() const
{
    const QFontMetricsF metrics(style::bodyFont());
    return tabWidth(metrics.horizontalAdvance(title()) + leadingExtra(), false);
}

// m_tab turns null when the document tab is destroyed; the view then has an empty title and no
// dot.
QString DocumentTabView::title() const { return m_tab ? m_tab->title() : QString(); }
bool DocumentTabView::showsUnsavedDot() const { return m_tab && m_tab->showsUnsavedDot(); }
QString DocumentTabView::closeAccessibleName() const { return QStringLiteral("Close ") + title(); }

QuizTabView::QuizTabView(QWidget *parent) : TabStripTab(parent) { refreshAccessibility(); }

qreal QuizTabView::idealWidth() const
{
    const QFontMetricsF metrics(style::bodyFont());
    return tabWidth(metrics.horizontalAdvance(title()) + leadingExtra(), false);
}

} // namespace vesk
