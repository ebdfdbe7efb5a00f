/*
 * Shows the library as a tree of items and attachments and carries out what the user does to them.
 * Store changes are gathered by a zero-length timer into one rebuild(), which hands the model a
 * new list and then restores expansion and selection by row id. The selection lives in the tree,
 * in m_tableSelection as row ids and in the application state as item ids; a guard flag and
 * comparisons before writing keep the three from answering each other endlessly. Menu choices go
 * through runAction(), deletions wait for presentPending() to ask, and imports and transcription
 * are coroutines that check the table still exists after each wait.
 */
#include "browser/views/LibraryTableView.h"

#include "browser/views/PropertyOptionAssignmentMenuItems.h"

#include "ui/LibraryWindowLink.h"
#include "ui/VeskStyle.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/SharePicker.h"
#include "ui/controls/Symbols.h"
#include "browser/BrowserImports.h"
#include "browser/BrowserTexts.h"
#include "browser/CitationExport.h"
#include "browser/views/BrowserStyle.h"
#include "browser/views/LibraryTableModel.h"
#include "chat/ChatViewModel.h"
#include "chat/CitationLinks.h"
#include "viewer/DocumentViewModel.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "platform/core/FutureWatch.h"

#include <QCoro/QCoroTimer>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vesk {

namespace {

// The Title cell: duplicate mark, symbol, status mark and the title.
class TitleDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The style draws the background and selection from an option emptied of text and icon, and
    // the content is then painted by hand from left to right, with x moving on past each part. For
    // an item starting at 0 with a duplicate dot and a status mark, x goes 4, 17 after the dot, 39
    // after the symbol and 56 after the mark, where the title begins. An attachment has neither
    // mark, so its title begins at 24.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        opt.icon = QIcon();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const bool isItem = index.data(LibraryTableModel::KindRole).toInt() == int(LibraryRow::Kind::item);
        const QRect r = option.rect;
        qreal x = r.left() + 4;
        const qreal cy = r.center().y() + 0.5;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (isItem) {
            // The role gives -1 for an item in no duplicate group, and group 0 is a real group,
            // hence the test for zero or more.
            if (const int group = index.data(LibraryTableModel::DuplicateGroupRole).toInt(); group >= 0) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(browserstyle::duplicateColor(group));
                painter->drawEllipse(QRectF(x, cy - 3, 6, 6));
                x += 6 + 7;
            }
        }
        const qreal iconSize = isItem ? 15 : 13;
        const QString symbol = index.data(LibraryTableModel::SymbolRole).toString();
        symbols::paint(*painter, QRectF(x, cy - iconSize / 2, iconSize, iconSize), symbol,
                       style::primary(isItem ? 0.4 : 0.3), iconSize);
        x += iconSize + 7;
        if (isItem) {
            switch (index.data(LibraryTableModel::StatusMarkRole).toInt()) {
            case 1: { // running: a small arc
                QPen pen(style::primary(0.5), 1.5);
                painter->setPen(pen);
                painter->setBrush(Qt::NoBrush);
                // Starts at twelve o'clock and covers three quarters of the circle. It stands
                // still: the cell has no timer of its own.
                painter->drawArc(QRectF(x, cy - 5, 10, 10), 90 * 16, 270 * 16);
                x += 10 + 7;
                break;
            }
            case 2:
                symbols::paint(*painter, QRectF(x, cy - 5, 10, 10), QStringLiteral("exclamationmark.triangle.fill"),
                               browserstyle::orange(), 10);
                x += 10 + 7;
                break;
            case 3:
                symbols::paint(*painter, QRectF(x, cy - 5, 10, 10), QStringLiteral("checkmark.circle.fill"),
                               browserstyle::green(), 10);
                x += 10 + 7;
                break;
            default:
                break;
            }
        }
        const QFont font = style::systemFont(isItem ? 15 : 13);
        painter->setFont(font);
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : style::primary(isItem ? 1.0 : 0.7));
        QRectF textRect(x, r.top(), std::max<qreal>(0, r.right() - x - 4), r.height());
        // A full-text hit: its page and passage after the title, in the
        // secondary colour; the title keeps at least half the cell.
        const QString hit = isItem ? index.data(LibraryTableModel::HitRole).toString() : QString();
        const QString title = index.data(Qt::DisplayRole).toString();
        QFontMetricsF metrics(font);
        // With 300 pixels free, a 100-pixel title gets 150 (half the space), a 200-pixel title
        // gets 202, and a 400-pixel title takes all 300. In the first case the hit below is left
        // 140 pixels; in the last its width comes out negative and is held at 0.
        if (!hit.isEmpty())
            textRect.setWidth(std::min(textRect.width(), std::max(textRect.width() / 2, metrics.horizontalAdvance(title) + 2)));
        const QString text = metrics.elidedText(title, Qt::ElideRight, textRect.width());
        // Right-to-left titles keep their own direction inside the cell.
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        if (!hit.isEmpty()) {
            const QFont small = style::systemFont(12);
            painter->setFont(small);
            painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : style::secondaryText());
            const QRectF hitRect(textRect.right() + 10, r.top(), std::max<qreal>(0, r.right() - textRect.right() - 14), r.height());
            painter->drawText(hitRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                              QFontMetricsF(small).elidedText(hit, Qt::ElideRight, hitRect.width()));
        }
        painter->restore();
    }

    // The tree runs with uniform row heights, so one measured height serves for all rows; the
    // floor of 28 keeps room for the symbols and marks painted above.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(std::max(s.height(), 28));
        return s;
    }
};

