/*
 * Draws the bar over the library table and turns its controls into calls on the store. Text typed,
 * a mode switch or a menu choice goes out through the toolbar:: functions, and refresh() then
 * reads the store back to set icons, tool tips and visibility, so the bar keeps no copy of the
 * search mode or the filters. The store's own signals lead to the same refresh(), which keeps the
 * bar right when the change came from elsewhere. The store is fetched through store() at each use
 * and may be null, in which case the bar still shows but its menus are empty.
 */
#include "browser/views/LibraryTableToolbar.h"

#include "ui/LibraryWindowLink.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "browser/ToolbarActions.h"
#include "browser/views/AddSourcesSheet.h"
#include "library/store/LibraryStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace vesk {

namespace {

// The rounded field behind the search items.
class SearchBox final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, style::primary(0.05));
    }
};

// A small spinning mark while the full-text search runs.
class SmallSpinner final : public QWidget
{
public:
    // The timer ticks every 80 ms and each tick turns the arc by 30 degrees, so a full turn takes
    // 12 ticks, just under a second. The timer runs for the widget's whole life, shown or not.
    explicit SmallSpinner(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(12, 12);
        startTimer(80);
    }

protected:
    void timerEvent(QTimerEvent *) override
    {
        m_angle = (m_angle + 30) % 360;
        // The angle moves on while the mark is hidden, but no repaint is asked for then.
        if (isVisible())
            update();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(style::primary(0.5), 1.5));
        // QPainter counts angles in sixteenths of a degree, so 270 * 16 is three quarters of a
        // circle. The 9-pixel square set in by 1.5 leaves room for the 1.5-pixel pen inside the
        // 12-pixel widget.
        p.drawArc(QRectF(1.5, 1.5, 9, 9), m_angle * 16, 270 * 16);
    }

private:
    int m_angle = 0;
};

// The icon's colour is fixed when the button is made, so a button from here needs its icon set
// again after a palette change (see changeEvent()). The help text doubles as the accessible name,
// since the button has no text of its own.
QToolButton *barButton(const QString &symbol, const QString &help, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setFixedSize(28, 28);
    b->setIconSize(QSize(16, 16));
    b->setIcon(symbols::icon(symbol, style::primary(0.55), 16));
    b->setToolTip(help);
    b->setAccessibleName(help);
    return b;
}

} // namespace

