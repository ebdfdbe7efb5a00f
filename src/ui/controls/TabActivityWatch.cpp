/*
 * Calls a view back when something around it may have changed whether its tab is active. One
 * filter sits on the view and its parent chain, and is installed up the chain again after a move,
 * since new ancestors carry none yet.
 */
#include "ui/controls/TabActivityWatch.h"

#include "ui/VeskStyle.h"

#include <QDynamicPropertyChangeEvent>
#include <QWidget>

namespace vesk {

TabActivityWatch::TabActivityWatch(QWidget *view, std::function<void()> changed)
    : QObject(view), m_view(view), m_changed(std::move(changed))
{
    view->installEventFilter(this);
    watchAncestors();
}

void TabActivityWatch::watchAncestors()
{
    // Installing twice keeps one filter.
    for (QWidget *w = m_view->parentWidget(); w; w = w->parentWidget())
        w->installEventFilter(this);
}

bool TabActivityWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ParentChange) {
        watchAncestors();
        if (watched == m_view && m_changed)
            m_changed();
    } else if (watched != m_view && event->type() == QEvent::DynamicPropertyChange
               && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == style::kIsTabActiveProperty) {
        if (m_changed)
            m_changed();
    }
    // The events are only observed; returning true would keep them from their widget.
    return false;
}

} // namespace vesk