// Author and date cells: smaller, quieter text.
class DetailDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base painting calls this before it draws, so changing the option is enough and no
    // paint() is needed. The base version must run first, because it fills in the font and the
    // text the model gives. Only the Text colour is replaced, which leaves the selected text
    // colour to the palette.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const bool isItem = index.data(LibraryTableModel::KindRole).toInt() == int(LibraryRow::Kind::item);
        option->font = style::systemFont(isItem ? 13 : 12);
        option->palette.setColor(QPalette::Text, style::primary(isItem ? 0.6 : 0.4));
        option->textElideMode = Qt::ElideRight;
    }
};

} // namespace

// Both keys delete, as keyboards differ in which one they offer. Without an onDelete callback the
// key goes on to the tree's own handling.
void LibraryTreeView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && onDelete) {
        onDelete();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// The table is both a source and a target of drags, so a drag that began here is refused: its own
// rows must not come back as files to import. The base handlers are not called in the three drag
// methods, so the model has no say in what is accepted.
void LibraryTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->source() == this) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void LibraryTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() == this) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

// The mime data belongs to the event, so onDrop has to take what it needs before it returns.
void LibraryTreeView::dropEvent(QDropEvent *event)
{
    if (event->source() == this) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (onDrop)
        onDrop(event->mimeData());
}

// The cursor is set on the viewport, the child widget that covers the rows, since a cursor on the
// tree itself would give way to the viewport's own.
void LibraryTreeView::enterEvent(QEnterEvent *event)
{
    viewport()->setCursor(Qt::ArrowCursor);
    QTreeView::enterEvent(event);
}

LibraryTableView::LibraryTableView(LibraryWindowLink *appState, BrowserImports *imports, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_transcription(std::make_shared<VoiceTranscriptionService>())
{
    // As in the toolbar, imports given by the caller are used as they are; otherwise a set is made
    // and owned here.
    if (!imports) {
        m_ownImports = appState ? appState->makeLibraryImports() : nullptr;
        imports = m_ownImports.get();
    }
    m_imports = imports;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new LibraryTreeView(this);
    m_model = new LibraryTableModel(this);
    m_tree->setModel(m_model);
    m_tree->setUniformRowHeights(true);
    m_tree->setAlternatingRowColors(true);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A double click opens the item, so it must not also fold the row.
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setDragEnabled(true);
    m_tree->setAcceptDrops(true);
    m_tree->setDragDropMode(QAbstractItemView::DragDrop);
    // A drop goes to the table as a whole and not between two rows, so no insertion line is drawn.
    m_tree->setDropIndicatorShown(false);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setItemDelegateForColumn(LibraryTableModel::TitleColumn, new TitleDelegate(m_tree));
    m_tree->setItemDelegateForColumn(LibraryTableModel::AuthorColumn, new DetailDelegate(m_tree));
    m_tree->setItemDelegateForColumn(LibraryTableModel::DateColumn, new DetailDelegate(m_tree));
    QHeaderView *header = m_tree->header();
    header->setSectionsClickable(false);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(80);
    // The title takes up whatever width is left, while author and date keep the width the user
    // gives them, with 80 pixels as the least.
    header->setSectionResizeMode(LibraryTableModel::TitleColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(LibraryTableModel::AuthorColumn, QHeaderView::Interactive);
    header->setSectionResizeMode(LibraryTableModel::DateColumn, QHeaderView::Interactive);
    header->resizeSection(LibraryTableModel::AuthorColumn, 150);
    header->resizeSection(LibraryTableModel::DateColumn, 120);
    layout->addWidget(m_tree);

    m_tree->onDelete = [this] { deleteSelection(); };
    m_tree->onDrop = [this](const QMimeData *mime) { handleDrop(mime); };
    // Opens the whole selection and not just the row under the pointer; the first press of the
    // double click has already updated it.
    connect(m_tree, &QTreeView::doubleClicked, this, [this](const QModelIndex &) { openRows(m_tableSelection); });
    connect(m_tree, &QWidget::customContextMenuRequested, this, &LibraryTableView::showContextMenu);
    // The selection model comes into being with setModel() above, so this connection has to come
    // after it.
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LibraryTableView::onTreeSelectionChanged);
    // Expansion is remembered by row id because a model reset makes the tree forget its open rows;
    // rebuild() opens them again from this set.
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (const auto row = m_model->rowAt(index))
            m_expanded.insert(row->id);
    });
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (const auto row = m_model->rowAt(index))
            m_expanded.remove(row->id);
    });

    // The dialogs and system calls from here on are replaceable functions, so the rest of the
    // class reaches them only through these members. This one has to answer however the box is
    // closed, as presentPending() holds back further questions until `done` runs: Escape or the
    // cancel button leaves another button than the destructive one clicked and so answers false.
    confirm = [this](const ConfirmationTexts &texts, std::function<void(bool)> done) {
        auto *box = new QMessageBox(QMessageBox::Warning, texts.title, texts.message, QMessageBox::NoButton, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton *destructive = box->addButton(texts.destructiveButton, QMessageBox::DestructiveRole);
        box->addButton(texts.cancelButton, QMessageBox::RejectRole);
        connect(box, &QMessageBox::finished, this,
                [box, destructive, done] { done(box->clickedButton() == destructive); });
        box->open();
    };
    showAlert = [this](const QString &title, const QString &message) {
        auto *box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    // Calls `done` only when the user accepts; a cancelled dialog simply goes away.
    chooseImportFiles = [this](std::function<void(QList<QUrl>)> done) {
        auto *dialog = new QFileDialog(this, QString(), QDir::homePath());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setWindowTitle(QStringLiteral("Select files or folders to add to your library"));
        dialog->setNameFilters({QStringLiteral("Documents (*.pdf *.html *.htm *.md *.markdown *.mp3 *.m4a *.wav *.aac *.flac *.ogg *.aiff)"),
                                QStringLiteral("All files (*)")});
        // Qt's own dialog (no portal, no platform theme) sends no
        // urlsSelected; acceptance and the selection it leaves are common
        // to it and the native ones.
        connect(dialog, &QDialog::accepted, this, [dialog, done] { done(dialog->selectedUrls()); });
        dialog->open();
    };
    chooseExportFile = [this](const QString &proposed, std::function<void(QString)> done) {
        auto *dialog = new QFileDialog(this, QString(), QDir::home().filePath(proposed));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setNameFilters({QStringLiteral("Text files (*.bib *.ris *.json *.txt)"), QStringLiteral("All files (*)")});
        dialog->selectFile(proposed);
        connect(dialog, &QFileDialog::fileSelected, this, [done](const QString &file) { done(file); });
        dialog->open();
    };
    openExternalURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    // When the file manager cannot be asked to point at the file, the folder holding it is opened:
    // for /home/a/b.pdf that is /home/a.
    revealInFileManager = [](const QUrl &url) {
        if (!share::perform(share::Service::showInFileManager, {url}))
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath()));
    };
    share = [this](const QList<QUrl> &urls) { showSharingServicePicker(urls, window()); };

    // A timer of zero length fires when control is back in the event loop, so a burst of store
    // changes in one turn costs one rebuild.
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(0);
    connect(&m_rebuildTimer, &QTimer::timeout, this, &LibraryTableView::rebuild);

    if (LibraryStore *s = store()) {
        // A quit during a run left these marked; they can run again.
        if (s->itemsLoading())
            connect(s, &LibraryStore::itemsLoaded, this, [s] { failInterruptedTranscriptions(*s); },
                    Qt::SingleShotConnection);
        else
            failInterruptedTranscriptions(*s);
        // The three fields named here change neither the rows nor what their cells show. All
        // others lead to a rebuild, so a new store field is covered without a change here.
        connect(s, &LibraryStore::changed, this, [this](LibraryStore::Field field) {
            switch (field) {
            case LibraryStore::Field::ftsIndexService:
            case LibraryStore::Field::isFullTextSearching:
            case LibraryStore::Field::hiddenSystemCollectionIds:
                return;
            default:
                scheduleRebuild();
            }
        });
        // This connection is made after the one that resets interrupted transcriptions. Qt calls
        // slots in the order they were connected, so the rows are read once those items have been
        // marked.
        connect(s, &LibraryStore::itemsLoaded, this, [this] {
            if (m_waitingForItems)
                rebuild();
        });
    }
    if (appState)
        connect(appState, &LibraryWindowLink::libraryChanged, this, &LibraryTableView::onAppSelectionChanged);
    // The first fill runs directly and not through the timer; if the items are still loading it
    // only sets m_waitingForItems.
    rebuild();
}

