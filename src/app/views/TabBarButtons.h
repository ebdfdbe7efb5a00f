#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace vesk {

class TooltipTrigger;

// A bare symbol button in a 28-point square (the tab bar's sidebar button):
// accent while what it controls is shown, the label colour otherwise.
class SymbolButton final : public QAbstractButton
{
    Q_OBJECT
public:
    SymbolButton(const QString &symbol, const QString &tooltip, QWidget *parent = nullptr);
    void setHighlighted(bool on);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    [[nodiscard]] QColor foregroundColor() const;
    [[nodiscard]] QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    bool m_highlighted = false;
};

// The always-present Library tab: the selected collection's symbol and name
// (or "books.vertical" and "All Items"), at most 180 points wide.
class LibraryTabButton final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit LibraryTabButton(QWidget *parent = nullptr);
    void setCollection(const QString &symbol, const QString &name);
    void setLibraryActive(bool active);
    [[nodiscard]] bool isLibraryActive() const { return m_active; }
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] QString symbol() const { return m_symbol; }
    [[nodiscard]] QString tooltipText() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_symbol;
    QString m_name;
    bool m_active = false;
    bool m_hovering = false;
    TooltipTrigger *m_tooltip;
};

// A right-end icon button on a capsule (34 x 26): 12% fill while selected,
// 7% while hovered.
class CapsuleButton final : public QAbstractButton
{
    Q_OBJECT
public:
    CapsuleButton(const QString &symbol, const QString &tooltip, QWidget *parent = nullptr);
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] QString symbol() const { return m_symbol; }
    [[nodiscard]] QString tooltipText() const { return m_tooltipText; }
    [[nodiscard]] QColor fillColor() const;
    [[nodiscard]] QSize sizeHint() const override { return {34, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_symbol;
    QString m_tooltipText;
    bool m_selected = false;
    bool m_hovering = false;
};

} // namespace vesk
