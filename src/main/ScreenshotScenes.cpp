#include "ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "app/views/CommandPaletteController.h"
#include "app/views/CommandPalettePanel.h"
#include <QMenuBar>
#include "settings/views/SettingsWindow.h"
#include "search/views/WebSearchSettingsView.h"
#include "app/views/RootView.h"
#include "browser/AddSourcesModel.h"
#include "browser/views/AddSourcesSheet.h"
#include "app/AppBrowserImports.h"
#include "browser/views/LibraryRootView.h"
#include "browser/views/LibrarySidebarView.h"
#include "browser/views/SidebarSheets.h"
#include "browser/views/LibraryTableView.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "platform/db/DatabaseQueue.h"
#include "citations/ReferenceService.h"
#include "import/LibraryCoverService.h"
#include "import/zotero/views/ZoteroImportProgressView.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include "viewer/DocumentViewModel.h"
#include "viewer/ViewerViewModel.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/views/popups/AreaSelectionPopup.h"
#include "viewer/views/popups/TextSelectionPopup.h"
#include "viewer/views/PDFAnnotationHooks.h"
#include "viewer/views/PDFViewCoordinator.h"
#include "viewer/views/PDFTabHost.h"
#include "viewer/views/VeskloreView.h"
#include "viewer/views/sidebars/SearchSidebarView.h"
#include "app/views/MainWindow.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <QToolButton>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace vesk {

