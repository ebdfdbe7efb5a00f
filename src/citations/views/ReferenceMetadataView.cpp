/*
 * Shows and edits one library item's reference record, with a waiting page while the item has
 * none. Typed text goes into the state of m_editor, and Return or a focus change then has the
 * editor save it. The rows are built from that state by rebuildRows, which runs again whenever the
 * set of rows changes, so widget pointers from before a rebuild are dead. The preview and Copy
 * Citation read m_item instead, so they follow setItem and not unsaved typing. Extraction, DOI
 * lookup and preview formatting answer later; counters taken at their start tell stale answers
 * from current ones.
 */
#include "citations/views/ReferenceMetadataView.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "citations/EditorSpecs.h"
#include "citations/autofill/ReferenceAutoFill.h"
#include "citations/ReferenceService.h"
#include "citations/views/ReferenceFieldControls.h"
#include "library/store/LibraryStore.h"
#include "platform/core/FutureWatch.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

using namespace referenceviews;

namespace reference_metadata_view {

// QUuid's own text is lower case in braces; this is the bare, upper-case form that is handed to
// ReferenceEditor as the item's id.
QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The family list replaces the system font's families but keeps its size. The families are tried
// in order, and the style hint guides Qt's choice when none of them is installed.
QFont monoFont(qreal size)
{
    QFont f = style::systemFont(size);
    f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"), QStringLiteral("monospace")});
    f.setStyleHint(QFont::Monospace);
    return f;
}

// Looks up with find, so reading a missing key adds nothing to the map. A missing key and an empty
// value look the same to callers, which is what the "has a DOI" tests rely on.
QString entry(const std::map<QString, QString> &map, const QString &key)
{
    const auto it = map.find(key);
    return it == map.end() ? QString() : it->second;
}

// The colour goes in through a copy of the label's own palette, so the other palette roles stay as
// they were.
QLabel *textLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

} // namespace reference_metadata_view

using namespace reference_metadata_view;