LibraryTableView::~LibraryTableView() = default;

LibraryStore *LibraryTableView::store() const
{
    return m_appState ? m_appState->libraryItemStore() : nullptr;
}

// A timer already running is left alone, so steady changes cannot keep pushing the rebuild back.
void LibraryTableView::scheduleRebuild()
{
    if (!m_rebuildTimer.isActive())
        m_rebuildTimer.start();
}

// For a caller that needs the rows up to date now: does the waiting rebuild at once, or nothing if
// none is due.
void LibraryTableView::flushRebuild()
{
    if (m_rebuildTimer.isActive()) {
        m_rebuildTimer.stop();
        rebuild();
    }
}

// Order matters here: the new list goes in, then open rows are restored, then the selection,
// because both need the ids looked up in the new list. A pending timer is stopped first, as this
// run covers what it was set for.
void LibraryTableView::rebuild()
{
    m_rebuildTimer.stop();
    LibraryStore *s = store();
    // The first read of a large library runs on the catalogue's worker
    // while the window shows: the rows follow when it ends.
    if (s && s->itemsLoading()) {
        m_waitingForItems = true;
        return;
    }
    // What was chosen while the rows were out (an item a link named) is
    // what the filled table selects.
    if (std::exchange(m_waitingForItems, false) && m_appState)
        m_tableSelection = m_appState->selectedLibraryItemIDs();
    LibraryTableModel::Options options;
    LibraryItemList items;
    if (s) {
        items = s->filteredItemList();
        options.recentlyRead = s->isRecentlyReadSelected();
        // Group numbers are passed on only while the duplicates list is shown, which is what keeps
        // the coloured dots out of the other lists.
        if (s->isDuplicatesSelected())
            options.duplicateGroups = s->duplicateGroupIndexByItemId();
        if (s->isFullTextSearchActive() && s->fullTextSearchResults())
            for (auto it = s->fullTextSearchResults()->cbegin(); it != s->fullTextSearchResults()->cend(); ++it)
                if (QString line = fullTextHitLine(*it); !line.isEmpty())
                    options.hits.insert(it.key(), std::move(line));
    }
    options.transcribingItemId = m_transcribingItemId;
    // A copy, because applySelection() ends by writing m_tableSelection anew.
    const QSet<QUuid> selection = m_tableSelection;
    // While this is set onTreeSelectionChanged() does nothing. Otherwise a selection lost during
    // the change of rows would be written to m_tableSelection and to the application state before
    // it could be restored.
    m_applyingSelection = true;
    m_model->setItems(items, std::move(options));
    // Re-open what was open, for the items still listed.
    QSet<QUuid> stillExpanded;
    for (const QUuid &id : std::as_const(m_expanded)) {
        const QModelIndex index = m_model->indexOfRowId(id);
        // An item that is still listed may have dropped to a single attachment, which has no child
        // rows; it is then no longer remembered as open.
        if (index.isValid() && m_model->rowCount(index) > 0) {
            m_tree->setExpanded(index, true);
            stillExpanded.insert(id);
        }
    }
    m_expanded = stillExpanded;
    m_applyingSelection = false;
    // Ids that are no longer listed fall away here, and the smaller selection is passed on to the
    // application state.
    applySelection(selection);
    ++m_rebuilds;
    emit rebuilt();
}