namespace {

// Annotation scenes, defined at the end of the file.
void showAnnotationPageMenuScene(AppDelegate &delegate);
void showAnnotationMenuScene(AppDelegate &delegate);
void showAnnotationPanelScene(AppDelegate &delegate);

DocumentTab *frontPDFTab(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    for (DocumentTab *tab : state->openTabs()) {
        if (tab->content() == TabContentKind::pdf) {
            state->setActiveTabID(tab->id());
            return tab;
        }
    }
    return nullptr;
}

// The PDF tab in front in a display mode, with a find match shown.
void showPDFScene(AppDelegate &delegate, PDFDisplayMode mode)
{
    DocumentTab *tab = frontPDFTab(delegate);
    if (!tab)
        return;
    DocumentViewModel *model = tab->viewModel();
    model->state()->setDisplayMode(mode);
    model->state()->setRightPanelMode(std::nullopt);
    QCoro::Task<void> find = model->viewer()->search(QStringLiteral("attention"));
    Q_UNUSED(find); // finishes on its own; the grab comes later
}

// The settings window open on one tab.
SettingsWindow *showSettingsScene(AppDelegate &delegate, const QString &tab)
{
    delegate.showSettingsWindow();
    SettingsWindow *window = delegate.settingsWindow();
    if (window)
        window->selectTab(tab);
    return window;
}

// The web-search page with Brave's key group open.
void showWebSearchScene(AppDelegate &delegate)
{
    SettingsWindow *window = showSettingsScene(delegate, QStringLiteral("webSearch"));
    if (!window)
        return;
    if (auto *toggle = window->findChild<QToolButton *>(WebSearchSettingsView::kGroupToggleName
                                                        + QStringLiteral("web-search-brave")))
        toggle->setChecked(true);
}
void showLibraryTableScene(AppDelegate &delegate);
void showLibraryStatisticsScene(AppDelegate &delegate);
void showAddSourcesScene(AppDelegate &delegate);
void showSidebarCollectionsScene(AppDelegate &delegate);
void showSidebarTagsScene(AppDelegate &delegate);
void showSidebarSheetScene(AppDelegate &delegate, int which);
void showMainMenuScene(AppDelegate &delegate, const QString &title);
void showCommandPaletteScene(AppDelegate &delegate);
void showZoteroImportScene(AppDelegate &delegate, bool finished);
void showDocumentSidebarScene(AppDelegate &delegate, SidebarMode mode);
void showPresentationScene(AppDelegate &delegate);
void showTextPopupScene(AppDelegate &delegate);
void showAreaPopupScene(AppDelegate &delegate);

const std::vector<std::pair<QString, std::function<void(AppDelegate &)>>> &screenshotScenes()
{
    static const std::vector<std::pair<QString, std::function<void(AppDelegate &)>>> scenes{
        {QStringLiteral("pdf-continuous"),
         [](AppDelegate &d) { showPDFScene(d, PDFDisplayMode::singlePageContinuous); }},
        {QStringLiteral("pdf-two-up"), [](AppDelegate &d) { showPDFScene(d, PDFDisplayMode::twoUpContinuous); }},
        {QStringLiteral("settings-web-search"), &showWebSearchScene},
        {QStringLiteral("library-table"), showLibraryTableScene},
        {QStringLiteral("library-statistics"), showLibraryStatisticsScene},
        {QStringLiteral("library-add-sources"), showAddSourcesScene},
        {QStringLiteral("annotation-page-menu"), showAnnotationPageMenuScene},
        {QStringLiteral("annotation-menu"), showAnnotationMenuScene},
        {QStringLiteral("annotation-panel"), showAnnotationPanelScene},
        {QStringLiteral("sidebar-collections"), showSidebarCollectionsScene},
        {QStringLiteral("sidebar-tags"), showSidebarTagsScene},
        {QStringLiteral("sidebar-new-tag"), [](AppDelegate &d) { showSidebarSheetScene(d, 0); }},
        {QStringLiteral("sidebar-new-collection"), [](AppDelegate &d) { showSidebarSheetScene(d, 1); }},
        {QStringLiteral("sidebar-smart-collection"), [](AppDelegate &d) { showSidebarSheetScene(d, 2); }},
        {QStringLiteral("menu-file"), [](AppDelegate &d) { showMainMenuScene(d, QStringLiteral("File")); }},
        {QStringLiteral("menu-view"), [](AppDelegate &d) { showMainMenuScene(d, QStringLiteral("View")); }},
        {QStringLiteral("command-palette"), showCommandPaletteScene},
        {QStringLiteral("zotero-import-running"), [](AppDelegate &d) { showZoteroImportScene(d, false); }},
        {QStringLiteral("zotero-import-errors"), [](AppDelegate &d) { showZoteroImportScene(d, true); }},
        // The document sidebars and presentation mode.
        {QStringLiteral("document-sidebar-thumbnails"), [](AppDelegate &d) { showDocumentSidebarScene(d, SidebarMode::thumbnails); }},
        {QStringLiteral("document-sidebar-outline"), [](AppDelegate &d) { showDocumentSidebarScene(d, SidebarMode::outline); }},
        {QStringLiteral("document-sidebar-annotations"), [](AppDelegate &d) { showDocumentSidebarScene(d, SidebarMode::annotations); }},
        {QStringLiteral("document-sidebar-search"), [](AppDelegate &d) { showDocumentSidebarScene(d, SidebarMode::search); }},
        {QStringLiteral("document-presentation"), showPresentationScene},
        // Selection popups, each with its palette open.
        {QStringLiteral("popup-text"), showTextPopupScene},
        {QStringLiteral("popup-area"), showAreaPopupScene},
    };
    return scenes;
}

std::vector<ScreenshotScene> &registeredScenes()
{
    static std::vector<ScreenshotScene> scenes;
    return scenes;
}

const ScreenshotScene *registeredScene(const QString &name)
{
    for (const ScreenshotScene &scene : registeredScenes()) {
        if (scene.name == name)
            return &scene;
    }
    return nullptr;
}

} // namespace

ScreenshotSceneRegistration::ScreenshotSceneRegistration(std::vector<ScreenshotScene> scenes)
{
    for (ScreenshotScene &scene : scenes)
        registeredScenes().push_back(std::move(scene));
}

DocumentTab *showFirstTab(AppDelegate &delegate, ContentType type)
{
    AppState *state = delegate.appState();
    if (!state)
        return nullptr;
    for (DocumentTab *tab : state->openTabs()) {
        if (tab->viewModel()->contentType() != type)
            continue;
        state->selectTab(tab->id());
        return tab;
    }
    return nullptr;
}

