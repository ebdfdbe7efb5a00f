/*
 * Puts up the dialogs that rename things, create tags and edit plain and smart collections. The
 * editors share one pattern: the confirm button is enabled while sidebar::trimmedName accepts the
 * name, and the confirm handler repeats that test, writes to the store and only then accepts the
 * dialog. The rename dialog writes nothing and hands its text back to the caller. The parent
 * picker holds a selected id and rebuilds its whole menu whenever the roots or the selection
 * change. In the smart collection editor each row owns a condition that its controls write to, and
 * saving reads those conditions, not the controls.
 */
#include "browser/views/SidebarSheets.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "browser/SidebarModel.h"
#include "browser/TagNode.h"
#include "library/store/LibraryStore.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace sidebar_sheets {

QLabel *headline(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(15);
    f.setBold(true);
    l->setFont(f);
    return l;
}

// Cancel at the leading edge, the confirm button (default) at the trailing.
QHBoxLayout *buttonRow(QPushButton *&cancel, QPushButton *&confirm, const QString &confirmText, QDialog *dialog)
{
    // Both references are filled in here, so a caller can use the buttons only after this call.
    // Only Cancel is connected; each caller connects the confirm button to its own handler, which
    // lets the dialog stay open when that handler returns early.
    auto *row = new QHBoxLayout;
    cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    // Without this, Enter would press Cancel while it has the focus, instead of the default
    // button.
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject); // Escape rejects as well
    confirm = new QPushButton(confirmText, dialog);
    confirm->setDefault(true);
    row->addWidget(cancel);
    row->addStretch(1);
    row->addWidget(confirm);
    return row;
}

QString fieldLabel(FilterField field)
{
    // There is no default case, so a compiler can warn when a new enumerator lacks a label. A
    // value outside the enumeration falls through to the empty string.
    switch (field) {
    case FilterField::title: return QStringLiteral("Title");
    case FilterField::author: return QStringLiteral("Author");
    case FilterField::contentType: return QStringLiteral("Type");
    case FilterField::lastOpenedAt: return QStringLiteral("Last Opened");
    case FilterField::createdAt: return QStringLiteral("Date Added");
    case FilterField::property: return QStringLiteral("Property");
    case FilterField::source: return QStringLiteral("Source");
    }
    return {};
}

QString operatorLabel(FilterOperator op)
{
    switch (op) {
    case FilterOperator::eq: return QStringLiteral("is");
    case FilterOperator::neq: return QStringLiteral("is not");
    case FilterOperator::contains: return QStringLiteral("contains");
    case FilterOperator::withinDays: return QStringLiteral("within days");
    case FilterOperator::hasOption: return QStringLiteral("has option");
    }
    return {};
}

const QList<FilterField> &pickerFields()
{
    // This order is the order of the entries in each row's field picker. appendRow also finds a
    // condition's field by its position here, so a field missing from the list would give index -1
    // and a blank picker.
    static const QList<FilterField> fields{FilterField::title,        FilterField::author,    FilterField::contentType,
                                           FilterField::lastOpenedAt, FilterField::createdAt, FilterField::property,
                                           FilterField::source};
    return fields;
}

