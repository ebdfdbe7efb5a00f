#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;

namespace vesk {

// Our own delayed tooltip for a widget: after the pointer rests on it for
// 0.6 s a small dark panel fades in, centred under the widget with its top
// 4 points below the widget's bottom, inside the widget's window (an overlay,
// not a separate window). States: idle -> pending (timer) -> shown -> idle on
// leave, hide or removal. Only one tooltip is on screen at a time: showing a
// tooltip retires any other still shown. The system tooltip of the widget is
// suppressed; the text also lives in its toolTip property. Main thread.
class TooltipTrigger final : public QObject
{
    Q_OBJECT
public:
    TooltipTrigger(QWidget *target, const QString &text);
    ~TooltipTrigger() override;

    void setText(const QString &text);
    [[nodiscard]] QString text() const;
    // The wait before showing; 600 ms unless a test shortens it.
    void setShowDelay(int milliseconds) { m_timer.setInterval(milliseconds); }
    [[nodiscard]] bool isPending() const { return m_timer.isActive(); }
    // The panel while shown (none while idle or pending).
    [[nodiscard]] QWidget *panel() const { return m_panel.data(); }

    void showTooltip();
    void hideTooltip();

    // The one tooltip panel currently on screen, of any trigger.
    [[nodiscard]] static QWidget *currentPanel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_panel;
    QTimer m_timer;
};

} // namespace vesk