LibraryTableToolbar::LibraryTableToolbar(LibraryWindowLink *appState, BrowserImports *imports, QWidget *parent)
    : QWidget(parent), m_appState(appState)
{
    // Without imports from the caller the bar asks the application state for a set and owns it
    // through m_ownImports. m_imports is the plain pointer used from then on, and stays null when
    // there is no application state either.
    if (!imports) {
        m_ownImports = appState ? appState->makeLibraryImports() : nullptr;
        imports = m_ownImports.get();
    }
    m_imports = imports;
    setFixedHeight(44);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);

    auto *box = new SearchBox(this);
    box->setFixedHeight(28);
    box->setMinimumWidth(220);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(7, 3, 7, 3);
    boxRow->setSpacing(6);
    m_mode = new QToolButton(box);
    m_mode->setAutoRaise(true);
    m_mode->setFixedSize(20, 20);
    boxRow->addWidget(m_mode);
    m_field = new QLineEdit(box);
    m_field->setFrame(false);
    m_field->setFont(style::systemFont(14));
    m_field->setAccessibleName(QStringLiteral("Search library"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette fieldPalette = m_field->palette();
    // The field's own background is made transparent so that the rounded fill of the SearchBox
    // shows through it.
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(fieldPalette);
    boxRow->addWidget(m_field, 1);
    m_progress = new SmallSpinner(box);
    boxRow->addWidget(m_progress);
    m_clear = new QToolButton(box);
    m_clear->setAutoRaise(true);
    m_clear->setFixedSize(18, 18);
    m_clear->setIcon(symbols::icon(QStringLiteral("xmark.circle.fill"), style::primary(0.25), 12));
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    boxRow->addWidget(m_clear);
    row->addWidget(box, 0);
    row->addStretch(1);

    m_filter = barButton(QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("Filter Library"), this);
    m_filter->setPopupMode(QToolButton::InstantPopup);
    m_sort = barButton(QStringLiteral("arrow.up.arrow.down"), QStringLiteral("Sort Library"), this);
    m_sort->setPopupMode(QToolButton::InstantPopup);
    m_add = barButton(QStringLiteral("plus"), QStringLiteral("Add Sources to Library"), this);
    // A button with a menu gets a small arrow from the style; the 28-pixel buttons show the icon
    // alone.
    for (QToolButton *b : {m_filter, m_sort})
        b->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    row->addWidget(m_filter);
    row->addWidget(m_sort);
    row->addWidget(m_add);

    // The menus are made afresh each time they open.
    auto *filterMenu = new QMenu(this);
    m_filter->setMenu(filterMenu);
    // Filling the menu at aboutToShow makes its check marks and options those of the store at that
    // moment. The fresh menu only serves as owner: its actions are shown in the button's menu but
    // belong to `fresh`, which therefore has to live as long as they can be chosen.
    connect(filterMenu, &QMenu::aboutToShow, this, [this, filterMenu] {
        filterMenu->clear();
        // The menu made at the last opening goes here, not when the popup closes, so its actions
        // are still alive while a choice from them is being handled.
        qDeleteAll(filterMenu->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly));
        QMenu *fresh = makeFilterMenu(filterMenu);
        filterMenu->addActions(fresh->actions());
    });
    auto *sortMenu = new QMenu(this);
    m_sort->setMenu(sortMenu);
    connect(sortMenu, &QMenu::aboutToShow, this, [this, sortMenu] {
        sortMenu->clear();
        qDeleteAll(sortMenu->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly));
        QMenu *fresh = makeSortMenu(sortMenu);
        sortMenu->addActions(fresh->actions());
    });

    // The store is told first and refresh() runs after it, because refresh() reads the search
    // state back. It also runs without a store, since the clear button depends on the field's text
    // alone.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (LibraryStore *s = store())
            toolbar::searchTextChanged(*s, text);
        refresh();
    });
    // Emptying the field fires textChanged, so the handler above clears the search in the store as
    // well; nothing else is needed here.
    connect(m_clear, &QToolButton::clicked, m_field, [this] { m_field->setText(QString()); });
    connect(m_mode, &QToolButton::clicked, this, [this] {
        if (LibraryStore *s = store())
            toolbar::toggleSearchMode(*s, m_field->text());
        refresh();
    });
    connect(m_add, &QToolButton::clicked, this, &LibraryTableToolbar::showAddSources);
    if (LibraryStore *s = store()) {
        // Revision changes are left out because nothing refresh() shows is taken from that field.
        connect(s, &LibraryStore::changed, this, [this](LibraryStore::Field field) {
            if (field != LibraryStore::Field::revision)
                refresh();
        });
        connect(s, &LibraryStore::listsChanged, this, &LibraryTableToolbar::refresh);
    }
    refresh();
}

LibraryTableToolbar::~LibraryTableToolbar() = default;

void LibraryTableToolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), style::windowBackground());
}

// Null when the bar was made without an application state or that object has since been destroyed
// (m_appState is a QPointer). Callers test the result each time and do not keep it.
LibraryStore *LibraryTableToolbar::store() const
{
    return m_appState ? m_appState->libraryItemStore() : nullptr;
}

// A palette change can arrive while the constructor is still running, before the buttons exist;
// m_sort being null stands for that.
void LibraryTableToolbar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Icons are drawn in one ink: a change of appearance draws them again.
    if (event->type() == QEvent::PaletteChange && m_sort) {
        setInkedIcons();
        refresh();
    }
}

// Covers the two icons whose colour does not depend on the store. The filter and mode icons are
// coloured by state in refresh(), which is why changeEvent() calls both.
void LibraryTableToolbar::setInkedIcons()
{
    m_sort->setIcon(symbols::icon(QStringLiteral("arrow.up.arrow.down"), style::primary(0.55), 16));
    m_add->setIcon(symbols::icon(QStringLiteral("plus"), style::primary(0.55), 16));
}

// Brings the controls in line with the store and the field. It writes nothing to the store and
// never sets the field's text, so it can be called from their change signals without starting a
// loop.
void LibraryTableToolbar::refresh()
{
    LibraryStore *s = store();
    // Full-text search needs the index service: without it the mode button is disabled, loses its
    // tool tip and shows the plain title-search glass, whatever mode the store reports.
    const bool hasIndex = s && s->ftsIndexService();
    const bool fullText = s && s->isFullTextSearchActive();
    m_mode->setEnabled(hasIndex);
    m_mode->setIcon(symbols::icon(fullText && hasIndex ? QStringLiteral("text.magnifyingglass") : QStringLiteral("magnifyingglass"),
                                  fullText && hasIndex ? style::accent() : style::primary(0.55), 12));
    if (hasIndex) {
        m_mode->setToolTip(fullText ? QStringLiteral("Switch to title search") : QStringLiteral("Switch to full-text content search"));
        m_mode->setAccessibleName(fullText ? QStringLiteral("Full-text search active") : QStringLiteral("Title search active"));
    } else {
        m_mode->setToolTip(QString());
        m_mode->setAccessibleName(QString());
    }
    m_field->setPlaceholderText(fullText ? QStringLiteral("Search by meaning...") : QStringLiteral("Search Library"));
    m_progress->setVisible(s && s->isFullTextSearching());
    m_clear->setVisible(!m_field->text().isEmpty());
    const bool filtered = s && s->hasActiveFilters();
    m_filter->setIcon(symbols::icon(QStringLiteral("line.3.horizontal.decrease"),
                                    filtered ? style::accent() : style::primary(0.55), 16));
}

