/*
 * Lays out a row of tabs and turns pointer events into hover states and tab callbacks. A new list
 * of tabs leads to a layout pass, whose stored geometry then serves the size hint and the hit
 * tests, so a click is judged by the same numbers that placed the tabs. Hover is worked out here
 * for the whole row, and a change in it restacks the tabs.
 */
#include "app/views/TabStripView.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "app/views/DocumentTabView.h"

namespace vesk {

TabStripView::TabStripView(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFixedHeight(int(tabstrip::kTabHeight));
}

void TabStripView::setTabs(const QList<TabStripTab *> &tabs)
{
    // A tab found in both lists is kept as it is. A dropped one is hidden at once, since
    // deleteLater() acts only when control is back in the event loop.
    for (TabStripTab *old : std::as_const(m_tabs))
        if (!tabs.contains(old)) {
            old->hide();
            old->deleteLater(); // may be the tab whose close is running now
        }
    m_tabs = tabs;
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i]->setParent(this);
        m_tabs[i]->setFirst(i == 0);
        m_tabs[i]->show();
    }
    relayout();
}

void TabStripView::relayout()
{
    QList<qreal> widths;
    widths.reserve(m_tabs.size());
    for (TabStripTab *tab : std::as_const(m_tabs))
        widths.append(tab->idealWidth());
    // Entry i of the layout belongs to tab i. The hit tests return an index into this layout that
    // is used on m_tabs, so the two must change together.
    m_layout = layoutTabStrip(widths);
    for (qsizetype i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setGeometry(m_layout.tabs[i].drawn.toAlignedRect());
    restack();
    updateGeometry();
    setFixedWidth(sizeHint().width());
}

QSize TabStripView::sizeHint() const
{
    // The last tab's drawing reaches past its layout box by its trailing overlap.
    const qreal drawnRight = m_layout.tabs.isEmpty() ? 0 : m_layout.tabs.last().drawn.right();
    return QSize(int(std::ceil(std::max(m_layout.contentWidth, drawnRight))), int(tabstrip::kTabHeight));
}

void TabStripView::restack()
{
    QList<qsizetype> order(m_tabs.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](qsizetype a, qsizetype b) {
        return tabStackingOrder(m_tabs[a]->isActive(), m_tabs[a]->isHovering())
               < tabStackingOrder(m_tabs[b]->isActive(), m_tabs[b]->isHovering());
    });
    // Each raise() puts a tab above those raised before it, so the tab sorted last ends in front.
    // The stable sort keeps strip order among equals.
    for (qsizetype i : order)
        m_tabs[i]->raise();
}

void TabStripView::updateHover(QPointF pos)
{
    const auto hit = hitTestTabStrip(m_layout, pos);
    bool changed = false;
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        const bool hovering = hit && hit->index == i;
        changed |= m_tabs[i]->isHovering() != hovering;
        m_tabs[i]->setHovering(hovering);
        m_tabs[i]->setCloseHovering(hovering && hit->onClose);
    }
    if (changed)
        restack();
}

void TabStripView::mouseMoveEvent(QMouseEvent *event) { updateHover(event->position()); }

void TabStripView::leaveEvent(QEvent *) { updateHover(QPointF(-1, -1)); }

void TabStripView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press can come without a move before it, so hover is brought up to date before the close
    // button's visibility is read.
    updateHover(event->position());
    const auto hit = hitTestTabStrip(m_layout, event->position());
    if (!hit)
        return;
    TabStripTab *tab = m_tabs.at(hit->index);
    // The close button only takes clicks while it is shown.
    if (hit->onClose && tab->closeButtonVisible()) {
        // The callback may replace the tabs, so nothing after it reads the tab or the list.
        if (tab->onClose)
            tab->onClose();
    } else if (tab->onSelect) {
        tab->onSelect();
    }
}

} // namespace vesk
