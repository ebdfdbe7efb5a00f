#pragma once

// The bar above the input while a tool call waits for the user: the
// category's symbol and tint, the tool's title, a second line with the
// call's shortened path (or, for a command, the command cut in the middle,
// whole in its tooltip), then Deny and Approve. It has no state: each click
// runs its action once and the panel removes the bar when the chat clears
// its pending confirmation. Main thread.

#include "chat/ToolConfirmation.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace vesk {

class TooltipTrigger;

// A round button: a symbol over a circle of its colour at 0.12.
class ToolConfirmationCircleButton final : public QAbstractButton
{
    Q_OBJECT
public:
    ToolConfirmationCircleButton(const QString &systemName, const QColor &color, const QString &tooltip,
                                 QWidget *parent = nullptr);
    [[nodiscard]] QString systemName() const { return m_systemName; }
    [[nodiscard]] QColor color() const { return m_color; }
    [[nodiscard]] QString tooltipText() const;
    [[nodiscard]] QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_systemName;
    QColor m_color;
    TooltipTrigger *m_tooltip;
};

class ToolConfirmationBar final : public QWidget
{
    Q_OBJECT
public:
    ToolConfirmationBar(PendingConfirmation confirmation, std::function<void()> onApprove,
                        std::function<void()> onDeny, QWidget *parent = nullptr);

    [[nodiscard]] const PendingConfirmation &confirmation() const { return m_confirmation; }
    [[nodiscard]] QString titleText() const;
    // Empty when there is no second line.
    [[nodiscard]] QString detailText() const { return m_detail; }
    [[nodiscard]] QString detailTooltip() const { return m_detailTooltip; }
    [[nodiscard]] bool detailIsMonospaced() const { return m_monospaced; }
    [[nodiscard]] QString iconName() const { return m_iconName; }
    [[nodiscard]] QColor tint() const { return m_tint; }
    [[nodiscard]] ToolConfirmationCircleButton *denyButton() const { return m_deny; }
    [[nodiscard]] ToolConfirmationCircleButton *approveButton() const { return m_approve; }
    [[nodiscard]] QLabel *detailLabel() const { return m_detailLabel; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    PendingConfirmation m_confirmation;
    QString m_iconName;
    QColor m_tint;
    QString m_title;
    QString m_detail;
    QString m_detailTooltip;
    bool m_monospaced = false;
    QLabel *m_titleLabel;
    QLabel *m_detailLabel;
    ToolConfirmationCircleButton *m_deny;
    ToolConfirmationCircleButton *m_approve;
};

} // namespace vesk