// Builds the menu from the store's present state: types, then tags, then status, then a clear
// entry if a filter is on. Without a store it returns an empty menu, not null, so callers can use
// the result unchecked.
QMenu *LibraryTableToolbar::makeFilterMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    LibraryStore *s = store();
    if (!s)
        return menu;
    QMenu *types = menu->addMenu(QStringLiteral("Type"));
    for (const FilterableType &entry : standardFilterableTypes()) {
        const bool selected = s->selectedTypes().contains(toRawValue(entry.type));
        QAction *a = types->addAction(symbols::icon(typeEntrySymbol(entry.type, selected), style::primary(0.8)), entry.label);
        // The handler runs long after this loop has ended, so it takes the type by value and asks
        // for the store again when triggered.
        const ContentType type = entry.type;
        connect(a, &QAction::triggered, this, [this, type] {
            if (LibraryStore *st = store())
                toolbar::toggleType(*st, type);
        });
    }
    // Shared by Tags and Status, which differ in the set of chosen ids and in the toggle called.
    // The outer lambda may capture by reference as it runs only inside this method; the inner one
    // holds copies.
    const auto addOptions = [&](const QString &title, const PropertyDefinition &property, bool tags) {
        QMenu *sub = menu->addMenu(title);
        const QSet<QUuid> &chosen = tags ? s->selectedTagOptionIds() : s->selectedStatusOptionIds();
        for (const PropertyOption &option : property.options) {
            const QString symbol = chosen.contains(option.id) ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.fill");
            // colorHex comes without its hash sign: "ff0000" becomes "#ff0000" for QColor.
            QAction *a = sub->addAction(symbols::icon(symbol, QColor(QLatin1Char('#') + option.colorHex)), option.name);
            const QUuid id = option.id;
            connect(a, &QAction::triggered, this, [this, id, tags] {
                if (LibraryStore *st = store())
                    tags ? toolbar::toggleTag(*st, id) : toolbar::toggleStatus(*st, id);
            });
        }
    };
    if (const auto tags = s->tagsProperty(); tags && !tags->options.isEmpty())
        addOptions(QStringLiteral("Tags"), *tags, true);
    // Status is found by name and must also be a system property, so a user's own property called
    // Status is passed over. The search ends at the first match, and a match without options adds
    // no submenu.
    for (const PropertyDefinition &p : s->properties()) {
        if (p.name == QLatin1String("Status") && p.isSystem) {
            if (!p.options.isEmpty())
                addOptions(QStringLiteral("Status"), p, false);
            break;
        }
    }
    if (s->hasActiveFilters()) {
        menu->addSeparator();
        QAction *clear = menu->addAction(QStringLiteral("Clear Filters"));
        connect(clear, &QAction::triggered, this, [this] {
            if (LibraryStore *st = store())
                toolbar::clearFilters(*st);
        });
    }
    return menu;
}

// One entry per sort order, with a chevron on the current one: up for ascending, down for
// descending. Without a store the menu is empty.
QMenu *LibraryTableToolbar::makeSortMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    LibraryStore *s = store();
    if (!s)
        return menu;
    for (LibrarySortOrder order : allCases<LibrarySortOrder>()) {
        QAction *a = menu->addAction(toolbar::sortLabel(order));
        if (order == s->currentSort())
            a->setIcon(symbols::icon(s->sortAscending() ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"),
                                     style::primary(0.8)));
        connect(a, &QAction::triggered, this, [this, order] {
            if (LibraryStore *st = store())
                toolbar::chooseSort(*st, order);
        });
    }
    return menu;
}

// Keeps to one sheet at a time: a second click raises the one already open. The sheet deletes
// itself on closing, which clears the QPointer, so the next click makes a new one.
void LibraryTableToolbar::showAddSources()
{
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    auto *sheet = new AddSourcesSheet(m_appState, m_imports, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

} // namespace vesk
