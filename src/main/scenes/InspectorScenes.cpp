// Screenshot scenes of the item inspectors: the library inspector's Info
// and Reference tabs, its open "+" menu, the duplicates merge view and the
// document-side item panel.
#include "../ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "browser/views/LibraryItemInspector.h"
#include "browser/views/PropertyOptionAssignmentMenuItems.h"
#include "citations/views/ReferenceMetadataView.h"
#include "import/LibraryCoverService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/model/PDFCollection.h"
#include "library/store/LibraryStore.h"
#include "platform/db/DatabaseQueue.h"
#include "viewer/DocumentViewModel.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QMenu>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

namespace vesk {
namespace inspector_scenes {

// The raw pieces join into one line of JSON. The first ends with a space because the container
// title is split there, after "Information".
const char *const kRecord =
    R"({"type":"article-journal","title":"Attention Is All You Need","container-title":"Advances in Neural Information )"
    R"(Processing Systems","volume":"30","page":"5998-6008","DOI":"10.48550/arXiv.1706.03762",)"
    R"("author":[{"family":"Vaswani","given":"Ashish"},{"family":"Shazeer","given":"Noam"},{"family":"Parmar","given":"Niki"}],)"
    R"("issued":{"date-parts":[[2017]]}})";

// A cover page drawn here: a title band over a few lines of "text".
QByteArray coverBytes()
{
    QImage page(320, 420, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the page has to be filled before anything is drawn.
    page.fill(Qt::white);
    QPainter p(&page);
    QLinearGradient band(0, 0, 320, 0);
    band.setColorAt(0, QColor(0x2E, 0x5C, 0xA8));
    band.setColorAt(1, QColor(0x6B, 0x4C, 0xC8));
    p.fillRect(QRect(0, 0, 320, 110), band);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 17, QFont::Bold));
    p.drawText(QRect(20, 20, 280, 80), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               QStringLiteral("Attention Is All You Need"));
    // Bars 6 high every 14 pixels, from 140 to 392. Multiples of 70 (140, 210, 280, 350) get the
    // short width of 180, so every fifth line looks like the end of a paragraph.
    for (int y = 140; y < 400; y += 14)
        p.fillRect(QRect(24, y, y % 70 == 0 ? 180 : 272, 6), QColor(0xD8, 0xDC, 0xE2));
    // The painter has to let go of the image before it is encoded. If encoding fails, the result
    // is an empty array and addItem writes an empty cover file.
    p.end();
    return LibraryCoverService::encodeCover(page).value_or(QByteArray());
}

// Identifiers of the rows addItem wrote. The attachment row's own id is not among them; its
// storage key is, since the folder on disk is named through the two keys.
struct Rows
{
    QString id;
    QString storageKey;
    QString attachmentKey;
};

// One item with a PDF attachment (and its cover and record when given).
// Marked with the source "screenshot" and `key`, so a later scene in the
// same library finds it again rather than adding another.
Rows addItem(CatalogDatabase &catalog, const QString &key, const QString &title, const QString &author,
             const QString &added, const std::optional<QString> &csl, bool withCover)
{
    // Filled in the order of the fields. The two keys come from the same generator and have the
    // same type, so a swap would compile and go unnoticed.
    Rows r{CatalogDatabase::newIdText(), CatalogDatabase::generateStorageKey(), CatalogDatabase::generateStorageKey()};
    const QString now = CatalogDatabase::nowText();
    // The item row goes in first because the attachment and the citation refer to its id. Only
    // created_at takes the caller's date; the other times are now. The size and the 15 pages are
    // plain values of the row, as no PDF is written here.
    catalog.dbQueue().write([&](db::Database &db) {
        db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, created_at, updated_at, "
                                  "last_opened_at, source, source_key) VALUES (?, 'local', ?, ?, ?, ?, ?, ?, 'screenshot', ?)"),
                   {r.id, r.storageKey, title, author, added, now, now, key});
        db.execute(QStringLiteral("INSERT INTO attachments (id, item_id, storage_key, file_name, content_type, file_size, "
                                  "page_count, is_primary, created_at, updated_at) VALUES (?, ?, ?, ?, 'pdf', ?, 15, 1, ?, ?)"),
                   {CatalogDatabase::newIdText(), r.id, r.attachmentKey, title + QStringLiteral(".pdf"), 2'215'733, now, now});
        // Without a record no citation row is made at all, rather than one with empty JSON.
        if (csl)
            db.execute(QStringLiteral("INSERT INTO citations (item_id, csl_json, csl_type, created_at, updated_at) "
                                      "VALUES (?, ?, 'article-journal', ?, ?)"),
                       {r.id, *csl, now, now});
    });
    // The folder is made with or without a cover. If the cover file cannot be opened, the item
    // simply stays without one.
    const QString folder = CatalogDatabase::attachmentDirectory(r.storageKey, r.attachmentKey);
    QDir().mkpath(folder);
    if (withCover) {
        QFile cover(folder + QStringLiteral("/cover.webp"));
        if (cover.open(QIODevice::WriteOnly))
            cover.write(coverBytes());
    }
    return r;
}

