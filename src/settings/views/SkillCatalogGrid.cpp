/*
 * Lays out skills in two columns under section headings, but makes item widgets only for the rows
 * in or near the visible part of the scroll area. setSections() takes the data, relayout()
 * computes heading positions and the total height from one shared row height, and placeItems()
 * then matches the widgets to the visible band. It must run after relayout(), whose gridTop and
 * row height it uses. Scrolling, resizing, moving and showing all lead back to placeItems(), which
 * moves items between m_made, keyed by skill name, and the reserve in m_spare.
 */
#include "settings/views/SkillCatalogGrid.h"

#include "settings/views/SkillCatalogSection.h"
#include "settings/views/SkillToggleSwitch.h"

#include <QApplication>
#include <QEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace vesk {

SkillCatalogGrid::SkillCatalogGrid(QScrollArea *scrollArea, QWidget *parent)
    : QWidget(parent), m_scrollArea(scrollArea)
{
    setObjectName(QStringLiteral("skillCatalogGrid"));
    // This hidden item is never placed in the grid. Its size hint for a short sample gives the one
    // height used for every row, so positions can be computed without making the real items.
    m_measure = new SkillCatalogItem(this);
    m_measure->hide();
    SkillCatalogItem::State sample;
    sample.skill.name = QStringLiteral("measure");
    sample.skill.description = QStringLiteral("Measure");
    m_measure->setState(std::move(sample));
    m_rowHeight = std::max(1, m_measure->sizeHint().height());
    connect(scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &SkillCatalogGrid::placeItems);
    scrollArea->viewport()->installEventFilter(this);
}

QList<SkillCatalogSection *> SkillCatalogGrid::sections() const
{
    QList<SkillCatalogSection *> shown;
    for (const Shown &s : m_shown)
        shown << s.section;
    return shown;
}

void SkillCatalogGrid::setSections(const std::vector<SkillSectionData> &sections)
{
    std::vector<Shown> shown;
    for (const SkillSectionData &data : sections) {
        SkillCatalogSection *section = nullptr;
        // Headings are kept for reuse and told apart by title alone, so each section passed in
        // needs a title of its own.
        for (SkillCatalogSection *heading : std::as_const(m_headings)) {
            if (heading->title() == data.title)
                section = heading;
        }
        if (!section) {
            section = new SkillCatalogSection(data.title, this);
            m_headings << section;
        }
        section->setSkills(data.skills);
        section->show();
        shown.push_back({section, 0});
    }
    for (SkillCatalogSection *heading : std::as_const(m_headings)) {
        const bool kept = std::any_of(shown.begin(), shown.end(), [heading](const Shown &s) { return s.section == heading; });
        if (!kept) {
            // Headings left out this time are emptied and hidden, not deleted, so a later call
            // with the same title finds them again.
            heading->setSkills({});
            heading->hide();
        }
    }
    m_shown = std::move(shown);
    relayout();
    placeItems();
}

void SkillCatalogGrid::relayout()
{
    m_rowHeight = std::max(1, m_measure->sizeHint().height());
    int y = 0;
    for (Shown &shown : m_shown) {
        if (&shown != &m_shown.front())
            y += kSectionSpacing;
        const int headingHeight = shown.section->sizeHint().height();
        shown.section->setGeometry(0, y, width(), headingHeight);
        y += headingHeight + kHeadingSpacing;
        shown.gridTop = y;
        // Rounds up to whole rows of two: 5 skills give (5 + 1) / 2 = 3 rows with 2 gaps. An empty
        // section gives 0 rows, and the max() keeps its gap count from becoming -1.
        const int rows = int(shown.section->skills().size() + 1) / 2;
        y += rows * m_rowHeight + std::max(0, rows - 1) * kRowSpacing;
    }
    // Setting the height can resize the grid and so call relayout() again from resizeEvent(). The
    // test ends that loop once the height is settled.
    if (minimumHeight() != y || maximumHeight() != y)
        setFixedHeight(y);
}

// Cells fill left to right, then down: index 3 is row 1, column 1. The max() keeps the width from
// going negative while the grid is narrower than the column gap.
QRect SkillCatalogGrid::cellRect(const Shown &shown, int index) const
{
    const int columnWidth = std::max(0, (width() - kColumnSpacing) / 2);
    const int row = index / 2;
    const int column = index % 2;
    return {column * (columnWidth + kColumnSpacing), shown.gridTop + row * (m_rowHeight + kRowSpacing), columnWidth,
            m_rowHeight};
}

