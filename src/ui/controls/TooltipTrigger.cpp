/*
 * Shows a small fading label inside a widget's window after the pointer has rested on the widget.
 * An event filter on the target drives a one-shot timer; its timeout builds the panel, and a
 * leave, hide or reparenting stops the timer and fades the panel out. A pointer shared by all
 * triggers names the panel now on screen, so a new one can retire another trigger's. Panels belong
 * to the window, not to the trigger, and are deleted once faded.
 */
#include "ui/controls/TooltipTrigger.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QWidget>

#include "library/support/Preferences.h"
#include "ui/VeskStyle.h"

namespace vesk {
namespace {

constexpr int kFadeInMs = 120;
constexpr int kFadeOutMs = 80;
constexpr int kGap = 4;

// The panel on screen now; a new one retires it (otherwise an enter without
// an exit would leave the older panel orphaned on screen).
QPointer<QWidget> &currentTooltip()
{
    // A QPointer, so it turns null by itself when a window is destroyed together with its panel.
    static QPointer<QWidget> current;
    return current;
}

void fadeOutAndDelete(QWidget *panel)
{
    if (!panel)
        return;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(panel->graphicsEffect());
    if (!effect) {
        panel->deleteLater();
        return;
    }
    panel->setProperty("vesk_retiring", true);
    // No start value is set, so the fade begins at the present opacity: a panel caught half faded
    // in does not jump to full first.
    auto *fade = new QPropertyAnimation(effect, "opacity", panel);
    fade->setDuration(kFadeOutMs);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, panel, &QObject::deleteLater);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

TooltipTrigger::TooltipTrigger(QWidget *target, const QString &text) : QObject(target), m_target(target)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(600);
    connect(&m_timer, &QTimer::timeout, this, &TooltipTrigger::showTooltip);
    // The target's toolTip property is the only store of the text; text() and setText() go through
    // it.
    target->setToolTip(text);
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
}

TooltipTrigger::~TooltipTrigger()
{
    m_timer.stop();
    if (m_panel) {
        if (currentTooltip() == m_panel)
            currentTooltip() = nullptr;
        // The panel is a child of the window, so it would outlive the trigger if it were not
        // deleted here.
        m_panel->deleteLater();
    }
}

void TooltipTrigger::setText(const QString &text)
{
    if (m_target)
        m_target->setToolTip(text);
}

QString TooltipTrigger::text() const { return m_target ? m_target->toolTip() : QString(); }

QWidget *TooltipTrigger::currentPanel() { return currentTooltip().data(); }

bool TooltipTrigger::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_target)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        // Starting a running timer restarts it, so the full delay counts from the last enter.
        m_timer.start();
        break;
    case QEvent::Leave:
        m_timer.stop();
        hideTooltip();
        break;
    case QEvent::Hide:
    case QEvent::ParentAboutToChange:
        // Leaving the view tree: no late panel, and the shown one goes.
        m_timer.stop();
        hideTooltip();
        break;
    case QEvent::ToolTip:
        return true; // ours replaces the system tooltip
    default:
        break;
    }
    return false;
}

void TooltipTrigger::showTooltip()
{
    const QString text = this->text();
    if (!m_target || text.isEmpty() || !m_target->isVisible())
        return;
    QWidget *window = m_target->window();
    // The panel is laid out inside the window below the target; a target that is itself the window
    // has no such place.
    if (!window || window == m_target)
        return;

    // Retire whatever tooltip is still up, ours or another trigger's.
    if (m_panel)
        hideTooltip();
    // hideTooltip() has already cleared the shared pointer if the panel was ours, so what is left
    // here belongs to another trigger.
    if (QWidget *other = currentTooltip().data())
        fadeOutAndDelete(other);

    auto *panel = new QWidget(window);
    panel->setObjectName(QStringLiteral("vesk_tooltip"));
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#vesk_tooltip { background: #555555; border-radius: 4px; }"));
    auto *label = new QLabel(text, panel);
    label->setFont(style::textFont(Preferences::shared().doubleValue(prefkeys::globalFontSize, 14.0) - 2));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->adjustSize();
    // Padding of 6 at each side and 3 above and below: a label of 80 by 15 gives a panel of 92 by
    // 21.
    const QSize size(label->width() + 12, label->height() + 6);
    label->move(6, 3);
    panel->resize(size);

    // A 28 by 28 target at (100, 10) in the window gives (114, 38); a panel 92 wide then goes to
    // (68, 42).
    const QPoint bottomCentre = m_target->mapTo(window, QPoint(m_target->width() / 2, m_target->height()));
    panel->move(bottomCentre.x() - size.width() / 2, bottomCentre.y() + kGap);

    auto *effect = new QGraphicsOpacityEffect(panel);
    // Set before show(), or the panel would flash at full opacity.
    effect->setOpacity(0.0);
    panel->setGraphicsEffect(effect);
    panel->show();
    panel->raise();
    auto *fade = new QPropertyAnimation(effect, "opacity", panel);
    fade->setDuration(kFadeInMs);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);

    m_panel = panel;
    currentTooltip() = panel;
}

void TooltipTrigger::hideTooltip()
{
    if (!m_panel)
        return;
    QWidget *panel = m_panel.data();
    // Forgotten before the fade ends, so panel() is already null while the old panel is still
    // fading.
    m_panel = nullptr;
    if (currentTooltip() == panel)
        currentTooltip() = nullptr;
    fadeOutAndDelete(panel);
}

} // namespace vesk