// Adds one collection and, by recursion, everything below it. `path` holds the ids of the
// ancestors of the current entry, not of all entries seen. If A holds B and B holds A again, the
// second A meets the path {A, B} and is skipped, which ends the recursion.
void addMenuItems(QMenu *menu, const PDFCollection &collection, CollectionPicker *picker,
                  const std::function<void(const QUuid &, const QString &)> &choose, QSet<QUuid> &path)
{
    if (path.contains(collection.id))
        return; // a stored loop
    const QIcon folder = symbols::icon(QStringLiteral("folder.fill"), style::primaryText(), 16);
    // The handlers run after this call has returned, so they capture copies of the id and name,
    // not the reference to the collection.
    const QUuid id = collection.id;
    const QString name = collection.name;
    if (collection.subcollections.isEmpty()) {
        QAction *a = menu->addAction(folder, name);
        // The id is stored as upper-case text without braces. findTitle compares this text
        // exactly, so rebuildMenu has to format the selected id the same way.
        a->setData(id.toString(QUuid::WithoutBraces).toUpper());
        QObject::connect(a, &QAction::triggered, picker, [choose, id, name] { choose(id, name); });
        return;
    }
    QMenu *sub = menu->addMenu(folder, name);
    // Clicking an entry that has a submenu only opens it, so the collection is repeated inside as
    // the first entry to make it selectable itself.
    QAction *self = sub->addAction(folder, name);
    self->setData(id.toString(QUuid::WithoutBraces).toUpper());
    QObject::connect(self, &QAction::triggered, picker, [choose, id, name] { choose(id, name); });
    sub->addSeparator();
    path.insert(id);
    for (const PDFCollection &child : sidebar::sortedBySortOrder(collection.subcollections))
        addMenuItems(sub, child, picker, choose, path);
    // Taking the id out again limits the check to one branch: a collection listed under two
    // different parents still appears under both.
    path.remove(id);
}

// Searches depth first and returns the first match. An action that opens a submenu carries no id
// of its own, so a collection with children is found through the repeated entry inside its
// submenu.
std::optional<QString> findTitle(const QMenu *menu, const QString &idText)
{
    for (QAction *a : menu->actions()) {
        if (a->data().toString() == idText)
            return a->text();
        if (a->menu())
            if (auto found = findTitle(a->menu(), idText))
                return found;
    }
    return std::nullopt;
}

} // namespace sidebar_sheets

using namespace sidebar_sheets;

// --- Rename alert -----------------------------------------------------------------------