// Builds both pages once; later only the contents of m_rows are replaced. The widgets must exist
// before updatePage runs at the end, because an item that already has a record fills m_rows and
// the preview at once.
ReferenceMetadataView::ReferenceMetadataView(const LibraryItem &item, LibraryStore *store, ReferenceService *service,
                                             QWidget *parent)
    : QWidget(parent), m_item(item), m_store(store), m_service(service)
{
    setObjectName(QStringLiteral("vesk_reference_metadata"));
    m_pages = new QStackedLayout(this);

    m_placeholder = new QWidget(this);
    auto *waiting = new QVBoxLayout(m_placeholder);
    waiting->setAlignment(Qt::AlignCenter);
    waiting->setSpacing(8);
    auto *spinner = new MiniSpinner(16, m_placeholder);
    waiting->addWidget(spinner, 0, Qt::AlignHCenter);
    waiting->addWidget(textLabel(QStringLiteral("Extracting metadata\u2026"), style::systemFont(13), style::secondaryText(),
                                 m_placeholder),
                       0, Qt::AlignHCenter);
    m_pages->addWidget(m_placeholder);

    m_editorPage = new QWidget(this);
    auto *column = new QVBoxLayout(m_editorPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_rows = new QWidget(m_editorPage);
    column->addWidget(m_rows);
    column->addSpacing(8);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addStretch(1);
    m_copyButton = new QToolButton(m_editorPage);
    m_copyButton->setObjectName(QStringLiteral("vesk_copy_citation"));
    m_copyButton->setAutoRaise(true);
    m_copyButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copyButton->setIcon(symbols::icon(QStringLiteral("doc.on.doc"), style::primaryText(), 12));
    m_copyButton->setText(QStringLiteral("Copy Citation"));
    m_copyButton->setFont(style::systemFont(13));
    m_copyButton->setPopupMode(QToolButton::InstantPopup);
    m_copyMenu = new QMenu(m_copyButton);
    const QList<CitationStyle> &styles = allCitationStyles();
    // The section headings are placed by position: styles 0 to 2 fall under "Formatted", and 3
    // onwards under "Export". A style inserted among the first three would push the third of them
    // under "Export", so the order of allCitationStyles() matters here.
    for (qsizetype i = 0; i < styles.size(); ++i) {
        if (i == 0)
            m_copyMenu->addSection(QStringLiteral("Formatted"));
        if (i == 3)
            m_copyMenu->addSection(QStringLiteral("Export"));
        const CitationStyle s = styles[i];
        QAction *a = m_copyMenu->addAction(displayName(s));
        connect(a, &QAction::triggered, this, [this, s] { copyCitation(s); });
    }
    m_copyButton->setMenu(m_copyMenu);
    m_previewPicker = new QComboBox(m_editorPage);
    m_previewPicker->setObjectName(QStringLiteral("vesk_reference_preview_style"));
    for (ReferenceStyle s : allReferenceStyles())
        m_previewPicker->addItem(displayName(s));
    // activated fires only on the user's choice, so the setCurrentIndex call inside
    // setPreviewStyle does not come back here. The index is a position in allReferenceStyles(),
    // the same list that filled the picker.
    connect(m_previewPicker, &QComboBox::activated, this,
            [this](int index) { setPreviewStyle(allReferenceStyles().value(index)); });
    // Position 0 is before the stretch, so the picker sits at the left edge and the copy button at
    // the right.
    bar->insertWidget(0, m_previewPicker);
    bar->addWidget(m_copyButton);
    column->addLayout(bar);
    column->addSpacing(6);
    m_preview = new QLabel(m_editorPage);
    m_preview->setObjectName(QStringLiteral("vesk_reference_preview"));
    m_preview->setTextFormat(Qt::RichText);
    m_preview->setWordWrap(true);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_preview->setFont(style::systemFont(13));
    m_preview->setContentsMargins(8, 6, 8, 6);
    m_preview->setAutoFillBackground(true);
    QPalette previewPalette = m_preview->palette();
    previewPalette.setColor(QPalette::Window, style::chipFill());
    previewPalette.setColor(QPalette::WindowText, style::primaryText());
    m_preview->setPalette(previewPalette);
    column->addWidget(m_preview);
    column->addStretch(1);
    m_pages->addWidget(m_editorPage);

    // The signal comes from the application, for focus moves in all its windows; focusMoved drops
    // those that touch no registered control. The connection is kept so that the destructor can
    // cut it.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, &ReferenceMetadataView::focusMoved);
    // The editor must exist before updatePage, which may load the record into it.
    resetEditor();
    updatePage();
}

ReferenceMetadataView::~ReferenceMetadataView()
{
    // The rows going away are no "leaving".
    m_rebuilding = true;
    // Child widgets are deleted by the QWidget base destructor, after this class's members are
    // gone. A focus change at that point would otherwise still reach focusMoved, which reads those
    // members.
    disconnect(m_focusWatch);
}

// Starts afresh for the current m_item. Unsaved text in the old editor's state is dropped with it,
// and the cleared m_loaded makes the next updatePage load the record if there is one.
void ReferenceMetadataView::resetEditor()
{
    // Answers still on their way for the previous item carry the old number and no longer touch
    // this view's state. That is also why m_isExtracting can be cleared below: the new item may
    // start its own extraction while the old one is still running.
    ++m_generation;
    QPointer<LibraryStore> store = m_store;
    // One item changed: the store reads that row again, not the library.
    m_editor = std::make_unique<ReferenceEditor>(*m_service, idText(m_item.id), [store, id = m_item.id] {
        if (store)
            store->invalidateItem(id);
    });
    m_loaded = false;
    m_isExtracting = false;
    m_focused.reset();
}

// A fresh copy of the same item keeps the editor, the rows and any text being typed; only the page
// choice and the preview follow the new copy. Another id replaces the editor first, so that
// updatePage loads the new record and not the old state.
void ReferenceMetadataView::setItem(LibraryItem item)
{
    const bool sameItem = item.id == m_item.id;
    m_item = std::move(item);
    if (!sameItem)
        resetEditor();
    updatePage();
}

bool ReferenceMetadataView::isShowingPlaceholder() const
{
    return m_pages->currentWidget() == m_placeholder;
}

// Picks the page from whether m_item has a record. The record is loaded into the editor only once
// per editor, as a second load would overwrite what the user has typed since.
void ReferenceMetadataView::updatePage()
{
    if (!m_item.referenceMetadata) {
        m_pages->setCurrentWidget(m_placeholder);
        // A hidden view, as during construction, does not start the work; showEvent does so when
        // the view first appears.
        if (isVisible())
            startExtraction();
        return;
    }
    if (!m_loaded)
        loadFromItem();
    m_pages->setCurrentWidget(m_editorPage);
    updatePreview();
}

void ReferenceMetadataView::setPreviewStyle(ReferenceStyle style)
{
    m_previewStyleValue = style;
    m_previewPicker->setCurrentIndex(int(allReferenceStyles().indexOf(style)));
    // The record itself has not changed, so without this reset updatePreview would take its early
    // return and keep the text in the old style.
    m_previewed.reset();
    updatePreview();
}

// Formats the record in the background and shows the result. A call with the same record as last
// time starts nothing and emits no previewUpdated.
void ReferenceMetadataView::updatePreview()
{
    if (!m_item.referenceMetadata)
        return;
    const CSLItem &record = m_item.referenceMetadata->cslItem;
    if (m_previewed && *m_previewed == record)
        return; // hosts hand fresh copies of an unchanged record
    m_previewed = record;
    // Answers may arrive out of order. If the style changes while run 1 is pending, run 2 starts,
    // and the answer to run 1 is dropped because 1 is no longer m_previewRun.
    const quint64 run = ++m_previewRun;
    whenFinished(formatReferences({record}, m_previewStyleValue), this, [this, run](const FormattedReferences &answer) {
        if (run != m_previewRun)
            return;
        if (answer.ok() && !answer.entries.isEmpty())
            m_preview->setText(answer.entries.front().html);
        else
            m_preview->setText(answer.error.value_or(QString()).toHtmlEscaped());
        emit previewUpdated();
    });
}

void ReferenceMetadataView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_item.referenceMetadata)
        startExtraction();
}