// Replaces the tree's selection by the given rows and then reports it once. An attachment row gets
// its parent opened so that it can be seen. Ids without a row are skipped, and an empty set clears
// the selection.
void LibraryTableView::applySelection(const QSet<QUuid> &rowIds)
{
    // Contiguous top-level rows become one range: Select All stays linear.
    QList<int> topRows;
    QItemSelection selection;
    for (const QUuid &id : rowIds) {
        const QModelIndex index = m_model->indexOfRowId(id);
        if (!index.isValid())
            continue;
        if (!index.parent().isValid()) {
            topRows.append(index.row());
        } else {
            m_tree->setExpanded(index.parent(), true);
            selection.select(index, index.siblingAtColumn(LibraryTableModel::ColumnCount - 1));
        }
    }
    std::sort(topRows.begin(), topRows.end());
    const int lastColumn = LibraryTableModel::ColumnCount - 1;
    // Joins neighbouring rows: 2, 3, 4 and 7 give the ranges 2 to 4 and 7 to 7. The rows must be
    // sorted for this, and as the ids come from a set none appears twice.
    for (int i = 0; i < topRows.size();) {
        int j = i;
        while (j + 1 < topRows.size() && topRows.at(j + 1) == topRows.at(j) + 1)
            ++j;
        selection.select(m_model->index(topRows.at(i), 0), m_model->index(topRows.at(j), lastColumn));
        i = j + 1;
    }
    // The signal is held back during the change and the handler called by hand after it, so
    // m_tableSelection is brought up to date even when the tree's selection did not change.
    m_applyingSelection = true;
    m_tree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_applyingSelection = false;
    onTreeSelectionChanged();
}

void LibraryTableView::setTableSelection(const QSet<QUuid> &rowIds) { applySelection(rowIds); }

// Carries the tree's selection outwards: into m_tableSelection as row ids, attachments included,
// and into the application state as item ids.
void LibraryTableView::onTreeSelectionChanged()
{
    if (m_applyingSelection)
        return;
    QSet<QUuid> rows;
    for (const QItemSelectionRange &range : m_tree->selectionModel()->selection()) {
        const QModelIndex parent = range.parent();
        for (int r = range.top(); r <= range.bottom(); ++r)
            if (const auto row = m_model->rowAt(m_model->index(r, 0, parent)))
                rows.insert(row->id);
    }
    m_tableSelection = rows;
    if (!m_appState)
        return;
    // An empty selection needs no id maps (a fresh model makes them lazily).
    const QSet<QUuid> resolved = rows.isEmpty() ? QSet<QUuid>{} : m_model->rowIndex().resolveItemIds(rows);
    // Writing only a real difference ends the round trip: setting it leads back to
    // onAppSelectionChanged(), which then finds both sides equal.
    if (resolved != m_appState->selectedLibraryItemIDs())
        m_appState->setSelectedLibraryItemIDs(resolved);
}

// Carries a selection made elsewhere into the tree.
void LibraryTableView::onAppSelectionChanged()
{
    if (!m_appState)
        return;
    const QSet<QUuid> wanted = m_appState->selectedLibraryItemIDs();
    // No rows to select yet, or not the new ones (an item a link just
    // added): the rebuild that fills them takes the choice up, rather than
    // this table clearing it for rows it does not list yet.
    if (m_waitingForItems)
        return;
    // The rebuild that is due starts from m_tableSelection, so leaving the choice there is enough
    // for the new rows to be selected.
    if (m_rebuildTimer.isActive()) {
        m_tableSelection = wanted;
        return;
    }
    // The comparison is made on item ids, not row ids. A selected attachment whose item the
    // application already holds therefore stays selected, and the selection does not jump to the
    // item's row.
    const QSet<QUuid> current =
        m_tableSelection.isEmpty() ? QSet<QUuid>{} : m_model->rowIndex().resolveItemIds(m_tableSelection);
    if (current == wanted)
        return;
    applySelection(wanted);
}

