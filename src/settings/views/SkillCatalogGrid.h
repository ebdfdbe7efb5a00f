#pragma once

// The skills catalogue's sections inside the page's scroll area, as one
// widget: each section's heading, then its skills in two columns. Only the
// rows in view, and one more above and below so Tab and the wheel always
// find a made item, have item widgets; an item whose row leaves the view
// is hidden and kept for the next row that comes in. A rebuild or a scroll
// step so costs the rows on screen, not the catalogue. The item holding
// the keyboard focus keeps its skill until the focus leaves it. Main
// thread.

#include "settings/SkillsPageModel.h"
#include "settings/views/SkillCatalogItem.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;

namespace vesk {

class SkillCatalogSection;

class SkillCatalogGrid final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kColumnSpacing = 30;
    static constexpr int kRowSpacing = 14;
    static constexpr int kHeadingSpacing = 13;
    static constexpr int kSectionSpacing = 28;

    // `scrollArea` shows the widget holding this grid.
    SkillCatalogGrid(QScrollArea *scrollArea, QWidget *parent);

    // What an item of this skill shows now.
    std::function<SkillCatalogItem::State(const agent::AgentSkill &)> stateOf;
    // The item's actions, by skill name.
    std::function<void(const QString &)> onSelect;
    std::function<void(const QString &)> onInstall;
    std::function<void(const QString &)> onToggle;

    // Shows these sections in this order; every made item takes its
    // skill's state again.
    void setSections(const std::vector<SkillSectionData> &sections);

    [[nodiscard]] QList<SkillCatalogSection *> sections() const;
    // The made item of a skill, if its row is in view.
    [[nodiscard]] SkillCatalogItem *item(const QString &name) const { return m_made.value(name); }
    [[nodiscard]] int madeItemCount() const { return int(m_made.size()); }
    [[nodiscard]] int rowHeight() const { return m_rowHeight; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Shown
    {
        SkillCatalogSection *section = nullptr;
        int gridTop = 0; // the first row's top
    };

    // Places the headings and sets the grid's height.
    void relayout();
    // Makes, reuses and places the items of the rows in view.
    void placeItems();
    [[nodiscard]] QRect cellRect(const Shown &shown, int index) const;
    [[nodiscard]] SkillCatalogItem *takeItem();
    [[nodiscard]] SkillCatalogItem *focusedItem() const;

    QScrollArea *m_scrollArea = nullptr;
    QList<SkillCatalogSection *> m_headings; // every heading made, reused by title
    std::vector<Shown> m_shown;
    QHash<QString, SkillCatalogItem *> m_made;
    std::vector<SkillCatalogItem *> m_spare;
    SkillCatalogItem *m_measure = nullptr; // never shown: gives the row height
    int m_rowHeight = 0;
    bool m_placing = false;
};

} // namespace vesk