void ReferenceMetadataView::loadFromItem()
{
    if (!m_item.referenceMetadata)
        return;
    m_editor->loadFromItem(m_item.referenceMetadata->cslItem, m_item.citeKey, m_item.extra);
    m_loaded = true;
    rebuildRows();
}

// Asks the auto-fill for a record, at most one request at a time for the current item. The answer
// does not load anything itself: the editor page appears when setItem brings an item that has a
// record. Once the request has ended without one, the next show or setItem may try again.
void ReferenceMetadataView::startExtraction()
{
    if (m_isExtracting || !m_store || !m_service)
        return;
    m_isExtracting = true;
    const quint64 generation = m_generation;
    ReferenceAutoFill::of(*m_store).fill(m_item, *m_service, AutoFillCaller::referenceTab, this,
                                         [this, generation](AutoFillOutcome) {
                                             // Only the request of the current item may clear the
                                             // flag; a late answer for an earlier item would
                                             // otherwise allow a second request beside the running
                                             // one. extractionFinished is emitted in both cases.
                                             if (generation == m_generation)
                                                 m_isExtracting = false;
                                             emit extractionFinished();
                                         });
}

// Saves the whole record, whichever field asked for it, then brings the messages under the date
// fields into line with the editor's dateErrors.
void ReferenceMetadataView::save()
{
    m_editor->save();
    syncDateErrors();
}

QLabel *ReferenceMetadataView::dateErrorLabel(const QString &key) const
{
    const auto it = m_dateErrors.find(key);
    return it == m_dateErrors.end() ? nullptr : it->second;
}

// Goes through the labels, not the errors, so a message whose error has gone is cleared and
// hidden. An error for a date that has no row under the current type is not shown.
void ReferenceMetadataView::syncDateErrors()
{
    for (const auto &[key, label] : m_dateErrors) {
        const auto error = m_editor->state.dateErrors.find(key);
        const bool shown = error != m_editor->state.dateErrors.end();
        label->setText(shown ? error->second : QString());
        label->setVisible(shown);
    }
}

