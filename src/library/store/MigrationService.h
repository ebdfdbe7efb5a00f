#pragma once

// One-time import of a library kept by an earlier version of the
// application: an SQLite store of PDF documents, read read-only and never
// changed. Each document's file is copied into the data folder's storage
// and added through LibraryStore::insertItem. The preferences flag
// "vesklore.migration.v1.done" makes it run at most once, whatever the
// outcome. Blocking, on the store's thread (launch waits for it); never
// throws. Logs in the "migration" category.
//
// The earlier store may hold platform file bookmarks; they cannot be
// resolved here, so the stored file path is used instead.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace vesk {

class LibraryStore;
class Preferences;

namespace db {
class DatabaseQueue;
}

struct OldLibraryItem
{
    QUuid id;
    std::optional<QByteArray> bookmarkData;
    std::optional<QString> filePath;
    QString title;
    QString author;
    QDateTime dateAdded;
    std::optional<QDateTime> lastOpenedAt;
    qint32 pageCount = 0;
    qint64 fileSize = 0;
    std::optional<QByteArray> coverImageData;
};

class OldSQLiteReader final
{
public:
    explicit OldSQLiteReader(db::DatabaseQueue &store) : m_db(store) {}
    // The first of "ZPDFLIBRARYITEM", "PDFLibraryItem", "ZPDFLIBRARY_ITEM"
    // that gives at least one item.
    [[nodiscard]] QList<OldLibraryItem> readItems();
    // Rows of one of those tables; empty when the table cannot be read.
    [[nodiscard]] QList<OldLibraryItem> readTable(const QString &table);

private:
    db::DatabaseQueue &m_db;
};

class MigrationService final
{
public:
    static inline const QString doneFlag = QStringLiteral("vesklore.migration.v1.done");

    // `preferences` null: Preferences::shared().
    explicit MigrationService(LibraryStore &store, Preferences *preferences = nullptr);

    // Number of items migrated (0 when nothing was done).
    int migrateIfNeeded();
    // The places an earlier version kept its store, in the order tried.
    [[nodiscard]] static QStringList candidatePaths();
    [[nodiscard]] static std::optional<QString> findOldStore();
    int migrateStore(const QString &path);
    // True when the file was copied and the item inserted.
    bool migrateItem(const OldLibraryItem &item);

private:
    LibraryStore &m_store;
    Preferences *m_preferences;
};

} // namespace vesk