RenameAlert::RenameAlert(const QString &title, const QString &current, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->addWidget(headline(title, this));
    field = new QLineEdit(current, this);
    field->setFixedSize(260, 24);
    column->addWidget(field);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Keeps Enter on the Rename button even when Cancel has the focus.
    cancel->setAutoDefault(false);
    renameButton = new QPushButton(QStringLiteral("Rename"), this);
    renameButton->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(renameButton);
    column->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(renameButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Blocks until the dialog closes. Cancel and Escape give nullopt, which differs from an accepted
// empty text. The text comes back as typed, neither trimmed nor compared with the current name, so
// the caller has to do both if it needs them.
std::optional<QString> RenameAlert::run(QWidget *parent, const QString &title, const QString &current)
{
    RenameAlert alert(title, current, parent);
    if (alert.exec() != QDialog::Accepted)
        return std::nullopt;
    return alert.field->text();
}

// --- Tag editor -------------------------------------------------------------------------

namespace sidebar_sheets {
// A round colour button that keeps no selected state of its own. Each paint compares its hex with
// the sheet's selected one, so the sheet has to repaint the swatches when the selection changes.
class Swatch final : public QToolButton
{
public:
    Swatch(const TagColor &color, TagEditorSheet *sheet) : QToolButton(sheet), m_hex(color.hex), m_sheet(sheet)
    {
        setToolTip(color.name);
        setObjectName(QStringLiteral("swatch_") + color.hex);
        setFixedSize(28, 28);
        setAutoRaise(true);
        connect(this, &QToolButton::clicked, sheet, [this] { m_sheet->selectColor(m_hex); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The disc spans 3 to 25 in a button 28 wide. The selection ring below grows it by 2 on
        // each side, to 1 to 27, and its pen of width 2 adds 1 more, so the ring reaches 0 to 28
        // and just fits.
        const QRectF circle(3, 3, 22, 22);
        p.setPen(Qt::NoPen);
        // The palette's hex text comes without the leading "#" that QColor expects.
        p.setBrush(QColor(QLatin1Char('#') + m_hex));
        p.drawEllipse(circle);
        if (m_sheet->selectedColorHex() == m_hex) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(style::primaryText(), 2));
            p.drawEllipse(circle.adjusted(-2, -2, 2, 2));
        }
    }

private:
    QString m_hex;
    TagEditorSheet *m_sheet;
};
} // namespace sidebar_sheets

TagEditorSheet::TagEditorSheet(LibraryStore *store, QWidget *parent) : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("sheet_new_tag"));
    setWindowTitle(QStringLiteral("New Tag"));
    setFixedWidth(300);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addWidget(headline(QStringLiteral("New Tag"), this));
    auto *nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(6);
    nameField = new QLineEdit(this);
    nameField->setPlaceholderText(QStringLiteral("Tag name"));
    nameBlock->addWidget(nameField);
    auto *hint = new QLabel(QStringLiteral("Use slash (/) for hierarchy, e.g. \"Research/AI\""), this);
    QFont f = hint->font();
    f.setPixelSize(11);
    hint->setFont(f);
    QPalette pal = hint->palette();
    pal.setColor(QPalette::WindowText, style::secondaryText());
    hint->setPalette(pal);
    nameBlock->addWidget(hint);
    column->addLayout(nameBlock);
    auto *colorBlock = new QVBoxLayout;
    colorBlock->setSpacing(8);
    auto *caption = new QLabel(QStringLiteral("Color"), this);
    // Reuses the palette prepared for the hint, so both labels have the same secondary text
    // colour.
    caption->setPalette(pal);
    colorBlock->addWidget(caption);
    auto *grid = new QGridLayout;
    grid->setSpacing(4);
    grid->setVerticalSpacing(8);
    int i = 0;
    for (const TagColor &color : tagColorPalette()) {
        auto *s = new Swatch(color, this);
        swatches.append(s);
        // Fills rows of eight from the left: swatch 7 lands in row 0, column 7, and swatch 8 in
        // row 1, column 0.
        grid->addWidget(s, i / 8, i % 8);
        ++i;
    }
    colorBlock->addLayout(grid);
    column->addLayout(colorBlock);
    // createButton is set by this call, so the connections and updateState() have to come after
    // it.
    column->addLayout(buttonRow(cancelButton, createButton, QStringLiteral("Create"), this));
    connect(createButton, &QPushButton::clicked, this, &TagEditorSheet::create);
    connect(nameField, &QLineEdit::textChanged, this, &TagEditorSheet::updateState);
    // No textChanged has been emitted yet, so the initial state of the button is set by hand.
    updateState();
}

void TagEditorSheet::selectColor(const QString &hex)
{
    // The colour is stored before the repaint, because the swatches read it back while painting.
    // All of them are updated: the old choice has to lose its ring as well as the new one gain it.
    m_colorHex = hex;
    for (QToolButton *s : swatches)
        s->update();
}

void TagEditorSheet::updateState() { createButton->setEnabled(sidebar::trimmedName(nameField->text()).has_value()); }

void TagEditorSheet::create()
{
    // Any early return leaves the dialog open with the typed name intact. That happens when the
    // name is rejected, when there is no store, and when the store has no tags property to add the
    // option to.
    const std::optional<QString> name = sidebar::trimmedName(nameField->text());
    if (!name || !m_store)
        return;
    const std::optional<PropertyDefinition> tags = m_store->tagsProperty();
    if (!tags)
        return;
    // The name is passed on whole, slashes included: "Research/AI" is added as one option with
    // that path as its name.
    m_store->addPropertyOption(tags->id, *name, m_colorHex);
    accept();
}

// --- Parent picker ----------------------------------------------------------------------

