#pragma once

// A small painted on/off switch. Clicking flips nothing itself: it emits
// flipRequested() and the owner sets the state it then stores. Main thread.

#include <QAbstractButton>

namespace vesk {

class SkillToggleSwitch final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SkillToggleSwitch(QWidget *parent = nullptr, bool small = true);

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void flipRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {}

private:
    bool m_small;
};

} // namespace vesk