// A click inside the selection speaks for the whole selection, a click outside it for that row
// alone: with A and B selected, A gives both and C gives just C. The selection itself is not
// changed.
QSet<QUuid> LibraryTableView::clickedRowIds(const QModelIndex &index) const
{
    const auto row = m_model->rowAt(index.siblingAtColumn(0));
    if (!row)
        return {};
    if (m_tableSelection.contains(row->id))
        return m_tableSelection;
    return {row->id};
}

// Decides by what the row ids amount to which menu is built. An unset transcriptionKeyAvailable
// counts as no key. The attachment and the first item are read only under the kind that promises
// them.
QList<MenuEntry> LibraryTableView::menuEntriesFor(const QSet<QUuid> &rowIds)
{
    LibraryStore *s = store();
    if (!s)
        return {};
    const RowIndex::MenuTarget target = m_model->rowIndex().menuTarget(rowIds);
    const bool emptyArea = target.kind == RowIndex::MenuKind::emptyArea;
    const MenuContext context = menuContext(*s, transcriptionKeyAvailable && transcriptionKeyAvailable(),
                                            m_transcribingItemId, emptyArea);
    switch (target.kind) {
    case RowIndex::MenuKind::none: return {};
    case RowIndex::MenuKind::emptyArea: return emptyAreaMenu(context);
    case RowIndex::MenuKind::attachment: return attachmentMenu(target.attachment->attachment, target.attachment->parent);
    case RowIndex::MenuKind::singleItem: return singleItemMenu(target.items.front(), context);
    case RowIndex::MenuKind::multipleItems: return multiItemMenu(target.items, context);
    }
    return {};
}

// Turns entries into a menu, calling itself for nested ones. Each submenu is a child of the menu
// above it, so deleting the top one frees them all.
QMenu *LibraryTableView::makeMenu(const QList<MenuEntry> &entries, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    for (const MenuEntry &entry : entries) {
        const QColor tint = entry.tintHex.isEmpty() ? style::primary(0.8) : QColor(QLatin1Char('#') + entry.tintHex);
        switch (entry.kind) {
        case MenuEntry::Kind::divider:
            menu->addSeparator();
            break;
        case MenuEntry::Kind::submenu: {
            // Only a property menu for exactly one item is filled this way; one for several items,
            // or without a store, is built from the entry's children below.
            if (entry.action.property && entry.action.items.size() == 1 && store()) {
                // A property's options: filled level by level as they open.
                QMenu *sub = menu->addMenu(symbols::icon(entry.symbol, tint), entry.label);
                PropertyOptionAssignmentMenuItems::fill(sub, entry.action.items.front(), *entry.action.property, store());
                break;
            }
            QMenu *sub = makeMenu(entry.children, menu);
            sub->setTitle(entry.label);
            if (!entry.symbol.isEmpty())
                sub->setIcon(symbols::icon(entry.symbol, tint));
            menu->addMenu(sub);
            break;
        }
        case MenuEntry::Kind::button: {
            QAction *action = menu->addAction(entry.label);
            if (!entry.symbol.isEmpty())
                action->setIcon(symbols::icon(entry.symbol, entry.destructive ? browserstyle::red() : tint));
            action->setEnabled(entry.enabled);
            // A copy, because the list of entries is gone by the time the user picks something.
            const MenuAction run = entry.action;
            connect(action, &QAction::triggered, this, [this, run] { runAction(run); });
            break;
        }
        }
    }
    return menu;
}

// popup() returns at once, so the menu cannot be a local object; it deletes itself on closing. A
// click below the last row gives an invalid index and so an empty set of ids. The position is in
// the viewport's coordinates and is mapped from there.
void LibraryTableView::showContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_tree->indexAt(pos);
    const QList<MenuEntry> entries = menuEntriesFor(index.isValid() ? clickedRowIds(index) : QSet<QUuid>{});
    if (entries.isEmpty())
        return;
    QMenu *menu = makeMenu(entries, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_tree->viewport()->mapToGlobal(pos));
}

void LibraryTableView::openRows(const QSet<QUuid> &rowIds)
{
    if (!m_appState)
        return;
    // The items are gathered before any is opened: rowIds may be m_tableSelection itself, and
    // opening an item may change the selection while it is being walked.
    QList<LibraryItem> items;
    for (const QUuid &id : rowIds)
        if (auto item = m_model->rowIndex().itemForRow(id))
            items.append(*item);
    for (const LibraryItem &item : items)
        openItem(item);
}

// Opens the item first, since the tab asked for further down is the active one after that. Without
// a full-text search, a hit for this item or a page in the hit, opening is all that happens.
void LibraryTableView::openItem(const LibraryItem &item)
{
    if (!m_appState)
        return;
    m_appState->openLibraryItem(item);
    // A full-text hit opens at its page with the match found, once the
    // document's pages are there.
    LibraryStore *s = store();
    if (!s || !s->isFullTextSearchActive() || !s->fullTextSearchResults())
        return;
    const auto hit = s->fullTextSearchResults()->constFind(item.id);
    if (hit == s->fullTextSearchResults()->cend() || !hit->pageStart)
        return;
    CitationAnchor anchor;
    anchor.page = *hit->pageStart;
    if (const QString query = s->searchText().trimmed(); !query.isEmpty())
        anchor.text = query;
    const std::optional<OpenTabLink> tab = m_appState->activeTabLink();
    if (!tab || !tab->model)
        return;
    DocumentViewModel *document = tab->model.data();
    if (document->pageCount() > 0) {
        navigateToAnchor(*document, anchor);
        return;
    }
    // The handler has to disconnect itself, yet its connection exists only once connect() has
    // returned. The shared pointer is captured while still empty and filled by the assignment, so
    // the handler finds the connection there when it runs.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(document, &DocumentViewModel::changed, this, [document, anchor, connection] {
        // The document reports other changes too; those that come before it has pages are let
        // pass.
        if (document->pageCount() == 0)
            return;
        QObject::disconnect(*connection);
        navigateToAnchor(*document, anchor);
    });
}

