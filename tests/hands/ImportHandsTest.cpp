// Imports driven by hands: a folder of real PDFs imported through File ▸
// Import Folder... and stopped by a real click on Cancel (or Escape) at
// chosen files, a menu opened by a real X click while the folder imports,
// the card's text and bar read from the screen, and "Import File..." of the
// library table through Qt's own file dialog with a typed path and Enter.
//
// The importer's worker tells the test where it is (ImportService::onStep)
// and, for the cancel cases, holds the file in hand until the main thread
// has answered the input sent from there: so "during file k" is exact, and
// a main thread that leaves input waiting shows as a Cancel never answered.
#include "HandsSupport.h"

#include "app/AppState.h"
#include "app/StoreLinks.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "browser/views/LibraryTableView.h"
#include "import/ImportService.h"
#include "library/store/LibraryStore.h"
#include "platform/pdf/PDFDocument.h"
#include "ui/controls/ProgressOverlay.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

constexpr int kLeastPDFs = 200;
const QString kCancelling = QStringLiteral("Cancelling\u2026");

// Real PDFs of under 2 MB from the installed documentation, in a fixed
// order; found once per process.
const QStringList &documentationPDFs()
{
    static const QStringList found = [] {
        // The files themselves (the documentation links many of them),
        // each content once: a second copy would be an item already there.
        QStringList paths;
        QDirIterator it(QStringLiteral("/usr/share/doc"), {QStringLiteral("*.pdf")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(QFileInfo(it.next()).canonicalFilePath());
            if (info.isFile() && info.size() > 0 && info.size() < 2 * 1024 * 1024 && info.isReadable())
                paths << info.absoluteFilePath();
        }
        std::sort(paths.begin(), paths.end());
        paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
        QStringList out;
        QSet<QByteArray> contents;
        for (const QString &path : paths) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            if (!contents.contains(QCryptographicHash::hash(file.read(65536), QCryptographicHash::Sha256)))
                out << path;
            file.seek(0);
            contents.insert(QCryptographicHash::hash(file.read(65536), QCryptographicHash::Sha256));
        }
        return out;
    }();
    return found;
}

// `count` of them under distinct names in `folder` (linked where the file
// system allows, else copied). False when there are not enough.
bool seedFolder(const QString &folder, int count)
{
    const QStringList &pdfs = documentationPDFs();
    if (pdfs.size() < count)
        return false;
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString target = QStringLiteral("%1/%2-%3").arg(folder).arg(i, 3, 10, QLatin1Char('0')).arg(QFileInfo(pdfs[i]).fileName());
        if (::link(QFile::encodeName(pdfs[i]).constData(), QFile::encodeName(target).constData()) != 0
            && !QFile::copy(pdfs[i], target))
            return false;
    }
    return true;
}

ImportService &importer(HandsApp &app)
{
    auto *adapter = dynamic_cast<LibraryStoreAdapter *>(app.state().libraryStore());
    EXPECT_NE(adapter, nullptr);
    return adapter->fileImporter();
}

// Where the worker is, from the worker: files staged and committed, and at
// the staging of each file of `holdAt` the input to send (from the worker's
// thread, as a person's click reaches the X server whatever the
// application is doing), then, when `hold`, the file in hand kept there
// until the test lets it go (or 5 s have passed).
struct WorkerGate
{
    // Set before install(), read only after.
    std::vector<int> holdAt;
    bool hold = false;
    std::function<void(int file)> send;

    std::atomic<int> staged{0};
    std::atomic<int> committed{0};
    std::atomic<int> reached{0};  // the last file of holdAt reached
    std::atomic<int> released{0}; // files up to this one go on
    std::chrono::steady_clock::time_point sentAt; // written before `reached`
    // What the worker waits for (`released`, and the test's own values)
    // changes under this, and the worker is woken.
    std::mutex mutex;
    std::condition_variable changed;

