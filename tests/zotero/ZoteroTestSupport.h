#pragma once

// Zotero data folders for the tests: "zotero.sqlite" built from the schema
// Zotero publishes (tests/fixtures/zotero-schema), with item types, fields
// and creator types inserted by name, then the rows a test asks for and
// the files of "storage/<key>/". Plus a run fixture over a real catalogue
// in a temporary HOME, a capture of the "zotero" log and a snapshot of a
// folder's bytes.

#include "../library/store/StoreTestSupport.h"

#include "citations/ReferenceService.h"
#include "import/LibraryCoverService.h"
#include "import/zotero/ZoteroMigrationService.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <utility>

struct sqlite3;

namespace vesk {
// Readable failures.
inline void PrintTo(const ZoteroMigrationProgress &p, std::ostream *os)
{
    *os << "(" << toRawValue(p.phase).toStdString() << ", " << p.current << ", " << p.total << ", \""
        << p.currentItemTitle.toStdString() << "\")";
}
inline void PrintTo(const ZoteroMigrationResult &r, std::ostream *os)
{
    *os << "{items " << r.itemCount << ", pdfs " << r.pdfCount << ", html " << r.htmlCount << ", collections "
        << r.collectionCount << ", tags " << r.tagCount << ", notes " << r.noteCount << ", skipped "
        << r.skippedDuplicates << ", errors [" << r.errors.join(QStringLiteral(" | ")).toStdString() << "]}";
}
} // namespace vesk

namespace vesk::test {

// "error: ..." / "info: ..." lines of the "zotero" category; hands every
// message on to the handler it replaced.
class ZoteroLogCapture final
{
public:
    ZoteroLogCapture();
    ~ZoteroLogCapture();
    ZoteroLogCapture(const ZoteroLogCapture &) = delete;
    ZoteroLogCapture &operator=(const ZoteroLogCapture &) = delete;
    [[nodiscard]] QStringList lines() const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static ZoteroLogCapture *s_current;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// Relative path -> bytes (folders as "<path>/"), links as "-> target".
[[nodiscard]] QMap<QString, QByteArray> snapshotFolder(const QString &folder);

// A Zotero database and its storage folder.
class ZoteroLibraryBuilder final
{
public:
    // Creates `dataFolder`/zotero.sqlite from the three schema files
    // (`withDeletedItems` false drops that table) and library 1.
    explicit ZoteroLibraryBuilder(QString dataFolder, bool withDeletedItems = true);
    ~ZoteroLibraryBuilder();
    ZoteroLibraryBuilder(const ZoteroLibraryBuilder &) = delete;
    ZoteroLibraryBuilder &operator=(const ZoteroLibraryBuilder &) = delete;

    [[nodiscard]] const QString &dataFolder() const { return m_dataFolder; }
    [[nodiscard]] QString databasePath() const { return m_dataFolder + QStringLiteral("/zotero.sqlite"); }

    using Fields = QList<std::pair<QString, std::optional<QString>>>;
    struct Creator
    {
        QString type = QStringLiteral("author");
        std::optional<QString> firstName;
        std::optional<QString> lastName;
        qint64 orderIndex = 0;
    };
    // A regular item; its key is made from the id unless given.
    qint64 addItem(const QString &typeName, const Fields &fields = {}, const QList<Creator> &creators = {},
                   std::optional<QString> key = {});
    void trashItem(qint64 itemID);
    qint64 addCollection(const QString &name, std::optional<qint64> parent = {}, std::optional<QString> key = {});
    void trashCollection(qint64 collectionID);
    void addToCollection(qint64 collectionID, qint64 itemID);
    qint64 addTag(qint64 itemID, const QString &name);
    qint64 addNote(qint64 parentItemID, const QString &html);
    // A child attachment (key K) with `path` stored as given; `file`, when
    // given, is written to storage/K/<fileName>.
    qint64 addAttachment(qint64 parentItemID, const QString &contentType, const std::optional<QString> &path,
                         const std::optional<QByteArray> &file = {}, const QString &fileName = QString(),
                         std::optional<QString> key = {});
    [[nodiscard]] QString keyOf(qint64 itemID);
    [[nodiscard]] QString storageFolder(const QString &key) const
    {
        return m_dataFolder + QStringLiteral("/storage/") + key;
    }
    void exec(const QString &sql);
    // Closes the builder's connection (reopened by the next call).
    void close();

private:
    sqlite3 *db();
    qint64 idFor(const QString &table, const QString &idColumn, const QString &nameColumn, const QString &name);
    qint64 valueId(const std::optional<QString> &value);
    qint64 insert(const QString &sql, const QList<std::optional<QString>> &args);

    QString m_dataFolder;
    sqlite3 *m_db = nullptr;
    int m_keys = 0;
};

// A catalogue and store in a temporary HOME, "~/Zotero" as the data folder.
class ZoteroRunFixture : public StoreFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    ZoteroLibraryBuilder &zotero();
    [[nodiscard]] QString zoteroFolder() const { return home.path() + QStringLiteral("/Zotero"); }
    // One run, waited for; reports collected in `reports`.
    ZoteroMigrationResult runImport(int busyTimeoutMs = 5000);
    [[nodiscard]] std::optional<LibraryItem> importedItem(const QString &zoteroKey);
    // "Tags" options as (name, colour), by position.
    [[nodiscard]] QList<std::pair<QString, QString>> tagOptions();

    QList<ZoteroMigrationProgress> reports;
    std::unique_ptr<ZoteroLogCapture> zoteroLog;
    std::unique_ptr<LibraryCoverService> covers;
    std::unique_ptr<ReferenceService> references;
    std::unique_ptr<ZoteroLibraryBuilder> m_zotero;
};

// A one-page PDF (MuPDF writes it) with `pages` pages.
[[nodiscard]] QByteArray smallPDF(int pages = 1);

} // namespace vesk::test