// Page index 11 with the passage "a  b" gives "p.12: a b". With only one of the two the line is
// "p.12" or "a b", without the colon. With neither it is empty, and rebuild() then records no hit
// for the item.
QString fullTextHitLine(const FTSIndexService::SearchResult &result)
{
    const QString passage = result.excerpt.simplified();
    if (passage.isEmpty() && !result.pageStart)
        return {};
    QString line;
    // Pages count from 0 in the index and from 1 for the reader.
    if (result.pageStart)
        line = QStringLiteral("p.") + QString::number(*result.pageStart + 1);
    if (!passage.isEmpty())
        line += (line.isEmpty() ? QString() : QStringLiteral(": ")) + passage;
    return line;
}

// In the bin the selection is up for permanent deletion, anywhere else for the move to the bin.
// Nothing is removed here: the items are set aside and presentPending() asks first.
void LibraryTableView::deleteSelection()
{
    LibraryStore *s = store();
    if (!s)
        return;
    const QList<LibraryItem> items = m_model->rowIndex().resolveItems(m_tableSelection);
    if (items.isEmpty())
        return;
    if (s->isBinSelected())
        m_pendingDelete = items;
    else
        m_pendingTrash = items;
    presentPending();
}

// Shows one question at a time: first the move to the bin, then permanent deletion, then emptying
// the bin. A call while a question is open returns at once, and the answer calls this again to
// take up what is waiting. The answer may come late, so it goes through a QPointer to the table.
void LibraryTableView::presentPending()
{
    if (m_dialogOpen)
        return;
    QPointer<LibraryTableView> self(this);
    if (!m_pendingTrash.isEmpty()) {
        m_dialogOpen = true;
        confirm(moveToBinConfirmation(m_pendingTrash), [self](bool confirmed) {
            if (!self)
                return;
            // The list is emptied whether the answer is yes or no, and before the next call; a
            // refused question would otherwise be asked again without end.
            const QList<LibraryItem> items = std::exchange(self->m_pendingTrash, {});
            self->m_dialogOpen = false;
            if (confirmed)
                if (LibraryStore *s = self->store())
                    s->trashItems(items);
            self->presentPending();
        });
    } else if (!m_pendingDelete.isEmpty()) {
        m_dialogOpen = true;
        confirm(deletePermanentlyConfirmation(m_pendingDelete), [self](bool confirmed) {
            if (!self)
                return;
            const QList<LibraryItem> items = std::exchange(self->m_pendingDelete, {});
            self->m_dialogOpen = false;
            if (confirmed)
                if (LibraryStore *s = self->store())
                    for (const LibraryItem &item : items)
                        s->removeItem(item);
            self->presentPending();
        });
    } else if (m_showEmptyBin) {
        m_dialogOpen = true;
        confirm(emptyBinConfirmation(), [self](bool confirmed) {
            if (!self)
                return;
            // Cleared before the call below for the same reason as the lists above.
            self->m_showEmptyBin = false;
            self->m_dialogOpen = false;
            if (confirmed)
                if (LibraryStore *s = self->store())
                    s->emptyBin();
            self->presentPending();
        });
    }
}