CollectionPicker::CollectionPicker(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button = new QToolButton(this);
    button->setObjectName(QStringLiteral("collection_picker"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The menu is created once and owned by the button. rebuildMenu() only clears and refills it,
    // so the pointer that menu() returns stays the same across rebuilds.
    button->setMenu(new QMenu(button));
    row->addWidget(button);
    rebuildMenu();
}

QMenu *CollectionPicker::menu() const { return button->menu(); }

void CollectionPicker::setRoots(const QList<PDFCollection> &roots)
{
    // The selection is kept and selectionChanged is not emitted, although the text on the button
    // can change if the selected collection appears in or disappears from the new roots.
    m_roots = roots;
    rebuildMenu();
}

void CollectionPicker::setSelectedParentId(const std::optional<QUuid> &id)
{
    m_selected = id;
    // The button is brought up to date before the signal, so a listener that calls faceText()
    // reads the new title. The signal is emitted even when the same id is set again.
    rebuildMenu();
    emit selectionChanged();
}

QString CollectionPicker::faceText() const { return button->text(); }

void CollectionPicker::rebuildMenu()
{
    QMenu *menu = button->menu();
    menu->clear();
    const QIcon library = symbols::icon(QStringLiteral("building.columns"), style::primaryText(), 16);
    QAction *top = menu->addAction(library, QStringLiteral("Library"));
    connect(top, &QAction::triggered, this, [this] { setSelectedParentId(std::nullopt); });
    menu->addSeparator();
    // The name is ignored, because the rebuild looks the title up again from the id.
    auto choose = [this](const QUuid &id, const QString &) { setSelectedParentId(id); };
    for (const PDFCollection &root : sidebar::sortedBySortOrder(m_roots)) {
        // Each root starts with an empty path, since it has no ancestors in the menu.
        QSet<QUuid> path;
        addMenuItems(menu, root, this, choose, path);
    }
    std::optional<QString> title;
    // Only the title is missing when the lookup fails; m_selected keeps its id. If later roots
    // contain that collection again, the button shows its name once more.
    if (m_selected)
        title = findTitle(menu, m_selected->toString(QUuid::WithoutBraces).toUpper());
    if (title) {
        button->setText(*title);
        button->setIcon(symbols::icon(QStringLiteral("folder.fill"), style::primaryText(), 16));
    } else {
        // A parent gone from the tree shows, and saves as, the top level.
        button->setText(QStringLiteral("Library"));
        button->setIcon(library);
    }
}

// --- Collection editor ------------------------------------------------------------------

CollectionEditorSheet::CollectionEditorSheet(LibraryStore *store, std::optional<PDFCollection> collection,
                                             std::optional<PDFCollection> parent, QWidget *parent_)
    : QDialog(parent_), m_store(store), m_collection(std::move(collection))
{
    const bool editing = m_collection.has_value();
    setObjectName(editing ? QStringLiteral("sheet_edit_collection") : QStringLiteral("sheet_new_collection"));
    const QString title = editing ? QStringLiteral("Edit Collection") : QStringLiteral("New Collection");
    setWindowTitle(title);
    setFixedWidth(340);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);
    QLabel *head = headline(title, this);
    head->setAlignment(Qt::AlignCenter);
    column->addWidget(head);
    column->addWidget(new QLabel(QStringLiteral("Name:"), this));
    // The suggested name gives a new collection something to be saved under without typing.
    nameField = new QLineEdit(editing ? m_collection->name : QStringLiteral("Untitled"), this);
    column->addWidget(nameField);
    // The picker exists only for a new collection. confirm() relies on this and touches it only
    // when there is no collection being edited.
    if (!editing) {
        column->addWidget(new QLabel(QStringLiteral("Create in:"), this));
        picker = new CollectionPicker(this);
        if (m_store)
            picker->setRoots(m_store->topLevelCollections());
        if (parent)
            picker->setSelectedParentId(parent->id);
        column->addWidget(picker);
    }
    column->addLayout(buttonRow(cancelButton, confirmButton,
                                editing ? QStringLiteral("Save") : QStringLiteral("Create Collection"), this));
    connect(confirmButton, &QPushButton::clicked, this, &CollectionEditorSheet::confirm);
    auto update = [this] { confirmButton->setEnabled(sidebar::trimmedName(nameField->text()).has_value()); };
    connect(nameField, &QLineEdit::textChanged, this, update);
    // Text given to the QLineEdit constructor emits no textChanged that this connection could see,
    // so the check runs once here.
    update();
}

void CollectionEditorSheet::confirm()
{
    const std::optional<QString> name = sidebar::trimmedName(nameField->text());
    if (!name || !m_store)
        return;
    if (m_collection) {
        m_store->renameCollection(*m_collection, *name);
    } else {
        std::optional<PDFCollection> parent;
        // The parent is looked up again in the store, as the tree may have changed while the
        // dialog was open. If its id is no longer found, the collection is created at the top
        // level.
        if (picker->selectedParentId())
            parent = sidebar::findCollection(m_store->topLevelCollections(), *picker->selectedParentId());
        if (parent)
            m_store->createSubcollection(*name, *parent);
        else
            (void)m_store->createCollection(*name);
    }
    accept();
}

// --- Smart collection editor ------------------------------------------------------------

struct SmartCollectionEditorSheet::Row
{
    // The current state of the row, which editedRules() copies. The control pointers below are
    // children of `widget` and go when it is deleted. Rows live on the heap because the signal
    // handlers keep their addresses, which must not move when the list of rows grows or shrinks.
    FilterCondition condition;
    QWidget *widget = nullptr;
    QComboBox *field = nullptr;
    QComboBox *op = nullptr;
    QComboBox *property = nullptr;
    QLineEdit *value = nullptr;
    QToolButton *remove = nullptr;
};

SmartCollectionEditorSheet::SmartCollectionEditorSheet(LibraryStore *store, std::optional<PDFCollection> collection,
                                                       QWidget *parent)
    : QDialog(parent), m_store(store), m_collection(std::move(collection))
{
    const bool editing = m_collection.has_value();
    setObjectName(editing ? QStringLiteral("sheet_edit_smart_collection") : QStringLiteral("sheet_new_smart_collection"));
    const QString title = editing ? QStringLiteral("Edit Smart Collection") : QStringLiteral("New Smart Collection");
    setWindowTitle(title);
    setFixedWidth(520);
    // Only select properties can be chosen in a condition. Their ids are kept as upper-case text
    // without braces, since appendRow compares them as text with a condition's propertyId. This
    // has to be done before the first row is appended.
    if (m_store)
        for (const PropertyDefinition &p : m_store->properties())
            if (p.type == PropertyType::multiSelect || p.type == PropertyType::singleSelect)
                m_selectProperties.append({p.id.toString(QUuid::WithoutBraces).toUpper(), p.name});

    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addWidget(headline(title, this));
    nameField = new QLineEdit(this);
    nameField->setPlaceholderText(QStringLiteral("Collection Name"));
    column->addWidget(nameField);
    auto *matchRow = new QHBoxLayout;
    matchRow->addWidget(new QLabel(QStringLiteral("Match"), this));
    matchPicker = new QComboBox(this);
    matchPicker->addItem(QStringLiteral("All"));
    matchPicker->addItem(QStringLiteral("Any"));
    matchRow->addWidget(matchPicker);
    matchRow->addWidget(new QLabel(QStringLiteral("of the following conditions:"), this));
    matchRow->addStretch(1);
    column->addLayout(matchRow);
    m_rowsColumn = new QVBoxLayout;
    m_rowsColumn->setSpacing(6);
    column->addLayout(m_rowsColumn);
    auto *add = new QPushButton(symbols::icon(QStringLiteral("plus.circle"), style::accent(), 14),
                                QStringLiteral("Add Condition"), this);
    add->setFlat(true);
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &SmartCollectionEditorSheet::addCondition);
    column->addWidget(add, 0, Qt::AlignLeft);
    column->addLayout(buttonRow(cancelButton, confirmButton, editing ? QStringLiteral("Save") : QStringLiteral("Create"),
                                this));
    connect(confirmButton, &QPushButton::clicked, this, &SmartCollectionEditorSheet::confirm);
    auto update = [this] { confirmButton->setEnabled(sidebar::trimmedName(nameField->text()).has_value()); };
    connect(nameField, &QLineEdit::textChanged, this, update);

    // One default condition is the starting point, and it stays when the edited collection has no
    // rules or an empty list of conditions. The editor therefore opens with at least one row.
    QList<FilterCondition> conditions{sidebar::defaultCondition()};
    if (editing) {
        nameField->setText(m_collection->name);
        if (m_collection->filterRules) {
            // Index 0 is All and index 1 is Any, in the order the entries were added;
            // editedRules() reads the index back the same way.
            matchPicker->setCurrentIndex(m_collection->filterRules->match == FilterRuleSet::MatchMode::any ? 1 : 0);
            if (!m_collection->filterRules->conditions.isEmpty())
                conditions = m_collection->filterRules->conditions;
        }
    }
    for (const FilterCondition &c : conditions)
        appendRow(c);
    // A new collection's name field was never set, so no textChanged has run this check yet.
    update();
}

