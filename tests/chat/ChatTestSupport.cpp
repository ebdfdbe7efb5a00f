/*
 * Makes the ground the chat tests stand on: PDFs on disk, library items imported from them, and a
 * fake application state with tabs over real document models. `importPDF` writes a file and runs
 * it through the real importer; `openPDF` then reads the item's file into a document, links its
 * model to catalogue, store and state, and puts it in front. Background results arrive through the
 * event loop, so tests call `waitUntil` to turn it.
 */
#include "ChatTestSupport.h"

#include "app/DocumentSubModelSetup.h"
#include "citations/ReferenceService.h"
#include "import/ImportService.h"
#include "platform/pdf/TestPDFBuilder.h"
#include "viewer/DocumentViewModel.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace vesk::chat_test {

QString writePDF(const QString &path, int pages)
{
    pdf::test::TestPDF pdfFile;
    for (int i = 0; i < pages; ++i)
        pdfFile.pages.push_back(pdf::test::textPage({QStringLiteral("Page %1").arg(i + 1)}));
    pdf::test::writePDF(path, pdfFile);
    return path;
}

bool waitUntil(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one that already holds succeeds even with
    // `ms` at 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // `processEvents` leaves out deletions asked for with `deleteLater`, so they are sent by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

QList<OpenTabLink> FakeAppState::openTabLinks() const { return m_tabs; }

std::optional<OpenTabLink> FakeAppState::activeTabLink() const
{
    // An index equal to the number of tabs is already past the last one.
    if (!m_active || *m_active >= m_tabs.size())
        return std::nullopt;
    return m_tabs[*m_active];
}

DocumentViewModel *FakeAppState::openPDF(const LibraryItem &item)
{
    auto document = std::make_unique<VeskloreDocument>();
    const std::optional<QString> file = item.primaryFilePath();
    EXPECT_TRUE(file);
    try {
        document->readFromFile(file.value_or(QString()));
    } catch (const std::exception &error) {
        ADD_FAILURE() << "cannot read the item's PDF: " << error.what();
    }
    DocumentViewModel *model = document->documentViewModel();
    // Set before anyone reads the model's chat, which is made on first read from these values.
    model->setDatabase(m_catalog);
    model->setLibraryStore(m_store);
    model->setItemStorageKey(item.storageKey);
    model->setAppState(this);
    m_tabs.append(OpenTabLink{QUuid::createUuid(), model->title(), model});
    m_active = m_tabs.size() - 1;
    // Moving the pointer leaves the document where it is, so `model` stays valid in the tab and
    // for the caller.
    m_documents.push_back(std::move(document));
    return model;
}

QObject *FakeAppState::openLibraryItem(const LibraryItem &item)
{
    opened.append(item);
    return openPDF(item);
}

// The makers must be in place before a test asks a model for its chat.
ChatFixture::ChatFixture() { installDocumentSubModels(); }

ChatFixture::~ChatFixture() = default;

LibraryItem ChatFixture::importPDF(const QString &name, int pages, const std::optional<QString> &citeKey)
{
    std::optional<LibraryItem> item;
    {
        // Gone before the test goes on: it waits for the import's background work.
        const ReferenceService references(m_catalog.dbQueue());
        ImportService importer(m_store, references);
        // The name after the end marks each file apart: the same bytes would import as the item already there.
        const QString file = writePDF(path(name), pages);
        QFile out(file);
        if (out.open(QIODevice::Append))
            out.write("\n% " + name.toUtf8() + "\n");
        // Closing writes out the buffer, so the importer reads the file with its added line.
        out.close();
        item = importer.importFile(file, std::nullopt);
    }
    EXPECT_TRUE(item) << "import of " << name.toStdString();
    if (!item)
        return {};
    if (citeKey) {
        m_catalog.dbQueue().write([&](db::Database &db) {
            db.execute(QStringLiteral("UPDATE items SET cite_key = ? WHERE id = ?"),
                       {*citeKey, CatalogDatabase::uuidText(item->id)});
        });
        // The key was written past the store, whose cached items would still lack it. The copy in
        // hand is updated separately below.
        m_store.invalidateCaches();
        item->citeKey = citeKey;
    }
    return *item;
}

} // namespace vesk::chat_test