// Looks up the DOI as it stands in the edit state, saved or not. It does nothing when the DOI is
// empty, a lookup is running or the store is gone.
void ReferenceMetadataView::refreshFromCrossRef()
{
    const QString doi = entry(m_editor->state.fieldValues, toRawValue(CSLFieldKey::DOI));
    if (doi.isEmpty() || m_editor->state.isLookingUp || !m_store)
        return;
    ReferenceAutoFill &fill = ReferenceAutoFill::of(*m_store);
    const CrossRefClient client(fill.network(), fill.crossRefSettings());
    const quint64 generation = m_generation;
    auto task = m_editor->lookupDOI(client, doi);
    // Comes after the lookup call so that it can read the isLookingUp value which that call leaves
    // behind and swap the button for the spinner.
    updateRefreshButton();
    QCoro::connect(std::move(task), this, [this, generation](bool stored) {
        // If another item has been set meanwhile, the rows and the button belong to a different
        // editor, so the answer is dropped and lookupFinished is not emitted.
        if (generation != m_generation)
            return;
        if (stored)
            rebuildRows(); // the edit state now holds the fetched record
        else
            updateRefreshButton();
        emit lookupFinished(stored);
    });
}

// Styles that referenceStyle maps to a formatted style are rendered asynchronously and reach the
// clipboard later, as HTML and plain text together, so that the pasting program can take either.
// The rest are plain text made at once. When a style yields nothing, the clipboard is left as it
// was.
void ReferenceMetadataView::copyCitation(CitationStyle style)
{
    if (!m_item.referenceMetadata)
        return;
    if (const std::optional<ReferenceStyle> formatted = referenceStyle(style)) {
        whenFinished(formatReferences({m_item.referenceMetadata->cslItem}, *formatted), this,
                     [this](const FormattedReferences &answer) {
                if (!answer.ok() || answer.entries.isEmpty()) {
                    qWarning("Copy Citation failed: %s", qUtf8Printable(answer.error.value_or(QString())));
                    emit citationCopied(false);
                    return;
                }
                auto *mime = new QMimeData;
                mime->setHtml(answer.html());
                mime->setText(answer.text());
                // The clipboard takes ownership of the mime data, so it is not deleted here.
                QGuiApplication::clipboard()->setMimeData(mime);
                emit citationCopied(true);
            });
        return;
    }
    const std::optional<QString> text = formatCitation(m_item.referenceMetadata->cslItem, style, m_item.citeKey);
    if (!text)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(*text);
}

// Replaces the role's whole list with one blank name, so it is meant only for a role without
// names; appendCreator serves the others. The next build then finds a count of 1 and shows
// editable fields in place of the grey "(last), (first)" row.
void ReferenceMetadataView::addFirstCreator(const QString &role)
{
    CSLName blank;
    blank.family = QString();
    blank.given = QString();
    m_editor->state.creatorValues[role] = QList<CSLName>{blank};
    rebuildRows();
}

void ReferenceMetadataView::appendCreator(const QString &role)
{
    m_editor->addCreator(role);
    rebuildRows();
}

void ReferenceMetadataView::removeCreator(const QString &role, int index)
{
    m_editor->removeCreator(role, index);
    rebuildRows();
}

QStringList ReferenceMetadataView::rowLabels() const
{
    return m_rowLabels;
}

// Searches m_fieldOf backwards, from field to widget, and returns null when the field has no row.
// The pointer is good only until the next rebuildRows.
QWidget *ReferenceMetadataView::control(const Field &field) const
{
    for (auto it = m_fieldOf.cbegin(); it != m_fieldOf.cend(); ++it)
        if (it.value() == field)
            return it.key();
    return nullptr;
}

QList<QToolButton *> ReferenceMetadataView::addButtons(const QString &role) const
{
    return m_addButtons.value(role);
}

QList<QToolButton *> ReferenceMetadataView::removeButtons(const QString &role) const
{
    return m_removeButtons.value(role);
}

bool ReferenceMetadataView::showsEmptyCreatorRow(const QString &role) const
{
    return m_emptyCreatorRows.contains(role);
}