void printScreenshotSceneList()
{
    for (const ScreenshotScene &scene : registeredScenes())
        std::printf("%s\t%s\n", qPrintable(scene.name), scene.withDocuments ? "documents" : "library");
    std::fflush(stdout);
}

int screenshotGrabDelay(const QString &name)
{
    if (const ScreenshotScene *scene = registeredScene(name))
        return scene->grabDelayMs;
    return 1400;
}

bool applyScreenshotScene(AppDelegate &delegate, const QString &name)
{
    for (const auto &[sceneName, apply] : screenshotScenes()) {
        if (sceneName == name) {
            apply(delegate);
            return true;
        }
    }
    if (const ScreenshotScene *scene = registeredScene(name)) {
        scene->apply(delegate);
        return true;
    }
    return false;
}

QWidget *screenshotWindow(AppDelegate &delegate, const QString &name)
{
    if (const ScreenshotScene *scene = registeredScene(name); scene && scene->window) {
        if (QWidget *window = scene->window(delegate))
            return window;
    }
    if (name.startsWith(QLatin1String("settings-")) && delegate.settingsWindow())
        return delegate.settingsWindow();
    return delegate.mainWindow();
}

} // namespace vesk

// --- Library browser scenes -------------------------------------------------

namespace vesk {
namespace {

// A small library of papers, pages, notes and recordings, written once.
void seedLibraryScene(AppState &state)
{
    LibraryStore *store = state.libraryStore() ? state.libraryStore()->store() : nullptr;
    if (!store || !state.catalog())
        return;
    store->setSelectedCollectionId(PDFCollection::allItemsId);
    if (store->items().size() >= 6)
        return;
    struct Seed
    {
        const char *title;
        const char *author;
        const char *type;
        const char *status;
        const char *added;
        QStringList files;
    };
    const QList<Seed> seeds{
        {"Deep Residual Learning for Image Recognition", "Kaiming He, Xiangyu Zhang", "pdf", "none",
         "2025-11-03T09:00:00.000Z", {"resnet.pdf", "resnet-supplement10.pdf", "resnet-supplement9.pdf"}},
        {"BERT: Pre-training of Deep Bidirectional Transformers", "Jacob Devlin, Ming-Wei Chang", "pdf", "none",
         "2026-01-12T09:00:00.000Z", {"bert.pdf", "bert-slides.pdf"}},
        {"Scaling Laws for Neural Language Models", "Jared Kaplan", "pdf", "none", "2026-02-20T09:00:00.000Z",
         {"scaling.pdf"}},
        {"The Annotated Transformer", "Harvard NLP", "html", "none", "2026-03-02T09:00:00.000Z", {"annotated.html"}},
        {"Lab meeting, week 12", "", "audio", "transcribed", "2026-03-09T09:00:00.000Z", {"meeting.m4a"}},
        {"Interview with the reviewers", "", "audio", "failed", "2026-03-10T09:00:00.000Z", {"interview.m4a"}},
        {"Ideas for the next chapter", "", "markdown", "none", "2026-03-11T09:00:00.000Z", {"note.md"}},
    };
    state.catalog()->dbQueue().write([&](db::Database &db) {
        for (const Seed &seed : seeds) {
            const QString id = CatalogDatabase::newIdText();
            const QString key = CatalogDatabase::generateStorageKey();
            db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, processing_status, "
                                      "created_at, updated_at) VALUES (?, 'local', ?, ?, ?, ?, ?, ?)"),
                       {id, key, QString::fromUtf8(seed.title), QString::fromUtf8(seed.author),
                        QString::fromUtf8(seed.status), QString::fromUtf8(seed.added), QString::fromUtf8(seed.added)});
            for (int i = 0; i < seed.files.size(); ++i)
                db.execute(QStringLiteral("INSERT INTO attachments (id, item_id, storage_key, file_name, content_type, "
                                          "file_size, page_count, is_primary, created_at, updated_at) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           {CatalogDatabase::newIdText(), id, CatalogDatabase::generateStorageKey(), seed.files.at(i),
                            QString::fromUtf8(seed.type), 850000 + 120000 * i, 12 - i, i == 0 ? 1 : 0,
                            QString::fromUtf8(seed.added), QString::fromUtf8(seed.added)});
        }
    });
    store->invalidateCaches();
}

