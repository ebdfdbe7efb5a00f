#pragma once

#include <QLayout>
#include <QList>

namespace vesk {

// Wrapping layout: children left to right at their size hints, a new row
// when the next would pass the width, rows `spacing` apart (also between
// neighbours). Heights follow the width; nothing is cached. Main thread.
class FlowLayout final : public QLayout
{
    Q_OBJECT
public:
    explicit FlowLayout(QWidget *parent = nullptr, qreal spacing = 8);
    ~FlowLayout() override;

    [[nodiscard]] qreal flowSpacing() const { return m_spacing; }
    void setFlowSpacing(qreal spacing);

    void addItem(QLayoutItem *item) override;
    [[nodiscard]] int count() const override { return int(m_items.size()); }
    [[nodiscard]] QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    [[nodiscard]] QLayoutItem *takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    [[nodiscard]] QList<QSizeF> childSizes() const;

    QList<QLayoutItem *> m_items;
    qreal m_spacing;
};

} // namespace vesk