    // From the main thread: `set` runs under the lock, the worker wakes.
    template <class F>
    void change(F set)
    {
        {
            const std::lock_guard lock(mutex);
            set();
        }
        changed.notify_all();
    }
    void release(int file)
    {
        change([&] { released = file; });
    }
    // From the worker: false when `ready` did not come within `limit`.
    template <class F>
    bool waitFor(F ready, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, ready);
    }

    void install(ImportService &service)
    {
        service.onStep = [this](ImportService::Step step, const QString &) {
            if (step == ImportService::Step::committed) {
                ++committed;
                return;
            }
            const int file = ++staged;
            if (std::find(holdAt.begin(), holdAt.end(), file) == holdAt.end())
                return;
            if (send)
                send(file);
            sentAt = std::chrono::steady_clock::now();
            reached = file;
            if (hold)
                (void)waitFor([&] { return released >= file; }, 5s);
        };
    }
};

class FolderImportHands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = QDir::home().filePath(QStringLiteral("Papers"));
        if (!seedFolder(m_folder, kLeastPDFs))
            GTEST_SKIP() << "fewer than " << kLeastPDFs << " PDFs under 2 MB in /usr/share/doc (texlive-doc)";
    }

    // File ▸ Import Folder..., the folder's path typed into Qt's dialog and Enter.
    void startImport(HandsApp &app)
    {
        bool typed = false;
        app.whenShown<QFileDialog>([&](QFileDialog *shown) {
            const QPointer<QFileDialog> dialog(shown);
            app.type(m_folder);
            app.key(Qt::Key_Return);
            if (dialog && dialog->isVisible()) // Enter first closed the completion list
                app.key(Qt::Key_Return);
            typed = true;
        });
        ASSERT_TRUE(app.chooseMenu({QStringLiteral("File"), QStringLiteral("Import Folder...")}));
        ASSERT_TRUE(typed);
        ASSERT_TRUE(app.waitFor([&] { return app.delegate().folderImportOverlay() != nullptr; }))
            << "no import card";
    }

    [[nodiscard]] static bool importEnded(HandsApp &app)
    {
        return !app.delegate().folderImportOverlay() && app.state().importNotification().has_value();
    }

    // Everything a finished import left: `expected` items, each whole, all
    // in the folder's collection, and no staged folder.
    static void expectWholeItems(HandsApp &app, int expected)
    {
        LibraryStore *store = app.state().libraryStore()->store();
        const QList<LibraryItem> items = store->items();
        EXPECT_EQ(items.size(), expected);
        std::optional<QUuid> papers;
        for (const PDFCollection &collection : store->userCollections())
            if (collection.name == QLatin1String("Papers"))
                papers = collection.id;
        ASSERT_TRUE(papers) << "no collection for the folder";
        int inPapers = 0;
        for (const LibraryItem &item : items) {
            const Attachment *primary = item.primaryAttachment();
            ASSERT_NE(primary, nullptr) << qPrintable(item.title);
            const std::optional<QString> file = primary->filePath();
            EXPECT_TRUE(file && QFileInfo(*file).isFile() && QFileInfo(*file).size() > 0)
                << "a row without its stored file: " << qPrintable(item.title);
            for (const PDFCollection &collection : item.collections)
                if (collection.id == *papers)
                    ++inPapers;
        }
        EXPECT_EQ(inPapers, expected);
        const QDir storage(HandsApp::dataFolder() + QStringLiteral("/storage"));
        EXPECT_TRUE(storage.entryList({QStringLiteral(".staging-*")}, QDir::AllEntries | QDir::Hidden).isEmpty())
            << "a staged folder was left";
        EXPECT_EQ(storage.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), expected);
    }

    QString m_folder;
};

// --- Cancel at chosen files --------------------------------------------------

enum class Stop { click, doubleClick, escape };

struct CancelCase
{
    const char *name;
    int atFile; // the file in hand (its staging) when the input is sent; 0 = the last
    Stop stop;
};

class FolderImportCancel : public FolderImportHands, public ::testing::WithParamInterface<CancelCase>
{
};