LibraryRootView *libraryRoot(AppDelegate &delegate)
{
    MainWindow *window = delegate.mainWindow();
    if (!window || !window->rootView())
        return nullptr;
    return qobject_cast<LibraryRootView *>(window->rootView()->libraryLayer());
}

// The table with every row open and a type filter set.
void showLibraryTableScene(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    seedLibraryScene(*state);
    state->setActiveTabID(std::nullopt);
    LibraryStore *store = state->libraryStore()->store();
    store->setSelectedTypes({QStringLiteral("pdf"), QStringLiteral("audio"), QStringLiteral("html")});
    LibraryRootView *root = libraryRoot(delegate);
    if (!root)
        return;
    root->table()->flushRebuild();
    root->table()->tree()->expandAll();
    const QList<LibraryItem> items = store->filteredItems();
    if (!items.isEmpty())
        state->setSelectedLibraryItemIDs({items.front().id});
}

// The statistics of the whole library in the detail pane.
void showLibraryStatisticsScene(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    seedLibraryScene(*state);
    state->setActiveTabID(std::nullopt);
    state->setSelectedLibraryItemIDs({});
    state->setLibraryDetailTab(LibraryDetailTab::metadata);
}

// The add-sources sheet with a few rows, laid inside the window so the
// grab shows it.
void showAddSourcesScene(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    seedLibraryScene(*state);
    state->setActiveTabID(std::nullopt);
    LibraryRootView *root = libraryRoot(delegate);
    MainWindow *window = delegate.mainWindow();
    if (!root || !window)
        return;
    static AppBrowserImports imports(state);
    auto *sheet = new AddSourcesSheet(state, &imports, window);
    sheet->setWindowFlags(Qt::Widget);
    QStringList files;
    const QDir storage(CatalogDatabase::dataDirectory() + QStringLiteral("/storage"));
    for (const QFileInfo &folder : storage.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QFileInfo &file : QDir(folder.filePath()).entryInfoList(QDir::Files))
            files << file.filePath();
    QList<QUrl> urls;
    for (const QString &file : files)
        urls << QUrl::fromLocalFile(file);
    urls << QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Downloads/slides.key"));
    QCoro::waitFor(sheet->model().importFiles(urls));
    sheet->linksBox()->setPlainText(QStringLiteral("https://arxiv.org/abs/1706.03762\nexample.org/paper.pdf"));
    sheet->adjustSize();
    sheet->resize(640, std::max(sheet->minimumHeight(), 560));
    sheet->move((window->width() - sheet->width()) / 2, 70);
    sheet->show();
    sheet->raise();
}

} // namespace
} // namespace vesk

// --- Annotation scenes ------------------------------------------------------