// A reused item arrives hidden and still carries its former skill; placeItems() gives it a new
// state and place before showing it.
SkillCatalogItem *SkillCatalogGrid::takeItem()
{
    if (!m_spare.empty()) {
        SkillCatalogItem *item = m_spare.back();
        m_spare.pop_back();
        return item;
    }
    auto *item = new SkillCatalogItem(this);
    // The item shows another skill after each reuse: ask it which at the click.
    item->onSelect = [this, item] {
        if (onSelect)
            onSelect(item->state().skill.name);
    };
    item->onInstall = [this, item] {
        if (onInstall)
            onInstall(item->state().skill.name);
    };
    item->onToggle = [this, item] {
        if (onToggle)
            onToggle(item->state().skill.name);
    };
    return item;
}

// Focus usually sits on a control inside an item, so this climbs to the ancestor that is a direct
// child of the grid. The cast gives null if that child is a section heading.
SkillCatalogItem *SkillCatalogGrid::focusedItem() const
{
    for (QWidget *w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
        if (w->parentWidget() == this)
            return qobject_cast<SkillCatalogItem *>(w);
    }
    return nullptr;
}

void SkillCatalogGrid::placeItems()
{
    // Placing items can set off events that call this method again; a nested run would change
    // m_made and m_spare while the outer one is using them.
    if (m_placing)
        return;
    const QScopedValueRollback guard(m_placing, true);
    // The band in view in this grid's coordinates, a row more either side.
    const QWidget *viewport = m_scrollArea->viewport();
    const int reach = m_rowHeight + kRowSpacing;
    // mapFrom() requires the viewport to be an ancestor of the grid. With 300 pixels of the grid
    // scrolled away, a viewport 500 high and a reach of 70, the band runs from 230 to 870.
    const int viewTop = mapFrom(viewport, QPoint(0, 0)).y();
    const int top = viewTop - reach;
    const int bottom = viewTop + viewport->height() + reach;
    const SkillCatalogItem *focused = focusedItem();
    const QString focusedName = focused ? focused->state().skill.name : QString();

    struct Wanted
    {
        const agent::AgentSkill *skill;
        QRect rect;
    };
    std::vector<Wanted> wanted;
    QSet<QString> names;
    for (const Shown &shown : m_shown) {
        const std::vector<agent::AgentSkill> &skills = shown.section->skills();
        for (int i = 0; i < int(skills.size()); ++i) {
            const QRect rect = cellRect(shown, i);
            // The skill whose item holds the focus is kept even outside the band, because hiding
            // its item would take the keyboard focus away while the user scrolls.
            if ((rect.bottom() >= top && rect.top() < bottom) || skills[size_t(i)].name == focusedName) {
                wanted.push_back({&skills[size_t(i)], rect});
                names.insert(skills[size_t(i)].name);
            }
        }
    }
    // Items that are no longer wanted are released first, so the loop below can reuse them in the
    // same pass before making new ones.
    for (auto it = m_made.begin(); it != m_made.end();) {
        if (names.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->hide();
        m_spare.push_back(it.value());
        it = m_made.erase(it);
    }
    QWidget *previous = nullptr;
    for (const Wanted &w : wanted) {
        // The reference points at the map's own entry, which is null for a new name, so assigning
        // the taken item also records it.
        SkillCatalogItem *&item = m_made[w.skill->name];
        if (!item)
            item = takeItem();
        // The state is fetched on every pass, also for items already in place, so placing again
        // refreshes what they show.
        if (stateOf) {
            item->setState(stateOf(*w.skill));
        } else {
            SkillCatalogItem::State state;
            state.skill = *w.skill;
            item->setState(std::move(state));
        }
        if (item->geometry() != w.rect)
            item->setGeometry(w.rect);
        // isHidden() asks for the item's own flag, not whether it is on screen, so this also works
        // while the grid itself is not visible.
        if (item->isHidden())
            item->show();
        // Tab goes in reading order, whatever order the items were made in.
        if (previous)
            QWidget::setTabOrder(previous, item);
        // The chain runs from the item to its add button, then its toggle, then the next item.
        QWidget::setTabOrder(item, item->addButton());
        QWidget::setTabOrder(item->addButton(), item->toggle());
        previous = item->toggle();
    }
}

bool SkillCatalogGrid::eventFilter(QObject *watched, QEvent *event)
{
    // A viewport that only grows taller may leave the grid's own size alone, so resizeEvent()
    // would not catch it. The event is watched, not consumed.
    if (watched == m_scrollArea->viewport() && event->type() == QEvent::Resize)
        placeItems();
    return QWidget::eventFilter(watched, event);
}

void SkillCatalogGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
    placeItems();
}

void SkillCatalogGrid::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A move within the scrolled content shifts the visible band relative to the grid, even when
    // the scroll bar's value stays the same.
    placeItems();
}

void SkillCatalogGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeItems();
}

void SkillCatalogGrid::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The fonts follow the palette; the items restyle first.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        // Queued so that it runs after the items have handled the same change; measured at once,
        // the row height could still be the old one. With the grid as context, the call is dropped
        // if the grid is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                relayout();
                placeItems();
            },
            Qt::QueuedConnection);
    }
}

} // namespace vesk
