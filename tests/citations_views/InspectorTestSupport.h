/*
 * Gives each widget test its own AppState and ways to write to the catalogue behind it. AppFixture
 * builds the state in SetUp, once the temporary HOME is in place, and in TearDown waits for
 * background indexing before the state goes away. addItem writes rows straight to the database and
 * files to disk, then drops the store's caches and reads the item back, which any other direct
 * write has to do as well if the store is to see it. LogCapture takes over Qt's process-wide
 * message handler for the life of the fixture.
 */
#pragma once

// A real application state (catalogue, store, reference service) in a
// temporary HOME, items written the way the application lays them out, PDFs
// made by the tests' PDF builder, and a capture of the log lines of every
// category ("<category>: <message>").

#include "support/TempHome.h"

#include "app/AppState.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "platform/db/DatabaseQueue.h"
#include "../platform/pdf/TestPDFBuilder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <memory>
#include <mutex>
#include <optional>

namespace inspector_test {

using namespace vesk;

// One instance may live at a time, since the handler finds its object through a single static
// pointer. While it is installed, messages are collected and not passed on to the previous
// handler, so they are missing from the test's output.
class LogCapture final
{
public:
    // The handler is installed before s_current is set. A message that arrives in between finds no
    // object and is dropped, so the handler never touches a half-built one.
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handler)) { s_current = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // "<category word>: <message>" for every line, e.g. "import: CrossRef lookup failed: ...".
    [[nodiscard]] QStringList lines() const
    {
        // Returns a copy made under the lock, so a test can walk the lines while other threads go
        // on logging.
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    [[nodiscard]] QStringList matching(const QString &prefix) const
    {
        QStringList out;
        for (const QString &line : lines())
            if (line.startsWith(prefix))
                out << line;
        return out;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (LogCapture *self = s_current) {
            QString category = context.category ? QString::fromUtf8(context.category) : QString();
            // Keeps the part after the last dot: a category "app.import" is recorded as "import",
            // and one without a dot stays whole.
            category = category.section(QLatin1Char('.'), -1);
            // Qt calls the handler on whichever thread logs, background work included, so the list
            // needs the lock.
            std::lock_guard lock(self->m_mutex);
            self->m_lines << category + QStringLiteral(": ") + message;
        }
        (void)type;
    }
    // Qt takes a plain function as its handler, which cannot carry an object, hence the static
    // pointer.
    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// The size and page count go into the row as given and are not measured from the content: the
// default file has 4 bytes on disk and 1000 in the catalogue.
struct FileSpec
{
    QString name = QStringLiteral("paper.pdf");
    QString contentType = QStringLiteral("pdf");
    QByteArray content = "data";
    qint64 size = 1000;
    qint64 pages = 0;
};

// An item has one PDF entry by default. Tests that need an item without attachments must say so
// with an empty files list. Optional values left unset are stored as NULL.
struct ItemSpec
{
    QString title = QStringLiteral("Quiet Rivers");
    QString author;
    QList<FileSpec> files{FileSpec{}};
    std::optional<QString> cslJson;
    std::optional<QString> citeKey;
    QString createdAt = QStringLiteral("2026-01-01T00:00:00.000Z");
    std::optional<QString> lastOpenedAt;
};

// A one-page-per-text PDF (Latin-1 texts).
inline QByteArray pdfWithPages(const QStringList &pageTexts)
{
    pdf::test::TestPDF spec;
    for (const QString &text : pageTexts)
        spec.pages.push_back(pdf::test::TestPage{.texts = {pdf::test::TestText{QPointF(72, 700), text}}});
    return pdf::test::buildPDF(spec);
}

class AppFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Built here and not as a plain member, so that nothing of the application starts before
        // the fixture's temporary HOME is set up.
        state = std::make_unique<AppState>();
        state->startServices();
        ASSERT_TRUE(state->libraryItemStore());
    }
    void TearDown() override
    {
        // Waits up to ten seconds for the indexing task, which could otherwise still be running
        // when the state and the temporary folder are torn down.
        EXPECT_TRUE(QTest::qWaitFor([this] { return state->isBackgroundIndexTaskDone(); }, 10000));
    }
    LibraryStore &store() { return *state->libraryItemStore(); }
    CatalogDatabase &catalog() { return *state->catalog(); }
    ReferenceService &references() { return *state->referenceService(); }

    LibraryItem addItem(const ItemSpec &spec = {})
    {
        const QString id = CatalogDatabase::newIdText();
        const QString key = CatalogDatabase::generateStorageKey();
        const QString now = CatalogDatabase::nowText();
        catalog().dbQueue().write([&](db::Database &db) {
            db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, cite_key, last_opened_at, "
                                      "created_at, updated_at) VALUES (?, 'local', ?, ?, ?, ?, ?, ?, ?)"),
                       {id, key, spec.title, spec.author, spec.citeKey ? QVariant(*spec.citeKey) : QVariant(),
                        spec.lastOpenedAt ? QVariant(*spec.lastOpenedAt) : QVariant(), spec.createdAt, now});
            // The first file of the list becomes the primary attachment, the rest are stored as
            // secondary ones.
            for (int i = 0; i < spec.files.size(); ++i) {
                const FileSpec &f = spec.files.at(i);
                const QString attachmentKey = CatalogDatabase::generateStorageKey();
                db.execute(QStringLiteral("INSERT INTO attachments (id, item_id, storage_key, file_name, content_type, "
                                          "file_size, page_count, is_primary, created_at, updated_at) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           {CatalogDatabase::newIdText(), id, attachmentKey, f.name, f.contentType, f.size, f.pages,
                            i == 0 ? 1 : 0, now, now});
                // The folder is derived from the item's and the attachment's storage keys, the
                // same keys as in the rows, so the application finds the file by its usual path.
                const QString folder = CatalogDatabase::attachmentDirectory(key, attachmentKey);
                QDir().mkpath(folder);
                QFile out(folder + QLatin1Char('/') + f.name);
                if (out.open(QIODevice::WriteOnly))
                    out.write(f.content);
            }
            if (spec.cslJson)
                db.execute(QStringLiteral("INSERT INTO citations (item_id, csl_json, created_at, updated_at) VALUES (?, ?, ?, ?)"),
                           {id, *spec.cslJson, now, now});
        });
        // The rows were written past the store, which may still hold an older picture. Without
        // this the read below could miss the new item.
        store().invalidateCaches();
        return *store().item(QUuid::fromString(id));
    }
    [[nodiscard]] LibraryItem fresh(const LibraryItem &item) { return *store().item(item.id); }
    // Ids are kept in the catalogue as upper-case text without braces. SQL that compares an item
    // id has to use this form or it matches no row.
    [[nodiscard]] static QString idText(const LibraryItem &item) { return item.id.toString(QUuid::WithoutBraces).toUpper(); }

    // The order of these members matters: they are destroyed from last to first, so the state
    // closes while the log still records and the folder still exists.
    test::TempHome home;
    LogCapture log;
    std::unique_ptr<AppState> state;
};

} // namespace inspector_test