void SmartCollectionEditorSheet::appendRow(const FilterCondition &condition)
{
    auto *row = new Row;
    row->condition = condition;
    row->widget = new QWidget(this);
    auto *line = new QHBoxLayout(row->widget);
    line->setContentsMargins(0, 0, 0, 0);
    row->field = new QComboBox(row->widget);
    row->field->setFixedWidth(120);
    for (FilterField f : pickerFields())
        row->field->addItem(fieldLabel(f), int(f));
    // Set before the handlers are connected, so filling the controls does not run them.
    // layoutRow() is called explicitly once everything is in place.
    row->field->setCurrentIndex(int(pickerFields().indexOf(condition.field)));
    row->op = new QComboBox(row->widget);
    row->op->setFixedWidth(120);
    row->property = new QComboBox(row->widget);
    row->property->setFixedWidth(120);
    for (const auto &[id, name] : m_selectProperties)
        row->property->addItem(name, id);
    // A stored property id that no select property has is kept as it is.
    if (condition.propertyId && row->property->findData(*condition.propertyId) < 0)
        row->property->addItem(QStringLiteral("Unknown Property"), *condition.propertyId);
    if (condition.propertyId)
        row->property->setCurrentIndex(row->property->findData(*condition.propertyId));
    row->value = new QLineEdit(condition.value, row->widget);
    row->value->setPlaceholderText(QStringLiteral("Value"));
    row->value->setMinimumWidth(120);
    auto *remove = new QToolButton(row->widget);
    remove->setObjectName(QStringLiteral("smart_condition_remove"));
    remove->setIcon(symbols::icon(QStringLiteral("minus.circle.fill"), style::systemRed(), 14));
    remove->setAutoRaise(true);
    row->remove = remove;
    line->addWidget(row->field);
    line->addWidget(row->op);
    line->addWidget(row->property);
    line->addWidget(row->value, 1);
    line->addWidget(remove);
    m_rowsColumn->addWidget(row->widget);
    m_rows.append(row);
    connect(row->field, &QComboBox::currentIndexChanged, this, [this, row] {
        // Only the field changes; an operator the new field lacks stays
        // chosen (shown blank) until another is picked.
        row->condition.field = FilterField(row->field->currentData().toInt());
        layoutRow(*row);
    });
    // activated is emitted only for a choice made by the user, so setting the index in code never
    // overwrites the condition. The same holds for the property picker below.
    connect(row->op, &QComboBox::activated, this, [row] {
        row->condition.op = FilterOperator(row->op->currentData().toInt());
    });
    connect(row->property, &QComboBox::activated, this, [row] {
        row->condition.propertyId = row->property->currentData().toString();
    });
    connect(row->value, &QLineEdit::textChanged, this, [row](const QString &t) { row->condition.value = t; });
    // The index is looked up at the click, not captured, because removing a row shifts those after
    // it: with three rows, removing row 0 turns row 2 into row 1.
    connect(remove, &QToolButton::clicked, this, [this, row] { removeCondition(int(m_rows.indexOf(row))); });
    layoutRow(*row);
    showRemoveButtons();
}