namespace vesk {

namespace {

// The PDF tab in front with a highlight over the first lines of its text.
PDFTabHost *pdfTabWithHighlight(AppDelegate &delegate)
{
    DocumentTab *tab = frontPDFTab(delegate);
    if (!tab || !tab->pdfDocument() || !tab->pdfDocument()->pdfDocument() || !delegate.mainWindow())
        return nullptr;
    DocumentViewModel *model = tab->viewModel();
    model->state()->setRightPanelMode(std::nullopt);
    const auto pdf = tab->pdfDocument()->pdfDocument();
    if (const auto page = pdf->page(0)) {
        const QString text = page->string();
        const int start = std::max(0, int(text.indexOf(QStringLiteral("The dominant"))));
        const int end = int(text.indexOf(QStringLiteral("line 2.")));
        model->annotation()->setStrokeColor(QColor::fromRgbF(1.0f, 0.831f, 0.0f));
        model->annotation()->addHighlight(pdf->selection(0, start, 0, end > start ? end + 6 : start + 40));
    }
    for (PDFTabHost *view : delegate.mainWindow()->findChildren<PDFTabHost *>())
        if (view->viewModel() == model)
            return view;
    return nullptr;
}

// A menu drawn inside the window (a popup menu is a window of its own,
// which a grab of the main window would not show), with its submenu open.
void embedMenu(QWidget *window, QMenu *menu, QPoint at, const QString &submenu)
{
    menu->setParent(window, Qt::Widget);
    // What opening it does first (its items' symbols in the palette of now).
    emit menu->aboutToShow();
    menu->ensurePolished();
    menu->resize(menu->sizeHint());
    // Kept inside the window, with room for the open submenu below.
    int below = menu->height();
    for (QAction *action : menu->actions())
        if (action->text() == submenu && action->menu())
            below = std::max(below, menu->actionGeometry(action).top() + action->menu()->sizeHint().height());
    at.setY(std::max(0, std::min(at.y(), window->height() - below - 8)));
    menu->move(at);
    menu->show();
    menu->raise();
    for (QAction *action : menu->actions()) {
        if (action->text() != submenu || !action->menu())
            continue;
        menu->setActiveAction(action);
        QMenu *sub = action->menu();
        sub->setParent(window, Qt::Widget);
        emit sub->aboutToShow();
        sub->ensurePolished();
        sub->resize(sub->sizeHint());
        sub->move(at + QPoint(menu->width() - 4, menu->actionGeometry(action).top()));
        sub->show();
        sub->raise();
    }
}

void showMenuScene(AppDelegate &delegate, bool overAnnotation)
{
    PDFTabHost *host = pdfTabWithHighlight(delegate);
    if (!host)
        return;
    // Once the pages are laid out.
    QTimer::singleShot(500, host, [host, overAnnotation, window = delegate.mainWindow()] {
        auto *hooks = dynamic_cast<PDFAnnotationHooks *>(host->coordinator()->hooks());
        VeskloreView *view = host->view();
        if (!hooks || !view->document())
            return;
        const auto marks = view->document()->page(0)->annotations();
        QPointF pagePoint(300, 490); // bare page between the text and the figures
        if (overAnnotation && !marks.empty())
            pagePoint = marks.front().bounds.center();
        const QPointF viewportPoint = view->viewportPointFromPage(0, pagePoint);
        QMenu *menu = hooks->contextMenu(view, viewportPoint);
        const QPoint at = window->mapFromGlobal(view->viewport()->mapToGlobal(viewportPoint.toPoint()));
        embedMenu(window, menu, at, overAnnotation ? QStringLiteral("Color") : QStringLiteral("Annotation Color"));
    });
}

void showAnnotationPageMenuScene(AppDelegate &delegate) { showMenuScene(delegate, false); }
void showAnnotationMenuScene(AppDelegate &delegate) { showMenuScene(delegate, true); }

void showAnnotationPanelScene(AppDelegate &delegate)
{
    PDFTabHost *host = pdfTabWithHighlight(delegate);
    if (!host)
        return;
    DocumentViewModel *model = host->viewModel();
    const auto marks = model->document()->pdfDocument()->page(0)->annotations();
    if (!marks.empty()) {
        model->annotation()->updateContents(marks.front(), QStringLiteral("Scaled dot-product attention"));
        model->state()->setSelectedAnnotation(model->annotation()->currentAnnotation(marks.front()));
    }
    model->state()->setRightPanelMode(RightPanelMode::metadata);
}

} // namespace
} // namespace vesk

// --- Library sidebar scenes -------------------------------------------------

