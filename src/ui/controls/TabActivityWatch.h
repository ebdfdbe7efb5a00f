#pragma once

// Tells a view inside a tab when the tab's front state may have changed:
// the "isTabActive" property changed on one of its ancestors, or the view
// or an ancestor moved to another parent. The view then reads
// style::isTabActive() afresh. The watch is the view's child. Main thread.

#include <QObject>

#include <functional>

class QWidget;

namespace vesk {

class TabActivityWatch final : public QObject
{
    Q_OBJECT
public:
    TabActivityWatch(QWidget *view, std::function<void()> changed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchAncestors();

    QWidget *m_view;
    std::function<void()> m_changed;
};

} // namespace vesk