// Runs over all rows after each addition or removal, because a change in count also affects the
// others: adding a second row has to bring out the button of the first.
void SmartCollectionEditorSheet::showRemoveButtons()
{
    // A rule set needs one condition: the last row keeps no remove button.
    for (Row *row : std::as_const(m_rows))
        row->remove->setVisible(m_rows.size() >= 2);
}

QToolButton *SmartCollectionEditorSheet::removeButton(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row)->remove : nullptr;
}

void SmartCollectionEditorSheet::layoutRow(Row &row)
{
    // Clearing and refilling changes the current index several times; the blocker keeps the picker
    // from announcing those steps.
    const QSignalBlocker block(row.op);
    row.op->clear();
    for (FilterOperator op : sidebar::operatorsFor(row.condition.field))
        row.op->addItem(operatorLabel(op), int(op));
    // findData gives -1 when the field does not offer the stored operator, which leaves the picker
    // blank while condition.op keeps its value.
    row.op->setCurrentIndex(row.op->findData(int(row.condition.op)));
    const bool isProperty = row.condition.field == FilterField::property;
    // Hiding the picker leaves condition.propertyId alone, so switching to another field and back
    // shows the same property again.
    row.property->setVisible(isProperty);
    // A property row names its property: without one it would match nothing.
    if (isProperty && !row.condition.propertyId && row.property->count() > 0) {
        // Setting the index does not emit activated, so the id has to be copied into the condition
        // by hand on the next line.
        row.property->setCurrentIndex(0);
        row.condition.propertyId = row.property->currentData().toString();
    }
}

