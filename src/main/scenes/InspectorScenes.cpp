// Screenshot scenes of the item inspectors: the library inspector's Info
// and Reference tabs, its open "+" menu, the duplicates merge view and the
// document-side item panel.
#include "../ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "browser/views/LibrarySidebarPanel.h"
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
#include <QPainter>
#include <QTimer>
#include <QToolButton>

namespace vesk {
namespace inspector_scenes {

const char *const kRecord =
    R"({"type":"article-journal","title":"Attention Is All You Need","container-title":"Advances in Neural Information )"
    R"(Processing Systems","volume":"30","page":"5998-6008","DOI":"10.48550/arXiv.1706.03762",)"
    R"("author":[{"family":"Vaswani","given":"Ashish"},{"family":"Shazeer","given":"Noam"},{"family":"Parmar","given":"Niki"}],)"
    R"("issued":{"date-parts":[[2017]]}})";

// A cover page drawn here: a title band over a few lines of "text".
QByteArray coverBytes()
{
    QImage page(320, 420, QImage::Format_RGB32);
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
    for (int y = 140; y < 400; y += 14)
        p.fillRect(QRect(24, y, y % 70 == 0 ? 180 : 272, 6), QColor(0xD8, 0xDC, 0xE2));
    p.end();
    return LibraryCoverService::encodeCover(page).value_or(QByteArray());
}

struct Rows
{
    QString id;
    QString storageKey;
    QString attachmentKey;
};

// One item with a PDF attachment (and its cover and record when given).
Rows addItem(CatalogDatabase &catalog, const QString &title, const QString &author, const QString &added,
             const std::optional<QString> &csl, bool withCover)
{
    Rows r{CatalogDatabase::newIdText(), CatalogDatabase::generateStorageKey(), CatalogDatabase::generateStorageKey()};
    const QString now = CatalogDatabase::nowText();
    catalog.dbQueue().write([&](db::Database &db) {
        db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, created_at, updated_at, "
                                  "last_opened_at) VALUES (?, 'local', ?, ?, ?, ?, ?, ?)"),
                   {r.id, r.storageKey, title, author, added, now, now});
        db.execute(QStringLiteral("INSERT INTO attachments (id, item_id, storage_key, file_name, content_type, file_size, "
                                  "page_count, is_primary, created_at, updated_at) VALUES (?, ?, ?, ?, 'pdf', ?, 15, 1, ?, ?)"),
                   {CatalogDatabase::newIdText(), r.id, r.attachmentKey, title + QStringLiteral(".pdf"), 2'215'733, now, now});
        if (csl)
            db.execute(QStringLiteral("INSERT INTO citations (item_id, csl_json, csl_type, created_at, updated_at) "
                                      "VALUES (?, ?, 'article-journal', ?, ?)"),
                       {r.id, *csl, now, now});
    });
    const QString folder = CatalogDatabase::attachmentDirectory(r.storageKey, r.attachmentKey);
    QDir().mkpath(folder);
    if (withCover) {
        QFile cover(folder + QStringLiteral("/cover.webp"));
        if (cover.open(QIODevice::WriteOnly))
            cover.write(coverBytes());
    }
    return r;
}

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
    CatalogDatabase &catalog = store->database();
    const Rows item = addItem(catalog, QStringLiteral("Attention Is All You Need"),
                              QStringLiteral("Vaswani, A., Shazeer, N., Parmar, N."), QStringLiteral("2025-11-03T09:30:00.000Z"),
                              QString::fromUtf8(kRecord), true);
    addItem(catalog, QStringLiteral("BERT: Pre-training of Deep Bidirectional Transformers"), QStringLiteral("Devlin, J."),
            QStringLiteral("2025-11-04T09:30:00.000Z"), std::nullopt, false);
    store->invalidateCaches();
    const QUuid id = QUuid::fromString(item.id);
    if (const auto tags = store->tagsProperty()) {
        const auto add = [&](const QString &name, const QString &hex) {
            if (const auto option = store->addPropertyOption(tags->id, name, hex))
                store->setItemSelectValue(id, *tags, option->id);
        };
        add(QStringLiteral("Transformers"), QStringLiteral("2EA8E5"));
        add(QStringLiteral("Methods/Attention"), QStringLiteral("F5A623"));
        store->addPropertyOption(tags->id, QStringLiteral("Methods/Recurrence"), QStringLiteral("7ED321"));
        store->addPropertyOption(tags->id, QStringLiteral("To Read"), QStringLiteral("D0021B"));
    }
    for (const PropertyDefinition &p : store->properties())
        if (p.type == PropertyType::singleSelect && !p.options.isEmpty())
            store->setItemSelectValue(id, p, p.options.at(std::min<qsizetype>(1, p.options.size() - 1)).id);
    if (const auto collection = store->createCollection(QStringLiteral("Deep Learning")))
        if (const auto fresh = store->item(id))
            store->addItem(*fresh, collection->id);
    return id;
}

