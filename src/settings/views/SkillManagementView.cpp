/*
 * Shows the skills page as either the searchable catalogue or one skill's detail page, and keeps
 * it in step with the model. User actions go to the model, whose change signals lead back to
 * rebuild(); that picks the part to show from the selected skill. The list widgets are built once
 * and refreshed, while the detail page is replaced when its key changes. Actions from the grid,
 * and those of the detail page that reach the model, go through later(), because they can lead to
 * the sending widget being deleted.
 */
#include "settings/views/SkillManagementView.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/SkillCatalogGrid.h"
#include "settings/views/SkillCatalogItem.h"
#include "settings/views/SkillCatalogSection.h"
#include "settings/views/SkillDetailView.h"

#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vesk {

using agent::AgentSkill;
using skills_page::SkillListFilter;

namespace {

// Pixel size one above the body font; a body font of 13 gives 14.
qreal pageGlobalSize() { return style::bodyFont().pixelSize() + 1; }

// A rounded box of radius 14, filled with a palette role, optionally
// outlined with primary at 10%.
class RoundedBox final : public QWidget
{
public:
    RoundedBox(QPalette::ColorRole fill, bool outlined, QWidget *parent)
        : QWidget(parent), m_fill(fill), m_outlined(outlined)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset keeps the one-wide outline inside the widget, where its outer half
        // would otherwise be clipped.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(shape, palette().color(m_fill));
        if (m_outlined) {
            painter.setPen(QPen(style::primary(0.1), 1));
            painter.drawPath(shape);
        }
    }

private:
    QPalette::ColorRole m_fill;
    bool m_outlined;
};

// The filter menu's label: the current title and a chevron on a rounded
// control-coloured box, without button chrome.
class FilterButton final : public QToolButton
{
public:
    explicit FilterButton(QWidget *parent) : QToolButton(parent)
    {
        // A press anywhere on the button opens the menu; there is no separate default action.
        setPopupMode(QToolButton::InstantPopup);
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(40);
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        // Left margin, text, gap, chevron and right margin: a text 60 wide gives 14 + 60 + 8 + 11
        // + 14 = 107. paintEvent() uses the same margins and chevron size, so change both
        // together.
        return {14 + fontMetrics().horizontalAdvance(text()) + 8 + 11 + 14, 40};
    }

protected:
    // The base class is not called, which keeps the style's frame and menu arrow away. Text and
    // chevron must therefore be drawn here.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 14, 14);
        painter.fillPath(shape, palette().color(QPalette::Button));
        painter.setPen(style::primary());
        painter.setFont(font());
        const QRectF inner = QRectF(rect()).adjusted(14, 0, -14, 0);
        painter.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft, text());
        symbols::paint(painter, QRectF(inner.right() - 11, 0, 11, height()), namedSymbol(u"chevron.down"),
                       style::secondaryText(), 11);
    }
};

void setColour(QLabel *label, const QColor &c) { settings_form::setTextColour(label, c); }

} // namespace