void SmartCollectionEditorSheet::addCondition() { appendRow(sidebar::defaultCondition()); }

void SmartCollectionEditorSheet::removeCondition(int index)
{
    // Refuses to remove the last row, whatever the state of its button, and ignores an index of -1
    // from a failed lookup.
    if (index < 0 || index >= m_rows.size() || m_rows.size() < 2)
        return;
    // The row leaves the list first, so the later count of rows covers only those that remain.
    Row *row = m_rows.takeAt(index);
    delete row->widget;
    delete row;
    showRemoveButtons();
}

// Collects the conditions from top to bottom exactly as the rows hold them; confirm() passes the
// result through sidebar::savedRules before storing it.
FilterRuleSet SmartCollectionEditorSheet::editedRules() const
{
    FilterRuleSet rules;
    rules.match = matchPicker->currentIndex() == 1 ? FilterRuleSet::MatchMode::any : FilterRuleSet::MatchMode::all;
    for (const Row *row : m_rows)
        rules.conditions.append(row->condition);
    return rules;
}

// Here and in the three accessors below, `row` has to be the index of an existing row. Only
// removeButton() accepts one out of range, and answers null.
QComboBox *SmartCollectionEditorSheet::fieldPicker(int row) const { return m_rows.value(row)->field; }
QComboBox *SmartCollectionEditorSheet::operatorPicker(int row) const { return m_rows.value(row)->op; }
QComboBox *SmartCollectionEditorSheet::propertyPicker(int row) const { return m_rows.value(row)->property; }
QLineEdit *SmartCollectionEditorSheet::valueField(int row) const { return m_rows.value(row)->value; }

void SmartCollectionEditorSheet::confirm()
{
    const std::optional<QString> name = sidebar::trimmedName(nameField->text());
    if (!name || !m_store)
        return;
    const FilterRuleSet rules = sidebar::savedRules(editedRules());
    if (m_collection) {
        // Name and rules are stored by two separate calls, both given the copy of the collection
        // that the dialog was opened with.
        m_store->renameCollection(*m_collection, *name);
        m_store->updateSmartCollectionRules(*m_collection, rules);
    } else {
        (void)m_store->createSmartCollection(*name, QStringLiteral("magnifyingglass"), rules);
    }
    accept();
}

} // namespace vesk