// Null when there is no state; the scenes test the result before they seed anything.
LibraryStore *storeOf(AppDelegate &delegate)
{
    return delegate.appState() ? delegate.appState()->libraryItemStore() : nullptr;
}

// The inspected item: a cover, two tags (one a path), a status, a collection.
std::optional<QUuid> seedInspectedItem(AppDelegate &delegate)
{
    LibraryStore *store = storeOf(delegate);
    if (!store)
        return std::nullopt;
    // Returning here skips everything below, not just the rows, so a second inspector scene does
    // not add the tags or the collection again.
    if (const auto seeded = store->itemBySource(QStringLiteral("screenshot"), QStringLiteral("inspected")))
        return seeded->id;
    CatalogDatabase &catalog = store->database();
    const Rows item = addItem(catalog, QStringLiteral("inspected"), QStringLiteral("Attention Is All You Need"),
                              QStringLiteral("Vaswani, A., Shazeer, N., Parmar, N."), QStringLiteral("2025-11-03T09:30:00.000Z"),
                              QString::fromUtf8(kRecord), true);
    // A second item, so that the table has another row beside the inspected one. Its keys are not
    // needed, hence the result is dropped.
    addItem(catalog, QStringLiteral("neighbour"), QStringLiteral("BERT: Pre-training of Deep Bidirectional Transformers"),
            QStringLiteral("Devlin, J."),
            QStringLiteral("2025-11-04T09:30:00.000Z"), std::nullopt, false);
    // addItem writes straight to the database, past the store. Its caches must be dropped before
    // the store is asked for properties or items below.
    store->invalidateCaches();
    const QUuid id = QUuid::fromString(item.id);
    if (const auto tags = store->tagsProperty()) {
        // Creates the option and then gives it to the inspected item; if the option cannot be
        // created, the item just lacks that tag.
        const auto add = [&](const QString &name, const QString &hex) {
            if (const auto option = store->addPropertyOption(tags->id, name, hex))
                store->setItemSelectValue(id, *tags, option->id);
        };
        add(QStringLiteral("Transformers"), QStringLiteral("2EA8E5"));
        add(QStringLiteral("Methods/Attention"), QStringLiteral("F5A623"));
        // These two options exist but are not set on the item, so the menu has unselected entries
        // as well. "Methods/Recurrence" joins "Methods/Attention" under the "Methods" submenu that
        // showInspector opens.
        store->addPropertyOption(tags->id, QStringLiteral("Methods/Recurrence"), QStringLiteral("7ED321"));
        store->addPropertyOption(tags->id, QStringLiteral("To Read"), QStringLiteral("D0021B"));
    }
    // Each single-select property with options gets its second one, or the only one: with 3
    // options the index is 1, with 1 option it is min(1, 0) = 0. An empty list has to be skipped,
    // as the index would be -1.
    for (const PropertyDefinition &p : store->properties())
        if (p.type == PropertyType::singleSelect && !p.options.isEmpty())
            store->setItemSelectValue(id, p, p.options.at(std::min<qsizetype>(1, p.options.size() - 1)).id);
    // The item is read again, since its values changed after the rows were written and the store
    // takes a whole item here, not an id.
    if (const auto collection = store->createCollection(QStringLiteral("Deep Learning")))
        if (const auto fresh = store->item(id))
            store->addItem(*fresh, collection->id);
    return id;
}