LibrarySidebarPanel *inspector(AppDelegate &delegate)
{
    MainWindow *window = delegate.mainWindow();
    return window ? window->findChild<LibrarySidebarPanel *>() : nullptr;
}

void showInspector(AppDelegate &delegate, MetadataInspectorTab tab, bool openMenu)
{
    const auto id = seedInspectedItem(delegate);
    AppState *state = delegate.appState();
    if (!id || !state)
        return;
    state->setSelectedLibraryItemIDs({*id});
    state->setLibraryDetailTab(LibraryDetailTab::metadata);
    // The pane follows the store on the next turn of the loop.
    QTimer::singleShot(200, delegate.mainWindow(), [&delegate, tab, openMenu] {
        LibrarySidebarPanel *panel = inspector(delegate);
        if (!panel)
            return;
        panel->setMetadataTab(tab);
        if (!openMenu)
            return;
        if (QToolButton *plus = panel->addOptionButton(QStringLiteral("Tags")); plus && plus->menu())
            plus->menu()->popup(plus->mapToGlobal(QPoint(0, plus->height() + 2)));
    });
}

void showMergeView(AppDelegate &delegate)
{
    LibraryStore *store = storeOf(delegate);
    AppState *state = delegate.appState();
    if (!store || !state)
        return;
    CatalogDatabase &catalog = store->database();
    const Rows first = addItem(catalog, QStringLiteral("Attention Is All You Need"), QStringLiteral("Vaswani, A."),
                               QStringLiteral("2025-10-01T09:30:00.000Z"), QString::fromUtf8(kRecord), true);
    addItem(catalog, QStringLiteral("Attention is all you need"), QStringLiteral("Vaswani, A., Shazeer, N."),
            QStringLiteral("2025-11-12T16:05:00.000Z"), std::nullopt, false);
    addItem(catalog, QStringLiteral("Attention Is All You Need"), QString(), QStringLiteral("2025-12-01T08:00:00.000Z"),
            std::nullopt, false);
    store->invalidateCaches();
    store->setSelectedCollectionId(PDFCollection::duplicatesId);
    state->setSelectedLibraryItemIDs({QUuid::fromString(first.id)});
    state->setLibraryDetailTab(LibraryDetailTab::metadata);
}

void showDocumentPanel(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    if (!state)
        return;
    for (DocumentTab *tab : state->openTabs()) {
        if (tab->viewModel()->contentType() != ContentType::pdf)
            continue;
        state->selectTab(tab->id());
        tab->viewModel()->state()->setRightPanelMode(RightPanelMode::metadata);
        return;
    }
}

const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("inspector-info"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showInspector(d, MetadataInspectorTab::info, false); }},
    {.name = QStringLiteral("inspector-reference"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showInspector(d, MetadataInspectorTab::reference, false); }},
    {.name = QStringLiteral("inspector-option-menu"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showInspector(d, MetadataInspectorTab::info, true); }},
    {.name = QStringLiteral("duplicates-merge"), .withDocuments = false, .apply = showMergeView},
    {.name = QStringLiteral("document-item-panel"), .withDocuments = true, .apply = showDocumentPanel,
     .grabDelayMs = 2500},
}};

} // namespace inspector_scenes
} // namespace vesk
