#pragma once

#include <QList>
#include <QWidget>

#include "ui/TabStripGeometry.h"

namespace vesk {

class TabStripTab;

// The row of tabs: places them with the strip geometry (neighbours overlap by
// 14 points, the first tab has no leading overlap), stacks the tab in front
// above a hovered one above the rest, and routes the pointer by hit areas
// that meet without overlapping. Main thread.
class TabStripView final : public QWidget
{
    Q_OBJECT
public:
    explicit TabStripView(QWidget *parent = nullptr);

    // Takes ownership of the tabs; replaces the previous ones.
    void setTabs(const QList<TabStripTab *> &tabs);
    [[nodiscard]] const QList<TabStripTab *> &tabs() const { return m_tabs; }
    [[nodiscard]] const TabStripLayout &stripLayout() const { return m_layout; }
    // Lays the tabs out again (widths, positions, stacking).
    void relayout();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateHover(QPointF pos);
    void restack();

    QList<TabStripTab *> m_tabs;
    TabStripLayout m_layout;
};

} // namespace vesk