namespace vesk {
namespace {

// Collections two levels deep, a smart one, and a small tag hierarchy.
void seedSidebarScene(AppState &state)
{
    seedLibraryScene(state);
    LibraryStore *store = state.libraryStore() ? state.libraryStore()->store() : nullptr;
    if (!store || !store->userCollections().isEmpty())
        return;
    const std::optional<PDFCollection> thesis = store->createCollection(QStringLiteral("Thesis"));
    (void)store->createCollection(QStringLiteral("Reading Group"));
    (void)store->createCollection(QStringLiteral("Teaching"));
    (void)store->createSmartCollection(QStringLiteral("Recent PDFs"), QStringLiteral("magnifyingglass"), {});
    if (thesis) {
        store->createSubcollection(QStringLiteral("Chapter 1"), *thesis);
        store->createSubcollection(QStringLiteral("Chapter 2"), *thesis);
    }
    if (const auto tags = store->tagsProperty()) {
        const QList<std::pair<QString, QString>> seeds{
            {QStringLiteral("Research/AI"), QStringLiteral("64B5F6")},
            {QStringLiteral("Research/ML"), QStringLiteral("81C784")},
            {QStringLiteral("Research/ML/Vision"), QStringLiteral("BA68C8")},
            {QStringLiteral("To Cite"), QStringLiteral("E57373")},
            {QStringLiteral("Background"), QStringLiteral("FFD54F")},
        };
        for (const auto &[name, hex] : seeds)
            store->addPropertyOption(tags->id, name, hex);
        const QList<LibraryItem> items = store->items();
        const auto fresh = store->tagsProperty();
        if (fresh && items.size() >= 3 && fresh->options.size() >= 2) {
            store->setItemSelectValue(items[0].id, *fresh, fresh->options[0].id);
            store->setItemSelectValue(items[1].id, *fresh, fresh->options[0].id);
            store->setItemSelectValue(items[2].id, *fresh, fresh->options[1].id);
        }
    }
}

LibrarySidebarView *sidebarOf(AppDelegate &delegate)
{
    LibraryRootView *root = libraryRoot(delegate);
    return root ? qobject_cast<LibrarySidebarView *>(root->sidebar()) : nullptr;
}

void showSidebarCollectionsScene(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    seedSidebarScene(*state);
    state->setActiveTabID(std::nullopt);
    LibrarySidebarView *sidebar = sidebarOf(delegate);
    if (!sidebar)
        return;
    for (const PDFCollection &c : state->libraryStore()->store()->topLevelCollections()) {
        if (c.name == QLatin1String("Thesis")) {
            sidebar->expandCollection(c.id);
            if (!c.subcollections.isEmpty())
                sidebar->selectCollection(c.subcollections.first().id);
        }
    }
}

void showSidebarTagsScene(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    seedSidebarScene(*state);
    state->setActiveTabID(std::nullopt);
    LibrarySidebarView *sidebar = sidebarOf(delegate);
    if (!sidebar)
        return;
    // Counted here so the sidebar shows them at once (it counts beside the
    // main thread when the store holds none) and a tag can be selected now.
    (void)state->libraryStore()->store()->tagOptionsWithCounts();
    sidebar->setSidebarMode(LibrarySidebarMode::tags);
    if (!sidebar->tagForest().empty())
        for (const TagNode &node : sidebar->tagForest())
            if (node.option) {
                sidebar->selectTagNode(node);
                break;
            }
}

// A sheet laid inside the window so the grab shows it.
void showSidebarSheetScene(AppDelegate &delegate, int which)
{
    AppState *state = delegate.appState();
    seedSidebarScene(*state);
    state->setActiveTabID(std::nullopt);
    MainWindow *window = delegate.mainWindow();
    LibraryStore *store = state->libraryStore()->store();
    if (!window || !store)
        return;
    QDialog *sheet = nullptr;
    if (which == 0) {
        auto *tag = new TagEditorSheet(store, window);
        tag->nameField->setText(QStringLiteral("Research/Robotics"));
        tag->selectColor(QStringLiteral("4DB6AC"));
        sheet = tag;
    } else if (which == 1) {
        std::optional<PDFCollection> parent;
        for (const PDFCollection &c : store->topLevelCollections())
            if (c.name == QLatin1String("Thesis"))
                parent = c;
        sheet = new CollectionEditorSheet(store, std::nullopt, parent, window);
    } else {
        auto *smart = new SmartCollectionEditorSheet(store, std::nullopt, window);
        smart->nameField->setText(QStringLiteral("Unread papers"));
        smart->valueField(0)->setText(QStringLiteral("transformer"));
        smart->addCondition();
        smart->fieldPicker(1)->setCurrentIndex(smart->fieldPicker(1)->findText(QStringLiteral("Property")));
        smart->valueField(1)->setText(QStringLiteral("To Cite"));
        sheet = smart;
    }
    sheet->setWindowFlags(Qt::Widget);
    sheet->setAutoFillBackground(true);
    sheet->adjustSize();
    sheet->move((window->width() - sheet->width()) / 2, 70);
    sheet->show();
    sheet->raise();
}

} // namespace
} // namespace vesk

