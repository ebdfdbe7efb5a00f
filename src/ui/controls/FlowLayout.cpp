/*
 * Connects arrangeFlow to Qt's layout interface. Height query, size hint and placement each
 * measure the children afresh and use that same function, so the height reported for a width fits
 * the rows later placed in it. The layout owns its items until takeAt() hands one out.
 */
#include "ui/controls/FlowLayout.h"

#include <QWidget>
#include <cmath>

#include "ui/FlowArrangement.h"

namespace vesk {

FlowLayout::FlowLayout(QWidget *parent, qreal spacing) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt(0) returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::setFlowSpacing(qreal spacing)
{
    m_spacing = spacing;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QList<QSizeF> FlowLayout::childSizes() const
{
    QList<QSizeF> sizes;
    sizes.reserve(m_items.size());
    // An empty item, such as a hidden widget, still gets a zero-size entry: setGeometry() relies
    // on sizes and items sharing the same indices.
    for (QLayoutItem *item : m_items)
        sizes.append(item->isEmpty() ? QSizeF(0, 0) : QSizeF(item->sizeHint()));
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const auto arrangement = arrangeFlow(childSizes(), m_spacing, qreal(width - m.left() - m.right()));
    // Rounded up so that a fractional height isn't cut: 40.2 becomes 41 before the margins are
    // added.
    return int(std::ceil(arrangement.size.height())) + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    const auto arrangement = arrangeFlow(childSizes(), m_spacing, std::nullopt);
    return arrangement.size.toSize().grownBy(m);
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest child.
    const QMargins m = contentsMargins();
    qreal widest = 0;
    for (const QSizeF &s : childSizes())
        widest = std::max(widest, s.width());
    // The height stays 0 apart from the margins because it depends on the width, which
    // heightForWidth() answers.
    return QSize(int(std::ceil(widest)), 0).grownBy(m);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const QList<QSizeF> sizes = childSizes();
    const auto arrangement = arrangeFlow(sizes, m_spacing, qreal(inner.width()));
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QPointF origin = arrangement.origins[i];
        // Origins are relative to the area inside the margins, so its corner is added.
        m_items[i]->setGeometry(QRect(QPoint(inner.x() + qRound(origin.x()), inner.y() + qRound(origin.y())),
                                      sizes[i].toSize()));
    }
}

} // namespace vesk