// The one place where a chosen menu entry takes effect. Cases for a single item use `first`, which
// is null when the action carries none, and an action lacking a part it needs does nothing.
void LibraryTableView::runAction(const MenuAction &a)
{
    LibraryStore *s = store();
    if (!s || !m_appState)
        return;
    const LibraryItem *first = a.items.isEmpty() ? nullptr : &a.items.front();
    switch (a.kind) {
    case MenuActionKind::none:
        break;
    case MenuActionKind::open:
        if (first)
            openItem(*first);
        break;
    case MenuActionKind::openItems:
        for (const LibraryItem &item : a.items)
            openItem(item);
        break;
    case MenuActionKind::addToCollection:
        if (a.collectionId)
            for (const LibraryItem &item : a.items)
                s->addItem(item, *a.collectionId);
        break;
    case MenuActionKind::addToChat:
        if (first)
            if (ChatViewModel *chat = m_appState->ensureLibraryChatVM()) {
                chat->setPendingLibraryRef(*first);
                // The reference lands in the chat the user then sees.
                m_appState->setLibraryDetailTab(LibraryDetailTab::chat);
            }
        break;
    case MenuActionKind::transcribe:
        if (first)
            startTranscription(*first);
        break;
    case MenuActionKind::setOption:
        if (first && a.property && a.option)
            s->setItemSelectValue(first->id, *a.property, a.option->id);
        break;
    case MenuActionKind::removeOption:
        if (first && a.property && a.option)
            s->removeItemSelectValue(first->id, a.property->id, a.option->id);
        break;
    case MenuActionKind::copyCitation:
        // A style that referenceStyle() knows is formatted for all the items and copied when the
        // answer arrives. Any other style gives plain text at once, for the first item only.
        if (first && a.style && referenceStyle(*a.style)) {
            copyFormattedCitations(a.items, *referenceStyle(*a.style));
            break;
        }
        if (first && a.style)
            if (const auto text = citationText(*first, *a.style)) {
                auto *mime = new QMimeData; // replaces every type the clipboard held
                mime->setText(*text);
                QGuiApplication::clipboard()->setMimeData(mime);
            }
        break;
    case MenuActionKind::exportCitations:
        if (a.format)
            exportCitations(a.items, *a.format);
        break;
    case MenuActionKind::viewSource:
        // The address comes from the item's data, so it has to pass isBrowsableSourceURL() before
        // it goes to the desktop.
        if (!a.urls.isEmpty() && isBrowsableSourceURL(a.urls.front()) && openExternalURL)
            openExternalURL(a.urls.front());
        break;
    case MenuActionKind::reveal:
        if (!a.urls.isEmpty() && revealInFileManager)
            revealInFileManager(a.urls.front());
        break;
    case MenuActionKind::share:
        if (!a.urls.isEmpty() && share)
            share(a.urls);
        break;
    // This and the two other removing actions only note what is wanted; the store is touched after
    // the confirmation.
    case MenuActionKind::moveToBin:
        m_pendingTrash = a.items;
        presentPending();
        break;
    case MenuActionKind::restore:
        if (a.items.size() == 1)
            s->restoreItem(a.items.front());
        else
            s->restoreItems(a.items);
        break;
    case MenuActionKind::deletePermanently:
        m_pendingDelete = a.items;
        presentPending();
        break;
    case MenuActionKind::emptyBin:
        m_showEmptyBin = true;
        presentPending();
        break;
    case MenuActionKind::addNote:
        addNote();
        break;
    case MenuActionKind::importFile:
        chooseFilesToImport();
        break;
    }
}

// Puts a new item into the collection being shown. With no collection selected, or a smart one,
// the item is just left in the library.
void LibraryTableView::fileIntoSelectedCollection(const LibraryItem &item)
{
    LibraryStore *s = store();
    if (!s)
        return;
    if (const auto collection = s->selectedCollection(); collection && !collection->isSmart)
        s->addItem(item, collection->id);
}

// The note is made asynchronously. With `this` as context the callback is dropped if the table
// goes first, and a failed note (nullopt) ends without a message here. It is filed in the
// collection before it is opened.
void LibraryTableView::addNote()
{
    QCoro::Task<std::optional<LibraryItem>> making = m_imports->createStandaloneNote(QStringLiteral("Untitled Note"));
    QCoro::connect(std::move(making), this, [this](std::optional<LibraryItem> note) {
        if (!note)
            return;
        fileIntoSelectedCollection(*note);
        if (m_appState)
            m_appState->openLibraryItem(*note);
    });
}

void LibraryTableView::chooseFilesToImport()
{
    if (!chooseImportFiles)
        return;
    QPointer<LibraryTableView> self(this);
    chooseImportFiles([self](QList<QUrl> urls) {
        if (self && !urls.isEmpty())
            self->importChosenURLs(urls);
    });
}

namespace {
// A path that does not exist is no folder, so it takes the way of a single file.
bool isFolder(const QUrl &url)
{
    const QFileInfo info(url.toLocalFile());
    return info.exists() && info.isDir();
}
} // namespace

// Imports the files and folders strictly one after another. The list is taken by value because it
// must outlive the caller across the waits, and `self` is tested after each of them, before any
// member is used. A QCoro task starts at once and runs on when its Task object is dropped, so
// callers need not wait for it.
QCoro::Task<void> LibraryTableView::importChosenURLs(QList<QUrl> urls)
{
    QPointer<LibraryTableView> self(this);
    BrowserImports *imports = m_imports;
    urls.removeIf([](const QUrl &url) { return !url.isLocalFile(); });
    // A batch shows "Importing n of N" with Cancel over the table and goes
    // back to the event loop before each file, so the window keeps
    // answering; Cancel lets the file under way finish (each import is
    // whole or absent) and starts no other.
    const auto total = int(urls.size());
    // Shared between this coroutine and the overlay's button, so neither depends on the other
    // still being there.
    auto cancelled = std::make_shared<bool>(false);
    QPointer<ProgressOverlay> overlay;
    if (total > 1) {
        overlay = new ProgressOverlay(this);
        overlay->setObjectName(QStringLiteral("table_import_progress"));
        overlay->setGeometry(rect());
        overlay->setOnCancel([cancelled] { *cancelled = true; });
        overlay->show();
        overlay->raise();
    }
    int done = 0;
    for (const QUrl &url : urls) {
        if (overlay) {
            overlay->setMessage(QStringLiteral("Importing %1 of %2").arg(done + 1).arg(total));
            // Progress counts finished files: during the second of four the message reads
            // "Importing 2 of 4" and the bar stands at a quarter.
            overlay->setProgress(double(done) / double(total));
        }
        if (done > 0) {
            QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await turn;
            if (!self)
                co_return;
        }
        // Tested after the turn of the event loop above, where a click on Cancel gets delivered.
        if (*cancelled)
            break;
        ++done;
        if (isFolder(url)) {
            QCoro::Task<int> task = imports->importFolder(url.toLocalFile());
            const int count = co_await std::move(task);
            if (!self)
                co_return;
            if (self->m_appState)
                self->m_appState->setImportNotification(folderImportNotice(count, url.toLocalFile()));
        } else {
            QCoro::Task<std::optional<LibraryItem>> task = imports->importLocalFile(url.toLocalFile());
            const std::optional<LibraryItem> item = co_await std::move(task);
            if (!self)
                co_return;
            if (item)
                self->fileIntoSelectedCollection(*item);
        }
    }
    // Deleting null is harmless, which covers the single file that had no overlay. The signal
    // below is also sent after a cancelled batch and for a list without local files.
    delete overlay.data();
    if (self)
        emit self->importsFinished();
}