TEST_P(FolderImportCancel, StopsAfterTheFileInHandAndKeepsEveryImportedFileWhole)
{
    HandsApp app;
    XInput input;
    ASSERT_TRUE(input.isOpen()) << "no XTest on the test's display";
    const CancelCase c = GetParam();
    const int at = c.atFile > 0 ? c.atFile : kLeastPDFs;

    // Where Cancel is, once the card shows; read on the main thread.
    std::atomic<int> cancelX{-1}, cancelY{-1};
    bool cancelSeen = false;
    WorkerGate gate;
    gate.holdAt = {at};
    gate.hold = true;
    gate.send = [&](int) {
        (void)gate.waitFor([&] { return cancelX >= 0; }, 2s);
        const QPoint p(cancelX, cancelY);
        if (c.stop == Stop::escape) {
            input.keyTap(XK_Escape);
            return;
        }
        input.clickAt(p);
        if (c.stop == Stop::doubleClick)
            input.clickAt(p);
    };
    gate.install(importer(app));
    // From the main thread's event loop: the card's Cancel button, and
    // whether the input reached it while the file is held (then the worker
    // goes on). A main thread that leaves input waiting lets the worker go
    // after its deadline without it.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ProgressOverlay *overlay = app.delegate().folderImportOverlay();
        if (!overlay)
            return;
        const QPoint centre = overlay->cancelButton()->mapToGlobal(overlay->cancelButton()->rect().center());
        gate.change([&] {
            cancelX = centre.x();
            cancelY = centre.y();
        });
        if (overlay->message() == kCancelling) {
            cancelSeen = true;
            gate.release(gate.reached.load());
        }
    });
    watch.start(2);

    ASSERT_NO_FATAL_FAILURE(startImport(app));
    ASSERT_TRUE(app.waitFor([&] { return importEnded(app); }, 120000)) << "the import never ended";
    watch.stop();
    importer(app).onStep = {};

    EXPECT_EQ(gate.reached.load(), at);
    EXPECT_TRUE(cancelSeen) << "the Cancel was not answered while file " << at << " was in hand";
    // The file in hand was finished, and no other begun.
    EXPECT_EQ(gate.committed.load(), at);
    EXPECT_EQ(gate.staged.load(), at);
    const QString notice = QStringLiteral("Imported %1 item%2 from \"Papers\"").arg(at).arg(at == 1 ? "" : "s");
    EXPECT_EQ(app.state().importNotification().value_or(QString()), notice);
    expectWholeItems(app, at);
}