// Shows `menu` as a child of the window at `at`, with one submenu open.
void embed(QWidget *window, QMenu *menu, QPoint at, const QString &submenu)
{
    // Qt::Widget takes away the popup window type, so the menu becomes an ordinary child.
    // setParent also hides it, which is why show() follows.
    menu->setParent(window, Qt::Widget);
    menu->ensurePolished();
    menu->resize(menu->sizeHint());
    // Keeps 200 pixels free at the right for the submenu: in a window 1200 wide, a menu of 260
    // starts at 740 at most. The clamped point is used again to place the submenu.
    at.setX(std::min(at.x(), window->width() - menu->width() - 200));
    menu->move(at);
    menu->show();
    menu->raise();
    for (QAction *action : menu->actions()) {
        if (action->text() != submenu || !action->menu())
            continue;
        menu->setActiveAction(action);
        QMenu *sub = action->menu();
        // show() does not emit this signal, as popup() would, so it is sent by hand. It has to
        // come before sizeHint(), which would otherwise measure a menu without entries.
        emit sub->aboutToShow(); // fills the level
        sub->setParent(window, Qt::Widget);
        sub->ensurePolished();
        sub->resize(sub->sizeHint());
        // Level with its parent entry, and overlapping the menu by 4 pixels.
        sub->move(at + QPoint(menu->width() - 4, menu->actionGeometry(action).top()));
        sub->show();
        sub->raise();
    }
}

// Null without a window or before the inspector exists, so callers look it up at the moment they
// need it.
LibraryItemInspector *inspector(AppDelegate &delegate)
{
    MainWindow *window = delegate.mainWindow();
    return window ? window->findChild<LibraryItemInspector *>() : nullptr;
}

// Works in three steps: seeding and navigation now, the selection after 300 ms, then the tab and,
// if asked for, the menu after 600 ms. Both delays count from this call, so the last step comes
// 300 ms after the selection.
void showInspector(AppDelegate &delegate, MetadataInspectorTab tab, bool openMenu)
{
    const auto id = seedInspectedItem(delegate);
    AppState *state = delegate.appState();
    if (!id || !state)
        return;
    storeOf(delegate)->setSelectedCollectionId(PDFCollection::allItemsId);
    state->setLibraryDetailTab(LibraryDetailTab::metadata);
    // The table takes the new collection on the next turns of the loop;
    // a selection made before that would be replaced by its own.
    QTimer::singleShot(300, delegate.mainWindow(), [state, id = *id] { state->setSelectedLibraryItemIDs({id}); });
    // The delegate is captured by reference and has to outlive the timer. The panel is looked up
    // inside, because it may not be there yet when the scene starts.
    QTimer::singleShot(600, delegate.mainWindow(), [&delegate, tab, openMenu] {
        LibraryItemInspector *panel = inspector(delegate);
        if (!panel)
            return;
        panel->setMetadataTab(tab);
        if (!openMenu)
            return;
        QToolButton *plus = panel->addOptionButton(QStringLiteral("Tags"));
        LibraryStore *store = storeOf(delegate);
        MainWindow *window = delegate.mainWindow();
        if (!plus || !store || !window)
            return;
        // Read from the store and not taken from the panel, so the menu's check marks rest on the
        // stored values.
        const auto item = store->item(panel->item().id);
        const auto tags = store->tagsProperty();
        if (!item || !tags)
            return;
        // Drawn inside the window: a popup is a window of its own, which a
        // grab of the main window would not show.
        auto *menu = new QMenu(window);
        PropertyOptionAssignmentMenuItems::fill(menu, *item, *tags, store);
        // mapTo gives the point 2 pixels below the button's lower left corner in window
        // coordinates, which embed needs because the menu becomes a child of the window.
        embed(window, menu, plus->mapTo(window, QPoint(0, plus->height() + 2)), QStringLiteral("Methods"));
    });
}