// Found by the object name given in importChosenURLs(), so the two strings must stay the same.
// Null unless a batch of two or more is under way.
ProgressOverlay *LibraryTableView::importProgress() const
{
    return findChild<ProgressOverlay *>(QStringLiteral("table_import_progress"), Qt::FindDirectChildrenOnly);
}

QCoro::Task<void> LibraryTableView::importDroppedURLs(QList<QUrl> urls)
{
    // The same road as the panel's; one after another, so a drop of
    // hundreds of files never runs imports inside each other.
    QCoro::Task<void> task = importChosenURLs(std::move(urls));
    co_await std::move(task);
}

// The local files are copied out before the import starts, because the mime data goes away with
// the drop event while the import runs on.
void LibraryTableView::handleDrop(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return; // plain text or raw data: accepted, nothing to import
    QList<QUrl> urls;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            urls.append(url);
    if (!urls.isEmpty())
        importDroppedURLs(urls);
}

// Items without reference data are left out, and if none has any the clipboard stays as it was. It
// also stays as it was when formatting fails, which is only logged.
void LibraryTableView::copyFormattedCitations(const QList<LibraryItem> &items, ReferenceStyle style)
{
    QList<CSLItem> records;
    for (const LibraryItem &item : items)
        if (item.referenceMetadata)
            records.append(item.referenceMetadata->cslItem);
    if (records.isEmpty())
        return;
    whenFinished(formatReferences(records, style), this, [](const FormattedReferences &answer) {
        if (!answer.ok()) {
            qWarning("Copy Citation failed: %s", qUtf8Printable(answer.error.value_or(QString())));
            return;
        }
        auto *mime = new QMimeData; // replaces every type the clipboard held
        // Both forms are offered, so a rich-text editor can take the styled one and a plain field
        // the text.
        mime->setHtml(answer.html());
        mime->setText(answer.text());
        QGuiApplication::clipboard()->setMimeData(mime);
    });
}

void LibraryTableView::exportCitations(const QList<LibraryItem> &items, ExportFormat format)
{
    // The text is fixed when the entry is chosen.
    const QString text = exportText(itemsWithReferences(items), format);
    if (!chooseExportFile)
        return;
    QPointer<LibraryTableView> self(this);
    // The path may arrive long after the call, hence the QPointer. An empty path counts as no
    // choice, and a failed write is shown to the user.
    chooseExportFile(proposedExportFileName(format), [self, text](QString path) {
        if (!self || path.isEmpty())
            return;
        if (const auto failure = writeExportFile(path, text)) {
            const ExportFailureAlert alert = exportFailureAlert(path, *failure);
            if (self->showAlert)
                self->showAlert(alert.title, alert.message);
        }
    });
}

// Null is ignored, so m_transcription always has a service. A run under way holds its own pointer
// and finishes with the service it began with.
void LibraryTableView::setTranscriptionService(std::unique_ptr<RecordingTranscriptionService> service)
{
    if (service)
        m_transcription = std::shared_ptr<RecordingTranscriptionService>(std::move(service));
}

// Lets one transcription run at a time: m_transcribingItemId is set for as long as one is under
// way and turns further requests away. An item without a primary attachment or a missing key ends
// it here, before any status has changed.
void LibraryTableView::startTranscription(const LibraryItem &item)
{
    LibraryStore *s = store();
    const Attachment *primary = item.primaryAttachment();
    if (!s || !primary || m_transcribingItemId)
        return;
    if (!transcriptionKeyAvailable || !transcriptionKeyAvailable())
        return;
    // Set before the store is told of the new status, because that change can lead to a rebuild,
    // which passes this id on to the model.
    m_transcribingItemId = item.id;
    m_model->setTranscribingItemId(item.id);
    const Attachment attachment = *primary;
    s->updateProcessingStatus(item, ProcessingStatus::transcribing);
    runTranscriptionTask(attachment, item);
}

// Takes attachment and item by value, since the references startTranscription() was given may be
// gone by the time the run resumes.
QCoro::Task<void> LibraryTableView::runTranscriptionTask(Attachment attachment, LibraryItem item)
{
    QPointer<LibraryTableView> self(this);
    LibraryStore *s = store();
    if (!s)
        co_return;
    // The run keeps its service alive should the table close meanwhile.
    const std::shared_ptr<RecordingTranscriptionService> service = m_transcription;
    QCoro::Task<ProcessingStatus> task = runTranscription(*s, *service, attachment, item);
    const ProcessingStatus status = co_await std::move(task);
    if (!self)
        co_return;
    // The id is cleared before the signal goes out, so a listener that starts the next
    // transcription is not turned away.
    self->m_transcribingItemId.reset();
    self->m_model->setTranscribingItemId(std::nullopt);
    emit self->transcriptionFinished(status);
}

} // namespace vesk