void ReferenceMetadataView::registerControl(QWidget *widget, const Field &field)
{
    m_fieldOf.insert(widget, field);
}

QWidget *ReferenceMetadataView::underlined(QWidget *control)
{
    return new Underline(control, m_rows);
}

void ReferenceMetadataView::addRow(const QString &label, QWidget *content)
{
    // Read before either cell is added, so that the label and its content share one row; adding
    // the label already raises the count.
    const int row = m_grid->rowCount();
    auto *title = textLabel(label, style::systemFont(14), style::secondaryText(), m_rows);
    title->setFixedWidth(kLabelWidth);
    title->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_grid->addWidget(title, row, 0, Qt::AlignTop);
    m_grid->addWidget(content, row, 1);
    // Later names of a creator role are added with an empty label: a role with three names
    // contributes its label and two empty strings.
    m_rowLabels << label;
}

// Throws away all rows and builds them from the edit state, so anything not written to that state
// is lost. It must not run directly from a signal of a control inside m_rows, since that control
// is deleted here; the type picker and the plus and minus buttons therefore queue the call.
void ReferenceMetadataView::rebuildRows()
{
    // Handing over the focus and deleting widgets both raise focusChanged. While this is set,
    // focusMoved ignores it, so a rebuild does not count as leaving a field and does not save.
    m_rebuilding = true;
    // A row that had the focus gives it back to the view, not to whatever
    // widget Qt would pick next.
    if (QWidget *focus = QApplication::focusWidget(); focus && m_rows->isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
    // Deleting a layout leaves its widgets alive, hence the separate deletion of the children
    // below. The old layout has to go first, because a widget that still has one does not accept
    // another.
    delete m_rows->layout();
    qDeleteAll(m_rows->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    m_fieldOf.clear();
    m_rowLabels.clear();
    m_addButtons.clear();
    m_removeButtons.clear();
    m_emptyCreatorRows.clear();
    m_dateErrors.clear();
    // Only a type with a DOI field creates these two again. For the others the null tells
    // updateRefreshButton that there is nothing to update.
    m_refresh = nullptr;
    m_refreshSpinner = nullptr;
    m_focused.reset();

    m_grid = new QGridLayout(m_rows);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(6);
    m_grid->setColumnStretch(1, 1);

    ReferenceEditorState &st = m_editor->state;
    const EditorSpecs specs = editorSpecs(st.cslType);
    const QFont font = style::systemFont(14);

    // Item type: the picker saves only on the user's choice (activated).
    m_typePicker = new QComboBox(m_rows);
    m_typePicker->setObjectName(QStringLiteral("vesk_item_type"));
    m_typePicker->setFont(font);
    const QList<CSLItemType> &types = allCSLItemTypes();
    for (CSLItemType t : types)
        m_typePicker->addItem(displayName(t));
    m_typePicker->setCurrentIndex(int(types.indexOf(st.cslType)));
    connect(m_typePicker, &QComboBox::activated, this, [this](int index) {
        const QList<CSLItemType> &all = allCSLItemTypes();
        if (index < 0 || index >= all.size())
            return;
        m_editor->state.cslType = all[index];
        // The new type goes into the state before the save, and both come before the rebuild,
        // which reads the type to choose the fields, dates and creator roles.
        save();
        // The picker's own signal is still running: rebuild after it.
        QMetaObject::invokeMethod(this, &ReferenceMetadataView::rebuildRows, Qt::QueuedConnection);
    });
    addRow(QStringLiteral("Item Type"), m_typePicker);

    // Cite key, with its error line.
    auto *citeKeyBox = new QWidget(m_rows);
    auto *citeKeyColumn = new QVBoxLayout(citeKeyBox);
    citeKeyColumn->setContentsMargins(0, 0, 0, 0);
    citeKeyColumn->setSpacing(2);
    auto *citeKey = new PlainField(st.citeKeyText, monoFont(14), QString(), citeKeyBox);
    registerControl(citeKey, Field::of(Field::Kind::citeKey));
    connect(citeKey, &QLineEdit::textEdited, this, [this](const QString &t) { m_editor->state.citeKeyText = t; });
    // Return commits the cite key by itself, not through save(), and shows at once whether the
    // editor has set an error.
    connect(citeKey, &QLineEdit::returnPressed, this, [this] {
        m_editor->commitCiteKey();
        updateCiteKeyError();
    });
    citeKeyColumn->addWidget(new Underline(citeKey, citeKeyBox));
    m_citeKeyError = textLabel(QString(), style::systemFont(11), style::systemRed(), citeKeyBox);
    m_citeKeyError->setWordWrap(true);
    citeKeyColumn->addWidget(m_citeKeyError);
    updateCiteKeyError();
    addRow(QStringLiteral("Cite Key"), citeKeyBox);

    // The type's fields.
    for (const CSLFieldSpec &spec : specs.fields) {
        // Copied because the handlers below keep it after the local specs are gone.
        const QString key = spec.key;
        const Field id = Field::of(Field::Kind::field, key);
        const QString text = entry(st.fieldValues, key);
        // DOI and URL stay one-line fields even when their spec says multi-line: the accent colour
        // exists only on PlainField, and the DOI row also needs room for its button.
        if (spec.isMultiline && key != QLatin1String("DOI") && key != QLatin1String("URL")) {
            auto *edit = new GrowingTextEdit(text, font, 1, 6, m_rows);
            registerControl(edit, id);
            connect(edit, &GrowingTextEdit::textEdited, this,
                    [this, key](const QString &t) { m_editor->state.fieldValues[key] = t; });
            connect(edit, &GrowingTextEdit::returnPressed, this, &ReferenceMetadataView::save);
            addRow(spec.label, underlined(edit));
            continue;
        }
        auto *field = new PlainField(text, font, QString(), m_rows);
        registerControl(field, id);
        connect(field, &QLineEdit::returnPressed, this, &ReferenceMetadataView::save);
        if (key == QLatin1String("URL"))
            field->setAccentWhenFilled(true);
        if (key != QLatin1String("DOI")) {
            connect(field, &QLineEdit::textEdited, this,
                    [this, key](const QString &t) { m_editor->state.fieldValues[key] = t; });
            addRow(spec.label, underlined(field));
            continue;
        }
        field->setAccentWhenFilled(true);
        auto *doiRow = new QWidget(m_rows);
        auto *line = new QHBoxLayout(doiRow);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(new Underline(field, doiRow), 1);
        m_refresh = new QToolButton(doiRow);
        m_refresh->setObjectName(QStringLiteral("vesk_doi_refresh"));
        m_refresh->setAutoRaise(true);
        // A click must not take the focus from a field being edited, as that would count as
        // leaving it and could save just before the lookup starts.
        m_refresh->setFocusPolicy(Qt::NoFocus);
        m_refresh->setIcon(symbols::icon(QStringLiteral("arrow.clockwise"), style::accent(), 10));
        m_refresh->setIconSize(QSize(10, 10));
        m_refresh->setToolTip(QStringLiteral("Refresh metadata from CrossRef"));
        connect(m_refresh, &QToolButton::clicked, this, &ReferenceMetadataView::refreshFromCrossRef);
        line->addWidget(m_refresh);
        m_refreshSpinner = new MiniSpinner(12, doiRow);
        line->addWidget(m_refreshSpinner);
        // Typing the first character of a DOI brings up the refresh button and deleting the last
        // one hides it, so this handler updates the button as well as the state.
        connect(field, &QLineEdit::textEdited, this, [this, key](const QString &t) {
            m_editor->state.fieldValues[key] = t;
            updateRefreshButton();
        });
        addRow(spec.label, doiRow);
    }
    updateRefreshButton();

    // Dates: issued, accessed (web pages and posts only), the type's others.
    // Each has its message under it while its text is not a date.
    auto dateField = [&](const QString &errorKey, const QString &text, const Field &id, auto write) {
        auto *f = new PlainField(text, font, QString(), m_rows);
        registerControl(f, id);
        connect(f, &QLineEdit::textEdited, this, write);
        connect(f, &QLineEdit::returnPressed, this, &ReferenceMetadataView::save);
        auto *box = new QWidget(m_rows);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(underlined(f));
        auto *error = textLabel(QString(), style::systemFont(11), style::systemRed(), box);
        error->setWordWrap(true);
        error->hide();
        column->addWidget(error);
        m_dateErrors[errorKey] = error;
        return box;
    };
    addRow(QStringLiteral("Date"), dateField(QStringLiteral("issued"), st.dateString, Field::of(Field::Kind::date),
                                             [this](const QString &t) { m_editor->state.dateString = t; }));
    if (st.cslType == CSLItemType::webpage || st.cslType == CSLItemType::postWeblog || st.cslType == CSLItemType::post)
        addRow(QStringLiteral("Accessed"),
               dateField(QStringLiteral("accessed"), st.accessedString, Field::of(Field::Kind::accessed),
                         [this](const QString &t) { m_editor->state.accessedString = t; }));
    for (const CSLDateSpec &spec : specs.dates) {
        const QString key = spec.key;
        addRow(spec.label, dateField(key, entry(st.contextualDateStrings, key), Field::of(Field::Kind::contextualDate, key),
                                     [this, key](const QString &t) { m_editor->state.contextualDateStrings[key] = t; }));
    }
    // The new labels start hidden; errors that outlived the rebuild in the editor's state are
    // shown again here, once all the date rows exist.
    syncDateErrors();

    // Creators, one section per role.
    for (const CSLCreatorSpec &spec : specs.creators) {
        const QString role = spec.role;
        const auto it = st.creatorValues.find(role);
        const qsizetype count = it == st.creatorValues.end() ? 0 : it->second.size();
        // A role that is missing and one with an empty list are treated alike. The row holds only
        // labels, so nothing is written to the state until plus is clicked.
        if (count == 0) {
            auto *row = new QWidget(m_rows);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(4);
            const QColor quaternary = style::primary(0.25);
            line->addWidget(textLabel(QStringLiteral("(last)"), font, quaternary, row), 1);
            line->addWidget(textLabel(QStringLiteral(","), font, quaternary, row));
            line->addWidget(textLabel(QStringLiteral("(first)"), font, quaternary, row), 1);
            auto *add = new CircleIconButton(QStringLiteral("plus"), row);
            connect(add, &QToolButton::clicked, this, [this, role] {
                QMetaObject::invokeMethod(this, [this, role] { addFirstCreator(role); }, Qt::QueuedConnection);
            });
            line->addWidget(add);
            m_addButtons[role] << add;
            m_emptyCreatorRows.insert(role);
            addRow(spec.label, row);
            continue;
        }
        // The handlers keep the index i, which is right only as long as the list is unchanged.
        // Removing name 0 of three turns name 1 into name 0, so adding and removing have to
        // rebuild the rows.
        for (int i = 0; i < count; ++i) {
            auto *row = new QWidget(m_rows);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(4);
            auto *family = new PlainField(m_editor->familyNameAt(role, i), font, QStringLiteral("(last)"), row);
            registerControl(family, Field::of(Field::Kind::creatorFamily, role, i));
            connect(family, &QLineEdit::textEdited, this,
                    [this, role, i](const QString &t) { m_editor->setFamilyNameAt(role, i, t); });
            connect(family, &QLineEdit::returnPressed, this, &ReferenceMetadataView::save);
            line->addWidget(new Underline(family, row), 1);
            line->addWidget(textLabel(QStringLiteral(","), font, style::tertiaryText(), row));
            auto *given = new PlainField(m_editor->givenNameAt(role, i), font, QStringLiteral("(first)"), row);
            registerControl(given, Field::of(Field::Kind::creatorGiven, role, i));
            connect(given, &QLineEdit::textEdited, this,
                    [this, role, i](const QString &t) { m_editor->setGivenNameAt(role, i, t); });
            connect(given, &QLineEdit::returnPressed, this, &ReferenceMetadataView::save);
            line->addWidget(new Underline(given, row), 1);
            auto *remove = new CircleIconButton(QStringLiteral("minus"), row);
            connect(remove, &QToolButton::clicked, this, [this, role, i] {
                // Removing rebuilds the rows this button sits in.
                QMetaObject::invokeMethod(this, [this, role, i] { removeCreator(role, i); }, Qt::QueuedConnection);
            });
            line->addWidget(remove);
            m_removeButtons[role] << remove;
            // Only the last name carries the plus. The others get an empty widget as large as the
            // button, so the fields line up: with three names, rows 0 and 1 have the gap and row 2
            // the button.
            if (i == count - 1) {
                auto *add = new CircleIconButton(QStringLiteral("plus"), row);
                connect(add, &QToolButton::clicked, this, [this, role] {
                    QMetaObject::invokeMethod(this, [this, role] { appendCreator(role); }, Qt::QueuedConnection);
                });
                line->addWidget(add);
                m_addButtons[role] << add;
            } else {
                auto *room = new QWidget(row);
                room->setFixedSize(18, 18);
                line->addWidget(room);
            }
            addRow(i == 0 ? QString(spec.label) : QString(), row);
        }
    }

    // Extra: Return saves the record; leaving writes the text.
    auto *extra = new GrowingTextEdit(st.extraText, monoFont(13), 2, 8, m_rows);
    registerControl(extra, Field::of(Field::Kind::extra));
    connect(extra, &GrowingTextEdit::textEdited, this, [this](const QString &t) { m_editor->state.extraText = t; });
    connect(extra, &GrowingTextEdit::returnPressed, this, &ReferenceMetadataView::save);
    addRow(QStringLiteral("Extra"), underlined(extra));

    m_rebuilding = false;
}

// With no DOI both widgets are hidden; with one, the button shows while idle and the spinner
// during a lookup. They are created together, so the null test on the button covers both.
void ReferenceMetadataView::updateRefreshButton()
{
    if (!m_refresh)
        return;
    const bool hasDOI = !entry(m_editor->state.fieldValues, toRawValue(CSLFieldKey::DOI)).isEmpty();
    const bool busy = m_editor->state.isLookingUp;
    m_refresh->setVisible(hasDOI && !busy);
    m_refresh->setEnabled(!busy);
    m_refreshSpinner->setVisible(hasDOI && busy);
}

void ReferenceMetadataView::updateCiteKeyError()
{
    if (!m_citeKeyError)
        return;
    const auto &error = m_editor->state.citeKeyError;
    m_citeKeyError->setText(error.value_or(QString()));
    m_citeKeyError->setVisible(error.has_value());
}

// Turns a focus move between widgets into one between fields. Either side may be null or some
// other widget and then counts as no field: going from a title to a button gives a `from` without
// a `to`. savesOnFocusChange decides whether that move saves the field left behind.
void ReferenceMetadataView::focusMoved(QWidget *old, QWidget *now)
{
    if (m_rebuilding)
        return;
    const auto find = [this](QWidget *w) -> std::optional<Field> {
        const auto it = m_fieldOf.constFind(w);
        if (it == m_fieldOf.constEnd())
            return std::nullopt;
        return it.value();
    };
    const std::optional<Field> from = find(old);
    const std::optional<Field> to = find(now);
    if (!from && !to)
        return;
    m_focused = to;
    if (from && savesOnFocusChange(*from, from, to))
        leave(*from);
}

// Writes out what was typed in the field just left. The cite key and the extra text have their own
// ways into the editor, while the other fields and the dates save the whole record and refresh the
// date messages.
void ReferenceMetadataView::leave(const Field &field)
{
    switch (field.kind) {
    case Field::Kind::citeKey:
        m_editor->commitCiteKey();
        updateCiteKeyError();
        break;
    case Field::Kind::extra:
        m_editor->saveExtraField();
        break;
    case Field::Kind::field:
    case Field::Kind::date:
    case Field::Kind::accessed:
    case Field::Kind::contextualDate:
        save();
        break;
    case Field::Kind::creatorFamily:
    case Field::Kind::creatorGiven:
        break; // the names reach the catalogue with the next save
    }
}

} // namespace vesk