INSTANTIATE_TEST_SUITE_P(
    Points, FolderImportCancel,
    ::testing::Values(CancelCase{"ClickOnTheFirstFile", 1, Stop::click}, CancelCase{"ClickEarly", 3, Stop::click},
                      CancelCase{"ClickInTheMiddle", kLeastPDFs / 2, Stop::click},
                      CancelCase{"ClickOnTheLastFile", 0, Stop::click},
                      CancelCase{"ClickedTwice", 40, Stop::doubleClick}, CancelCase{"Escape", 20, Stop::escape}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Input served during the import --------------------------------------------

TEST_F(FolderImportHands, AMenuClickDuringTheImportIsPaintedWhileTheFileIsInHand)
{
    HandsApp app;
    XInput input;
    ASSERT_TRUE(input.isOpen()) << "no XTest on the test's display";
    PaintClock paints;
    const HandsApp::MenuTitle file = app.menuTitle(QStringLiteral("File"));
    ASSERT_TRUE(file.menu);
    QMenu *menu = file.menu;
    const QPoint title = file.onScreen;

    WorkerGate gate;
    gate.holdAt = {5};
    gate.send = [&](int) { input.clickAt(title); };
    gate.install(importer(app));
    ASSERT_NO_FATAL_FAILURE(startImport(app));
    ASSERT_TRUE(app.waitFor([&] { return gate.reached == 5; }, 60000));
    const auto sent = gate.sentAt;
    ASSERT_TRUE(app.waitFor([&] { return menu->isVisible() || importEnded(app); }, 120000));
    const bool during = !importEnded(app) && gate.committed < kLeastPDFs;
    ASSERT_TRUE(app.waitFor(
        [&] { return paints.firstPaintAfter(sent, [menu](QWidget *w) { return w == menu; }).has_value(); }, 120000));
    const auto painted = *paints.firstPaintAfter(sent, [menu](QWidget *w) { return w == menu; });
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(painted - sent).count();
    EXPECT_TRUE(during) << "the menu opened only when the import had ended";
    // The 100 ms goal is the benchmark's (bench_import_input); this bound
    // only tells an answered click from one held to the end of a file's
    // import (seconds), also on a loaded machine.
    EXPECT_LE(ms, 1000) << "from the click to the menu's paint";

    // Closed again, and the import stopped the way a person stops it.
    app.key(Qt::Key_Escape);
    ASSERT_TRUE(app.waitFor([menu] { return !menu->isVisible(); }));
    if (ProgressOverlay *overlay = app.delegate().folderImportOverlay())
        app.click(overlay->cancelButton());
    ASSERT_TRUE(app.waitFor([&] { return importEnded(app); }, 120000));
    importer(app).onStep = {};
    expectWholeItems(app, gate.committed);
}

// --- The card read from the screen ---------------------------------------------

// The box of the pixels far from the image's corner colour (the text's ink).
QRect inkBox(const QImage &image)
{
    const QColor ground = image.pixelColor(0, 0);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                    + std::abs(c.blue() - ground.blue())
                > 150)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

TEST_F(FolderImportHands, TheCardShowsItsWholeTextAtTwoDigitsAndAFilledBarAfterTheFirstFile)
{
    HandsApp app;
    WorkerGate gate;
    gate.holdAt = {2, 12}; // one file done, then eleven
    gate.hold = true;
    gate.install(importer(app));
    ASSERT_NO_FATAL_FAILURE(startImport(app));
    ASSERT_TRUE(app.waitFor([&] { return gate.reached == 2; }, 60000)) << "the worker never reached file 2";
    const QPointer<ProgressOverlay> overlay = app.delegate().folderImportOverlay();
    ASSERT_TRUE(overlay) << "the import ended while file 2 was held";
    ASSERT_TRUE(app.waitFor(
        [&] { return overlay && overlay->message() == QStringLiteral("Importing 2 of %1").arg(kLeastPDFs); }));
    // The bar as the screen shows it: its left end filled, unlike its right.
    QProgressBar *bar = overlay->bar();
    app.waitFor([] { return false; }, 100); // the card's paint reaches the screen
    const QImage barShown = app.shown(bar);
    ASSERT_FALSE(barShown.isNull());
    const int midY = barShown.height() / 2;
    const QColor left = barShown.pixelColor(3, midY);
    const QColor right = barShown.pixelColor(barShown.width() - 4, midY);
    EXPECT_NE(left.rgb(), right.rgb()) << "the bar is empty after the first file";
    gate.release(2);

    // At two digits.
    ASSERT_TRUE(app.waitFor([&] { return gate.reached == 12; }, 60000)) << "the worker never reached file 12";
    ASSERT_TRUE(app.waitFor(
        [&] { return overlay && overlay->message() == QStringLiteral("Importing 12 of %1").arg(kLeastPDFs); }));
    app.waitFor([] { return false; }, 100);
    QLabel *label = overlay->messageLabel();
    // The lines the text needs fit the label, and the label the card.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_TRUE(overlay->card()->rect().contains(label->geometry())) << "the message reaches out of the card";
    // On the screen: the text's ink as wide and as tall as the same text
    // drawn whole on one line (a line wrapped into a one-line height shows
    // the halves of two shorter lines).
    const QImage text = app.shown(label);
    ASSERT_FALSE(text.isNull());
    QLabel whole(label->text());
    whole.setFont(label->font());
    whole.setPalette(label->palette());
    whole.setContentsMargins(8, 8, 8, 8);
    whole.adjustSize();
    const QRect wanted = inkBox(whole.grab().toImage());
    const QRect shownInk = inkBox(text);
    ASSERT_FALSE(wanted.isEmpty());
    EXPECT_NEAR(shownInk.width(), wanted.width(), 2) << "the text shown is not the whole line";
    EXPECT_NEAR(shownInk.height(), wanted.height(), 2) << "the text shown is cut in height";
    gate.release(12);

    ASSERT_TRUE(overlay);
    app.click(overlay->cancelButton());
    ASSERT_TRUE(app.waitFor([&] { return importEnded(app); }, 120000));
    importer(app).onStep = {};
}

// --- "Import File..." through Qt's own dialog --------------------------------------

struct FileDialogCase
{
    const char *name;
    QStringList files; // in the folder "Chosen"
};

class ImportFileHands : public ::testing::TestWithParam<FileDialogCase>
{
protected:
    void SetUp() override
    {
        // As on a desktop without a portal or platform theme: Qt's own dialog.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    }
    void TearDown() override { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false); }
};

TEST_P(ImportFileHands, TypedNamesAndEnterImportTheChosenFiles)
{
    const FileDialogCase c = GetParam();
    const QString folder = QDir::home().filePath(QStringLiteral("Chosen"));
    QDir().mkpath(folder);
    int pages = 1;
    for (const QString &name : c.files) {
        auto document = pdf::PDFDocument::create();
        for (int i = 0; i < pages; ++i)
            document->insertBlankPage(QSizeF(612, 792), i);
        document->write(folder + QLatin1Char('/') + name);
        ++pages; // each file its own content
    }
    HandsApp app;
    const QList<LibraryTableView *> tables = app.findAll<LibraryTableView>();
    ASSERT_EQ(tables.size(), 1) << "the library table is not shown";
    QWidget *viewport = tables.first()->tree()->viewport();

    bool answered = false;
    bool ownDialog = false;
    app.whenShown<QFileDialog>([&](QFileDialog *shown) {
        // Closed, it goes: each step looks whether it is still there.
        const QPointer<QFileDialog> dialog(shown);
        answered = true;
        // Qt's own: a dialog of widgets, its name field among them.
        ownDialog = shown->findChild<QLineEdit *>() != nullptr && shown->findChild<QLineEdit *>()->isVisible();
        if (c.files.size() == 1) {
            app.type(folder + QLatin1Char('/') + c.files.first());
        } else {
            // Into the folder, then the names as Qt's dialog takes several.
            app.type(folder);
            app.key(Qt::Key_Return);
            if (dialog && dialog->directory().absolutePath() != folder)
                app.key(Qt::Key_Return);
            ASSERT_TRUE(dialog && dialog->isVisible()) << "the folder's path closed the dialog";
            QStringList quoted;
            for (const QString &name : c.files)
                quoted << u'"' + name + u'"';
            app.type(quoted.join(u' '));
        }
        app.key(Qt::Key_Return);
        if (dialog && dialog->isVisible()) // Enter first closed the completion list
            app.key(Qt::Key_Return);
    });
    // The empty area's menu, by a person's right click (real X input).
    XInput input;
    ASSERT_TRUE(input.isOpen()) << "no XTest on the test's display";
    input.clickAt(viewport->mapToGlobal(QPoint(viewport->width() / 2, 60)), 3);
    QMenu *menu = nullptr;
    ASSERT_TRUE(app.waitFor([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu != nullptr;
    })) << "no menu on the table's empty area";
    QAction *importFile = nullptr;
    for (QAction *a : menu->actions())
        if (a->text().remove(u'&') == QLatin1String("Import File..."))
            importFile = a;
    ASSERT_TRUE(importFile) << "no Import File... in the menu";
    app.click(menu, menu->actionGeometry(importFile).center());
    ASSERT_TRUE(app.waitFor([&] { return answered; }));
    EXPECT_TRUE(ownDialog) << "not Qt's own file dialog";
    ASSERT_TRUE(app.waitFor([&] { return !qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); }))
        << "the dialog stayed open";

    LibraryStore *store = app.state().libraryStore()->store();
    EXPECT_TRUE(app.waitFor([&] { return store->items().size() == c.files.size(); }))
        << "imported " << store->items().size() << " of " << c.files.size();
    QStringList names;
    const QList<LibraryItem> items = store->items();
    for (const LibraryItem &item : items)
        if (const Attachment *primary = item.primaryAttachment())
            names << primary->fileName;
    names.sort();
    QStringList expected = c.files;
    expected.sort();
    EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(Choices, ImportFileHands,
                         ::testing::Values(FileDialogCase{"OneFile", {QStringLiteral("report.pdf")}},
                                           FileDialogCase{"ThreeFiles",
                                                          {QStringLiteral("alpha.pdf"), QStringLiteral("beta.pdf"),
                                                           QStringLiteral("gamma.pdf")}}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk::test