// Builds the list part once, then connects the model and fills the page. The model is a child of
// the view and exists before any callback that uses it. The detail page is not created here;
// showDetail() inserts it when a skill is selected.
SkillManagementView::SkillManagementView(QWidget *parent, const QString &builtInFolder)
    : SettingsPane(parent), m_model(new SkillsPageModel(builtInFolder, this))
{
    setObjectName(QStringLiteral("skillManagementView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = m_scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // An always visible bar keeps the content width steady when a search shortens the list.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setBackgroundRole(QPalette::Window);
    content->setAutoFillBackground(true);
    auto *centring = new QHBoxLayout(content);
    centring->setContentsMargins(36, 26, 36, 26);
    auto *stack = new QWidget(content);
    stack->setMaximumWidth(920);
    // As wide as the page up to 920 points, centred beyond that.
    centring->addStretch(1);
    // The weights 1, 1000 and 1 give the stack nearly all the width until its maximum; what is
    // left over then goes to the two stretches equally.
    centring->addWidget(stack, 1000);
    centring->addStretch(1);
    scroll->setWidget(content);
    m_column = new QVBoxLayout(stack);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(28);

    // The list part: header, bar, sections or the empty state.
    m_listPart = new QWidget(stack);
    auto *list = new QVBoxLayout(m_listPart);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(28);
    auto *headerRow = new QHBoxLayout;
    m_header = new QLabel(tr("Make Vesklore work your way"), m_listPart);
    m_header->setObjectName(QStringLiteral("skillsHeader"));
    m_header->setAlignment(Qt::AlignCenter);
    // No toolbar in this window: "Open Folder" ends the header row.
    m_openFolder = new QPushButton(tr("Open Folder"), m_listPart);
    m_openFolder->setObjectName(QStringLiteral("skillsOpenFolder"));
    connect(m_openFolder, &QPushButton::clicked, this, &SkillManagementView::openSkillsFolder);
    auto *balance = new QWidget(m_listPart);
    headerRow->addWidget(balance);
    headerRow->addWidget(m_header, 1);
    headerRow->addWidget(m_openFolder);
    list->addLayout(headerRow);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(10);
    auto *searchBox = new RoundedBox(QPalette::Base, true, m_listPart);
    searchBox->setFixedHeight(40);
    auto *shadow = new QGraphicsDropShadowEffect(searchBox);
    shadow->setColor(QColor(0, 0, 0, int(255 * 0.04)));
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    searchBox->setGraphicsEffect(shadow);
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(14, 0, 14, 0);
    searchRow->setSpacing(10);
    searchRow->addWidget(settings_form::symbolLabel(namedSymbol(u"magnifyingglass"), style::secondaryText(), 11, searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("skillsSearch"));
    m_search->setFrame(false);
    m_search->setPlaceholderText(tr("Search skills"));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    searchRow->addWidget(m_search, 1);
    m_clear = new QToolButton(searchBox);
    m_clear->setObjectName(QStringLiteral("skillsClearSearch"));
    m_clear->setAutoRaise(true);
    m_clear->setToolTip(tr("Clear search"));
    m_clear->setIconSize(QSize(14, 14));
    m_clear->setCursor(Qt::PointingHandCursor);
    searchRow->addWidget(m_clear);
    bar->addWidget(searchBox, 1);
    m_filter = new FilterButton(m_listPart);
    m_filter->setObjectName(QStringLiteral("skillsFilter"));
    // setMenu() does not take ownership, so the menu is made a child of the button.
    m_filterMenu = new QMenu(m_filter);
    for (SkillListFilter filter : skills_page::allFilters()) {
        QAction *action = m_filterMenu->addAction(skills_page::title(filter));
        // The raw value identifies the action when updateFilterLabel() looks for the one to mark.
        action->setData(skills_page::toRawValue(filter));
        connect(action, &QAction::triggered, this, [this, filter] { m_model->setFilter(filter); });
    }
    m_filter->setMenu(m_filterMenu);
    bar->addWidget(m_filter);
    list->addLayout(bar);

    m_grid = new SkillCatalogGrid(scroll, m_listPart);
    // Collects what an item needs from the model each time the grid asks, so the grid keeps no
    // second copy of the rules. Setup is looked up for installed skills only.
    m_grid->stateOf = [this](const AgentSkill &skill) {
        SkillCatalogItem::State state;
        state.skill = skill;
        state.isInstalled = m_model->isInstalled(skill.name);
        state.isDisabled = m_model->isDisabled(skill.name);
        state.hasUpdate = m_model->hasUpdate(skill);
        state.needsSetup = state.isInstalled && m_model->needsSetup(skill.name);
        state.refreshToken = m_model->refreshToken();
        return state;
    };
    // The grid passes a name, and the skill is looked up when the queued action runs. If the
    // catalogue has lost that name by then, nothing happens. Install and toggle below work the
    // same way.
    m_grid->onSelect = [this](const QString &name) {
        later([this, name] {
            if (const auto found = catalogSkill(name))
                m_model->selectSkill(*found);
        });
    };
    m_grid->onInstall = [this](const QString &name) {
        later([this, name] {
            if (const auto found = catalogSkill(name))
                (void)m_model->installSkill(*found);
        });
    };
    m_grid->onToggle = [this](const QString &name) {
        later([this, name] {
            if (const auto found = catalogSkill(name))
                (void)m_model->toggleSkillEnabled(*found);
        });
    };
    list->addWidget(m_grid);

    m_empty = new QWidget(m_listPart);
    m_empty->setObjectName(QStringLiteral("skillsEmptyState"));
    auto *empty = new QVBoxLayout(m_empty);
    // The layout already puts 28 between the bar and this widget, so 42 more makes a gap of 70.
    empty->setContentsMargins(0, 70 - 28, 0, 0);
    empty->setSpacing(10);
    auto *emptyIcon = settings_form::symbolLabel(namedSymbol(u"sparkle.magnifyingglass"), style::secondaryText(), 24, m_empty);
    emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel(tr("No skills found"), m_empty);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyText = new QLabel(tr("Try a different search or filter."), m_empty);
    m_emptyText->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyIcon);
    empty->addWidget(m_emptyTitle);
    empty->addWidget(m_emptyText);
    list->addWidget(m_empty);
    list->addStretch(1);
    m_column->addWidget(m_listPart);
    m_column->addStretch(1);

    // textEdited reports the user's typing only. The setText() in rebuildList() does not emit it,
    // so writing the model's text back cannot start a loop.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { m_model->setSearchText(text); });
    connect(m_clear, &QToolButton::clicked, this, [this] { m_model->clearSearch(); });
    // Both signals take the same path; showDetail() works out whether the page must be replaced or
    // only its rows checked again.
    connect(m_model, &SkillsPageModel::changed, this, &SkillManagementView::rebuild);
    connect(m_model, &SkillsPageModel::setupChanged, this, &SkillManagementView::rebuild);
    connect(m_model, &SkillsPageModel::alertRequested, this, &SkillManagementView::showAlert);
    // The fonts and marks are set before the first rebuild(), which then fills in the filter text
    // and the current sections.
    applyFonts();
    rebuild();
}

SkillManagementView::~SkillManagementView() = default;

QList<SkillCatalogSection *> SkillManagementView::sections() const
{
    // isHidden() looks at the grid's own flag, not at its parents. The result is empty when no
    // skill matches, but a detail page covering the list does not empty it.
    return m_grid->isHidden() ? QList<SkillCatalogSection *>() : m_grid->sections();
}

SkillCatalogItem *SkillManagementView::item(const QString &name) const { return m_grid->item(name); }

// Returns a copy, so the caller's skill does not depend on the catalogue staying unchanged. The
// first match wins; an unknown name gives nullopt.
std::optional<AgentSkill> SkillManagementView::catalogSkill(const QString &name) const
{
    for (const AgentSkill &candidate : m_model->catalogSkills()) {
        if (candidate.name == name)
            return candidate;
    }
    return std::nullopt;
}

SkillDetailView *SkillManagementView::detailView() const { return m_detail.data(); }

// The catalogue is loaded on each appearance, not in the constructor.
void SkillManagementView::paneDidAppear() { m_model->loadCatalog(); }

void SkillManagementView::openSkillsFolder()
{
    const QString folder = m_model->prepareSkillsFolder();
    // An empty path means there is no folder to open, and the click then does nothing.
    if (!folder.isEmpty())
        (void)QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// Runs the action in a later turn of the event loop. A click handler that reached the model
// directly could cause rebuild() to delete the detail page, and the button with it, while that
// button is still handling the click. With the view as context, actions still queued when it is
// destroyed are dropped.
void SkillManagementView::later(std::function<void()> action)
{
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

void SkillManagementView::showAlert(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Skills"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("skillsAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the model's signal is not held up until the user answers; the box
    // deletes itself when closed.
    box->open();
}

// Single entry point for every change in the model. The selected skill decides: with one, the list
// is hidden and the detail page shown or refreshed; without one, the detail page is deleted and
// the list brought up to date.
void SkillManagementView::rebuild()
{
    ++m_rebuilds;
    const std::optional<AgentSkill> selected = m_model->selectedSkill();
    if (selected) {
        m_listPart->hide();
        showDetail(*selected);
        return;
    }
    if (m_detail) {
        delete m_detail.data();
        // Cleared along with the page, so the key describes only a page that exists.
        m_detailKey = {};
    }
    m_listPart->show();
    // Only what changed repaints, in the next turn: the grid touches the
    // items in view alone.
    rebuildList();
}

// Keeps the existing page when name, installed, disabled and update state are unchanged, and
// builds a new one otherwise. Installing turns the installed flag from false to true and replaces
// the page; a new refresh token alone only makes the program rows check again.
void SkillManagementView::showDetail(const AgentSkill &skill)
{
    const DetailKey key{skill.name, m_model->isInstalled(skill.name), m_model->isDisabled(skill.name),
                        m_model->hasUpdate(skill)};
    if (m_detail && key == m_detailKey) {
        m_detail->setRefreshToken(m_model->refreshToken());
        return;
    }
    delete m_detail.data();
    m_detailKey = key;
    SkillDetailView::Callbacks callbacks;
    // The page owns these callbacks and may be deleted by what they start. Each queued action
    // therefore carries its own copy of the skill and refers to nothing in the page.
    callbacks.onBack = [this] { later([this] { m_model->goBack(); }); };
    callbacks.onInstall = [this, skill] { later([this, skill] { (void)m_model->installSkill(skill); }); };
    // An update is an install of the same skill over the one that is there, so both buttons share
    // one action.
    callbacks.onUpdate = callbacks.onInstall;
    callbacks.onUninstall = [this, skill] { later([this, skill] { (void)m_model->removeSkill(skill); }); };
    callbacks.onToggle = [this, skill] { later([this, skill] { (void)m_model->toggleSkillEnabled(skill); }); };
    // The new token is what makes the rows check again, through setRefreshToken() or through a
    // page built with it.
    callbacks.onBinInstalled = [this] { later([this] { m_model->bumpRefreshToken(); }); };
    // Not deferred, since opening a folder touches neither the model nor this page.
    callbacks.onOpenFolder = [](const QString &folder) { (void)QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    // The parent is the column's widget, not the list part: that one is hidden now and would hide
    // the page with it.
    m_detail = new SkillDetailView(skill, key.installed, key.disabled, key.update, m_model->refreshToken(),
                                   m_model->installOptions, std::move(callbacks), m_listPart->parentWidget());
    m_column->insertWidget(0, m_detail);
}

// Brings search field, clear button, filter label and grid in line with the model. The field is
// written only when its text differs, because setText() moves the cursor to the end and would
// disturb typing in the middle of a word.
void SkillManagementView::rebuildList()
{
    // Search field and clear button follow the state.
    if (m_search->text() != m_model->searchText())
        m_search->setText(m_model->searchText());
    m_clear->setVisible(!m_model->searchText().isEmpty());
    updateFilterLabel();

    // Grid and empty state are decided from the same data, so exactly one of them is set visible.
    const std::vector<SkillSectionData> data = m_model->catalogSections();
    m_grid->setSections(data);
    m_grid->setVisible(!data.empty());
    m_empty->setVisible(data.empty());
}

void SkillManagementView::updateFilterLabel()
{
    const SkillListFilter current = m_model->filter();
    // Skips the work when nothing changed. applyFonts() empties m_shownFilter to get past this
    // test, since the text alone would still match after a palette change.
    if (m_filter->text() == skills_page::title(current) && m_shownFilter == current)
        return;
    m_shownFilter = current;
    m_filter->setText(skills_page::title(current));
    // The size hint depends on the text, so the layout has to ask for it again: a longer title
    // needs a wider button.
    m_filter->updateGeometry();
    for (QAction *action : m_filterMenu->actions()) {
        const bool isCurrent = action->data().toString() == skills_page::toRawValue(current);
        action->setIcon(isCurrent ? symbols::icon(namedSymbol(u"checkmark"), style::primaryText(), 14) : QIcon());
        // Menu icons can be turned off by the platform or the application; the check mark must
        // show regardless.
        action->setIconVisibleInMenu(true);
        action->setProperty("isCurrentFilter", isCurrent);
    }
}

// Sets everything whose font or colour is fixed when it is assigned. The clear icon is drawn in
// one colour, so a new palette needs a new icon. The filter marks are left to updateFilterLabel(),
// which has to run afterwards.
void SkillManagementView::applyFonts()
{
    m_clear->setIcon(symbols::icon(namedSymbol(u"xmark.circle.fill"), style::tertiaryText(), 14));
    m_shownFilter.reset(); // the marks take the new colours
    m_header->setFont(style::systemFont(22));
    setColour(m_header, style::primaryText());
    m_search->setFont(style::bodyFont());
    m_filter->setFont(style::bodyFont());
    // Subtracting 1 undoes the addition in pageGlobalSize(), so the title has the body font's size
    // in a heavier weight.
    m_emptyTitle->setFont(style::systemFont(pageGlobalSize() - 1, QFont::DemiBold));
    m_emptyText->setFont(style::secondaryFont());
    setColour(m_emptyText, style::secondaryText());
}

void SkillManagementView::changeEvent(QEvent *event)
{
    // The order matters: applyFonts() resets the shown filter, and only then does
    // updateFilterLabel() redraw the check mark in the new colour.
    if (event->type() == QEvent::PaletteChange) {
        applyFonts();
        updateFilterLabel();
    }
    SettingsPane::changeEvent(event);
}

} // namespace vesk
