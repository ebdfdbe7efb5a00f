#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "ui/SymbolMap.h"
#include "app/DocumentTab.h"

namespace vesk {

// One tab of the window's tab strip, drawn like a browser tab: the tab in
// front is a filled shape whose bottom corners flare out into the content
// below; others are flat with a rounded highlight under the pointer. Paint
// only: the strip (TabStripView) routes pointer events, because neighbours'
// drawings overlap while their hit areas must not. Main thread.
class TabStripTab : public QWidget
{
    Q_OBJECT
public:
    explicit TabStripTab(QWidget *parent = nullptr);

    [[nodiscard]] bool isActive() const { return m_active; }
    void setActive(bool active);
    [[nodiscard]] bool isFirst() const { return m_first; }
    void setFirst(bool first) { m_first = first; }
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);
    [[nodiscard]] bool isCloseHovering() const { return m_closeHovering; }
    void setCloseHovering(bool hovering);
    // The close button shows while in front or under the pointer.
    [[nodiscard]] bool closeButtonVisible() const { return m_active || m_hovering; }

    std::function<void()> onSelect;
    std::function<void()> onClose;

    // Width the tab asks for (clamped between 120 and 200).
    [[nodiscard]] virtual qreal idealWidth() const = 0;
    [[nodiscard]] virtual QString title() const = 0;
    [[nodiscard]] virtual bool showsUnsavedDot() const { return false; }
    [[nodiscard]] virtual QString leadingSymbol() const { return {}; }
    [[nodiscard]] virtual QString closeAccessibleName() const = 0;
    // The title as drawn at the current width (shortened in the middle).
    [[nodiscard]] QString displayedTitle() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    [[nodiscard]] qreal leadingExtra() const;
    void refreshAccessibility();

private:
    bool m_active = false;
    bool m_first = false;
    bool m_hovering = false;
    bool m_closeHovering = false;
};

class DocumentTabView final : public TabStripTab
{
    Q_OBJECT
public:
    explicit DocumentTabView(DocumentTab *tab, QWidget *parent = nullptr);

    [[nodiscard]] DocumentTab *tab() const { return m_tab.data(); }
    [[nodiscard]] qreal idealWidth() const override;
    [[nodiscard]] QString title() const override;
    [[nodiscard]] bool showsUnsavedDot() const override;
    [[nodiscard]] QString closeAccessibleName() const override;

signals:
    void idealWidthChanged();

private:
    QPointer<DocumentTab> m_tab;
};

// The quiz review's tab: the same measures with a symbol and "Quiz".
class QuizTabView final : public TabStripTab
{
    Q_OBJECT
public:
    explicit QuizTabView(QWidget *parent = nullptr);

    [[nodiscard]] qreal idealWidth() const override;
    [[nodiscard]] QString title() const override { return tr("Quiz"); }
    [[nodiscard]] QString leadingSymbol() const override { return namedSymbol(u"rectangle.on.rectangle.angled"); }
    [[nodiscard]] QString closeAccessibleName() const override { return QStringLiteral("Close Quiz"); }
};

} // namespace vesk
