// Screenshot scenes of imports: the add-sources sheet after a refused file
// and a file already in the library, the library table showing a
// full-text hit with its page and passage, and the "Importing n of N" card
// of a folder import and of the table's batch, each at a two-digit file.
#include "../ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/StoreLinks.h"
#include "app/views/AppDelegate.h"
#include "app/views/CommandDialogs.h"
#include "import/ImportService.h"
#include "app/views/MainWindow.h"
#include "app/views/RootView.h"
#include "browser/AddSourcesModel.h"
#include "browser/views/AddSourcesSheet.h"
#include "app/AppBrowserImports.h"
#include "browser/views/LibraryRootView.h"
#include "browser/views/LibraryTableView.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/fulltext/FTSIndexService.h"
#include "library/model/PDFCollection.h"
#include "library/store/LibraryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

#include <atomic>
#include <chrono>
#include <thread>

namespace vesk {
namespace import_scenes {

// Pages of text MuPDF reads by repair (no cross-reference table).
QByteArray pagesOfText(const QList<QByteArray> &texts)
{
    QByteArray kids;
    for (int i = 0; i < texts.size(); ++i)
        kids += QByteArray::number(10 + 2 * i) + " 0 R ";
    QByteArray pdf = "%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
                     "2 0 obj <</Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(texts.size()) + ">> endobj\n"
                     "3 0 obj <</Type /Font /Subtype /Type1 /BaseFont /Helvetica>> endobj\n";
    for (int i = 0; i < texts.size(); ++i) {
        const QByteArray content = "BT /F1 14 Tf 72 700 Td (" + texts.at(i) + ") Tj ET";
        pdf += QByteArray::number(10 + 2 * i) + " 0 obj <</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
               "/Resources <</Font <</F1 3 0 R>>>> /Contents " + QByteArray::number(11 + 2 * i) + " 0 R>> endobj\n";
        pdf += QByteArray::number(11 + 2 * i) + " 0 obj <</Length " + QByteArray::number(content.size()) + ">> stream\n"
               + content + "\nendstream endobj\n";
    }
    return pdf + "trailer <</Root 1 0 R>>\n%%EOF\n";
}

QString writeInbox(const QString &name, const QByteArray &bytes)
{
    const QString folder = QDir::homePath() + QStringLiteral("/Downloads");
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return file.fileName();
}

LibraryRootView *libraryRoot(AppDelegate &delegate)
{
    MainWindow *window = delegate.mainWindow();
    if (!window || !window->rootView())
        return nullptr;
    return qobject_cast<LibraryRootView *>(window->rootView()->libraryLayer());
}

AppBrowserImports &imports(AppState *state)
{
    static AppBrowserImports shared(state);
    return shared;
}

// A paper imported, then a fake PDF and the same paper again.
void showRefusedAndDuplicate(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    state->setActiveTabID(std::nullopt);
    MainWindow *window = delegate.mainWindow();
    if (!window)
        return;
    auto *sheet = new AddSourcesSheet(state, &imports(state), window);
    sheet->setWindowFlags(Qt::Widget);
    const QString paper = writeInbox(QStringLiteral("quiet-rivers.pdf"),
                                     pagesOfText({"Rivers That Run Quiet", "Stones lie under them."}));
    const QString fake = writeInbox(QStringLiteral("saved-page.pdf"), "<!DOCTYPE html><html><title>A page</title></html>");
    sheet->model().importFiles({QUrl::fromLocalFile(paper)});
    sheet->model().importFiles({QUrl::fromLocalFile(fake), QUrl::fromLocalFile(paper)});
    sheet->adjustSize();
    sheet->resize(640, std::min(window->height() - 90, std::max(sheet->minimumHeight(), sheet->sizeHint().height())));
    sheet->move((window->width() - sheet->width()) / 2, 70);
    sheet->show();
    sheet->raise();
}

// The table while a full-text search shows a hit on page 3.
void showFullTextHit(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    state->setActiveTabID(std::nullopt);
    LibraryStore *store = state->libraryStore() ? state->libraryStore()->store() : nullptr;
    LibraryRootView *root = libraryRoot(delegate);
    if (!store || !root)
        return;
    store->setSelectedCollectionId(PDFCollection::allItemsId);
    const QString path = writeInbox(
        QStringLiteral("herons.pdf"),
        pagesOfText({"Herons of the River Delta", "Where the birds feed.", "A grey heron waits in the shallows at dawn."}));
    const std::optional<LibraryItem> item = imports(state).importFile(path);
    if (!item)
        return;
    FTSIndexService::SearchResult hit;
    hit.itemId = CatalogDatabase::uuidText(item->id);
    hit.excerpt = QStringLiteral("A grey heron waits in the shallows at dawn.");
    hit.chunkType = QStringLiteral("page");
    hit.pageStart = 2;
    hit.pageEnd = 2;
    store->setSearchText(QStringLiteral("heron"));
    store->setFullTextSearchActive(true);
    store->setFullTextSearchResults(QHash<QUuid, FTSIndexService::SearchResult>{{item->id, hit}});
    store->setFullTextSearchOrder(QList<QUuid>{item->id});
    root->table()->flushRebuild();
}

// `count` small papers in a new folder of the home.
QList<QUrl> writePapers(const QString &folderName, int count)
{
    const QString folder = QDir::homePath() + QLatin1Char('/') + folderName;
    QDir().mkpath(folder);
    QList<QUrl> urls;
    for (int i = 1; i <= count; ++i) {
        QFile file(folder + QStringLiteral("/paper-%1.pdf").arg(i, 3, 10, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly))
            file.write(pagesOfText({"Field notes " + QByteArray::number(i)}));
        urls << QUrl::fromLocalFile(file.fileName());
    }
    return urls;
}

// The import's worker stops at the staging of file `file` for a while, so
// the card is grabbed with that file in hand; then it goes on.
void holdAtFile(AppState *state, int file)
{
    auto *adapter = state ? dynamic_cast<LibraryStoreAdapter *>(state->libraryStore()) : nullptr;
    if (!adapter)
        return;
    auto staged = std::make_shared<std::atomic<int>>(0);
    adapter->fileImporter().onStep = [staged, file](ImportService::Step step, const QString &) {
        if (step == ImportService::Step::staged && ++*staged == file)
            std::this_thread::sleep_for(std::chrono::seconds(4));
    };
}

// Answers the folder chooser with one folder.
class ChosenFolder final : public CommandDialogs
{
public:
    explicit ChosenFolder(QString folder) : m_folder(std::move(folder)) {}
    QStringList chooseFiles(const FileChooserRequest &) override { return {m_folder}; }
    int runAlert(const ShellAlert &) override { return -1; }

private:
    QString m_folder;
};

// File > Import Folder... of 250 papers, at "Importing 12 of 250".
void showFolderImportCard(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    state->setActiveTabID(std::nullopt);
    const QList<QUrl> papers = writePapers(QStringLiteral("Field Notes"), 250);
    holdAtFile(state, 12);
    delegate.setCommandDialogs(std::make_unique<ChosenFolder>(QFileInfo(papers.first().toLocalFile()).absolutePath()));
    delegate.importFolder();
}

// Forty papers dropped on the library table, at "Importing 12 of 40".
void showTableImportCard(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    state->setActiveTabID(std::nullopt);
    LibraryRootView *root = libraryRoot(delegate);
    if (!root)
        return;
    holdAtFile(state, 12);
    (void)root->table()->importChosenURLs(writePapers(QStringLiteral("Dropped"), 40));
}

const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("add-sources-refused"), .withDocuments = false, .apply = showRefusedAndDuplicate},
    {.name = QStringLiteral("library-fulltext-hit"), .withDocuments = false, .apply = showFullTextHit},
    {.name = QStringLiteral("import-folder-progress"), .withDocuments = false, .apply = showFolderImportCard},
    {.name = QStringLiteral("library-import-progress"), .withDocuments = false, .apply = showTableImportCard},
}};

} // namespace import_scenes
} // namespace vesk