// --- Main menu, command palette and font picker scenes ----------------------
// --- Zotero import scenes ---------------------------------------------------
// --- Document sidebar scenes ------------------------------------------------
// --- Selection popup scenes -------------------------------------------------

namespace vesk {
namespace {

// One of the main menu's menus drawn inside the window below its title.
void showMainMenuScene(AppDelegate &delegate, const QString &title)
{
    MainWindow *window = delegate.mainWindow();
    if (!window || !window->menuBar())
        return;
    for (QAction *top : window->menuBar()->actions()) {
        if (top->text() != title || !top->menu())
            continue;
        const QRect at = window->menuBar()->actionGeometry(top);
        embedMenu(window, top->menu(), QPoint(at.left(), window->menuBar()->height()),
                  title == QLatin1String("File") ? QStringLiteral("Export As") : QString());
        window->menuBar()->setActiveAction(nullptr);
    }
}

// The palette over the PDF tab, narrowed to a few letters.
void showCommandPaletteScene(AppDelegate &delegate)
{
    CommandPaletteController *palette = delegate.commandPalette();
    palette->toggle();
    if (CommandPalettePanel *panel = palette->panel()) {
        panel->searchField()->setText(QStringLiteral("s"));
        palette->filterCommands(QStringLiteral("s"));
        panel->hoverRow(1);
    }
}

// The import sheet laid inside the window, running (items phase) or
// finished with errors; no run is started.
void showZoteroImportScene(AppDelegate &delegate, bool finished)
{
    AppState *state = delegate.appState();
    seedLibraryScene(*state);
    state->setActiveTabID(std::nullopt);
    MainWindow *window = delegate.mainWindow();
    LibraryStore *store = state->libraryStore()->store();
    if (!window || !store || !state->coverService() || !state->referenceService())
        return;
    auto *sheet = new ZoteroImportProgressView(QDir::homePath() + QStringLiteral("/Zotero"), *store,
                                               *state->coverService(), *state->referenceService(), [] {}, window);
    sheet->setStartsRunOnShow(false);
    if (finished) {
        ZoteroMigrationResult result;
        result.itemCount = 412;
        result.pdfCount = 287;
        result.htmlCount = 64;
        result.collectionCount = 23;
        result.tagCount = 118;
        result.noteCount = 95;
        result.skippedDuplicates = 2;
        result.errors << QStringLiteral("File copy failed: Attention Is All You Need")
                      << QStringLiteral("DB insert failed: A Survey of Retrieval-Augmented Generation")
                      << QStringLiteral("Note import failed for item 3F2504E0-4F89-11D3-9A0C-0305E82C3301");
        sheet->applyResult(result);
    } else {
        sheet->applyProgress({ZoteroMigrationPhase::items, 137, 412,
                              QStringLiteral("Deep Residual Learning for Image Recognition: a very long title shortened "
                                             "in the middle so that it fits on one line")});
    }
    sheet->setWindowFlags(Qt::Widget);
    sheet->setAutoFillBackground(true);
    sheet->adjustSize();
    sheet->move((window->width() - sheet->width()) / 2, 70);
    sheet->show();
    sheet->raise();
    if (finished) {
        if (auto *toggle = sheet->findChild<QToolButton *>(QStringLiteral("errorDetailsToggle")))
            toggle->setChecked(true);
        sheet->adjustSize();
    }
}

// The PDF tab in front with its left sidebar in one mode: the thumbnails
// on the second page, the outline, the annotations with a highlight and a
// note, the find with its matches.
void showDocumentSidebarScene(AppDelegate &delegate, SidebarMode mode)
{
    PDFTabHost *host = mode == SidebarMode::annotations ? pdfTabWithHighlight(delegate) : nullptr;
    DocumentTab *tab = frontPDFTab(delegate);
    if (!tab)
        return;
    DocumentViewModel *model = tab->viewModel();
    model->state()->setRightPanelMode(std::nullopt);
    model->state()->setSidebarVisible(true);
    model->state()->setSidebarMode(mode);
    if (mode == SidebarMode::thumbnails)
        model->viewer()->goToPage(1);
    if (mode == SidebarMode::annotations && host) {
        const auto marks = model->document()->pdfDocument()->page(0)->annotations();
        if (!marks.empty())
            model->annotation()->updateContents(marks.front(), QStringLiteral("Scaled dot-product attention"));
    }
    if (mode == SidebarMode::search) {
        QCoro::Task<void> find = model->viewer()->search(QStringLiteral("attention"));
        Q_UNUSED(find); // finishes on its own; the grab comes later
        if (MainWindow *window = delegate.mainWindow())
            for (auto *view : window->findChildren<SearchSidebarView *>())
                view->field()->setText(QStringLiteral("attention"));
    }
}

// The PDF tab in front presented one page at a time.
void showPresentationScene(AppDelegate &delegate)
{
    DocumentTab *tab = frontPDFTab(delegate);
    if (!tab)
        return;
    tab->viewModel()->state()->setRightPanelMode(std::nullopt);
    tab->viewModel()->enterPresentationMode();
    tab->viewModel()->viewer()->goToPage(1);
}

PDFTabHost *frontPDFViewer(AppDelegate &delegate)
{
    DocumentTab *tab = frontPDFTab(delegate);
    if (!tab || !delegate.mainWindow())
        return nullptr;
    tab->viewModel()->state()->setRightPanelMode(std::nullopt);
    for (PDFTabHost *view : delegate.mainWindow()->findChildren<PDFTabHost *>())
        if (view->viewModel() == tab->viewModel())
            return view;
    return nullptr;
}

// A line of the first page selected, its popup above it, the palette open.
void showTextPopupScene(AppDelegate &delegate)
{
    PDFTabHost *host = frontPDFViewer(delegate);
    if (!host)
        return;
    QTimer::singleShot(500, host, [host] {
        VeskloreView *view = host->view();
        if (!view->document())
            return;
        const auto page = view->document()->page(0);
        const QString text = page ? page->string() : QString();
        const int start = int(text.indexOf(QStringLiteral("The dominant")));
        if (start < 0)
            return;
        const int end = int(text.indexOf(QStringLiteral("line 3."), start));
        view->setCurrentSelection(page->selection(start, end > start ? end + 7 - start : 40));
        host->coordinator()->showSelectionPopup();
        if (auto *popup = host->window()->findChild<TextSelectionPopupPanel *>())
            popup->toggleColorSubPanel();
    });
}

// Snapshot mode with a region dragged over lines of the first page, its
// popup under it and the palette open.
void showAreaPopupScene(AppDelegate &delegate)
{
    PDFTabHost *host = frontPDFViewer(delegate);
    if (!host)
        return;
    host->viewModel()->state()->setEditorMode(EditorMode::snapshot);
    QTimer::singleShot(500, host, [host] {
        VeskloreView *view = host->view();
        if (!view->document())
            return;
        QWidget *viewport = view->viewport();
        const QPointF from = view->viewportPointFromPage(0, QPointF(66, 642));
        const QPointF to = view->viewportPointFromPage(0, QPointF(330, 548));
        const auto send = [viewport](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= 4; ++i)
            send(QEvent::MouseMove, from + (to - from) * (i / 4.0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        if (AreaSelectionPopupPanel *popup = AreaSelectionPopupPanel::current())
            popup->toggleColorSubPanel();
    });
}

} // namespace
void embedScreenshotMenu(QWidget *window, QMenu *menu, QPoint at, const QString &submenu)
{
    embedMenu(window, menu, at, submenu);
}

} // namespace vesk