void showMergeView(AppDelegate &delegate)
{
    LibraryStore *store = storeOf(delegate);
    AppState *state = delegate.appState();
    if (!store || !state)
        return;
    // The first duplicate stands for the whole set: if it is there, none of the three is added
    // again.
    std::optional<LibraryItem> first = store->itemBySource(QStringLiteral("screenshot"), QStringLiteral("duplicate-1"));
    if (!first) {
        CatalogDatabase &catalog = store->database();
        // The entries differ on purpose of the merge: the second has its title in another case and
        // fewer authors, the third the same title and no author. Only the first brings a record
        // and a cover.
        const QString title = QStringLiteral("Deep Residual Learning for Image Recognition");
        addItem(catalog, QStringLiteral("duplicate-1"), title, QStringLiteral("He, K., Zhang, X., Ren, S., Sun, J."),
                QStringLiteral("2025-10-01T09:30:00.000Z"),
                QStringLiteral(R"({"type":"paper-conference","title":"Deep Residual Learning for Image Recognition",)"
                               R"("DOI":"10.1109/CVPR.2016.90","issued":{"date-parts":[[2016]]}})"),
                true);
        addItem(catalog, QStringLiteral("duplicate-2"), QStringLiteral("Deep residual learning for image recognition"),
                QStringLiteral("He, K., Zhang, X."), QStringLiteral("2025-11-12T16:05:00.000Z"), std::nullopt, false);
        addItem(catalog, QStringLiteral("duplicate-3"), title, QString(), QStringLiteral("2025-12-01T08:00:00.000Z"),
                std::nullopt, false);
        // As in seedInspectedItem, the caches must go before the lookup, or the new rows might not
        // be found.
        store->invalidateCaches();
        first = store->itemBySource(QStringLiteral("screenshot"), QStringLiteral("duplicate-1"));
    }
    if (!first)
        return;
    store->setSelectedCollectionId(PDFCollection::duplicatesId);
    state->setLibraryDetailTab(LibraryDetailTab::metadata);
    // Waits for the same reason as in showInspector: the table first has to take the collection
    // set above.
    QTimer::singleShot(300, delegate.mainWindow(), [state, id = first->id] { state->setSelectedLibraryItemIDs({id}); });
}

// The Reference tab with its formatted reference in a style, scrolled so the
// preview under the rows shows.
void showReferencePreview(AppDelegate &delegate, ReferenceStyle style)
{
    showInspector(delegate, MetadataInspectorTab::reference, false);
    // 900 ms falls after the 600 ms step of showInspector, so the Reference tab is already chosen
    // when the style is set and the view scrolled.
    QTimer::singleShot(900, delegate.mainWindow(), [&delegate, style] {
        MainWindow *window = delegate.mainWindow();
        if (!window)
            return;
        for (ReferenceMetadataView *view : window->findChildren<ReferenceMetadataView *>()) {
            view->setPreviewStyle(style);
            // Climbs from the label to the nearest scroll area and stops there, so outer ones are
            // not moved. The 40 keeps a vertical margin around the preview; without a scroll area
            // the loop ends with no effect.
            if (QLabel *preview = view->previewLabel())
                for (QWidget *w = preview->parentWidget(); w; w = w->parentWidget())
                    if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                        scroll->ensureWidgetVisible(preview, 0, 40);
                        break;
                    }
        }
    });
}

// Seeds nothing and relies on an open PDF tab, which is why its registration asks for documents;
// without a tab it does nothing.
void showDocumentPanel(AppDelegate &delegate)
{
    if (DocumentTab *tab = showFirstTab(delegate, ContentType::pdf))
        tab->viewModel()->state()->setRightPanelMode(RightPanelMode::metadata);
}

// apply is called with the delegate alone, so the lambdas supply the tab, menu flag or style. The
// scenes that seed their own items run without documents. The explicit delays leave ample time
// after the last timer of their scene, 900 ms for the reference previews.
const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("inspector-info"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showInspector(d, MetadataInspectorTab::info, false); }},
    {.name = QStringLiteral("inspector-reference"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showInspector(d, MetadataInspectorTab::reference, false); }},
    {.name = QStringLiteral("inspector-option-menu"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showInspector(d, MetadataInspectorTab::info, true); }},
    {.name = QStringLiteral("inspector-reference-apa"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showReferencePreview(d, ReferenceStyle::apa); }, .grabDelayMs = 6000},
    {.name = QStringLiteral("inspector-reference-mla"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showReferencePreview(d, ReferenceStyle::mla); }, .grabDelayMs = 6000},
    {.name = QStringLiteral("inspector-reference-chicago-author-date"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showReferencePreview(d, ReferenceStyle::chicagoAuthorDate); }, .grabDelayMs = 6000},
    {.name = QStringLiteral("inspector-reference-chicago-notes"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showReferencePreview(d, ReferenceStyle::chicagoNotesBibliography); },
     .grabDelayMs = 6000},
    {.name = QStringLiteral("duplicates-merge"), .withDocuments = false, .apply = showMergeView},
    {.name = QStringLiteral("document-item-panel"), .withDocuments = true, .apply = showDocumentPanel,
     .grabDelayMs = 2500},
}};

} // namespace inspector_scenes
} // namespace vesk
