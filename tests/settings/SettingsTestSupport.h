#pragma once

// A real catalogue, library store and full-text index in the test's
// temporary HOME (each test runs in a process of its own), with helpers to
// add items with a primary attachment and chunks, and to read the settings.

#include "library/catalog/CatalogDatabase.h"
#include "library/fulltext/FTSDatabase.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"
#include "platform/db/DatabaseQueue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <memory>
#include <vector>

namespace vesk::settings_test {

inline QString dataFolder() { return QDir::homePath() + QStringLiteral("/Vesklore"); }

// The settings file's bytes, to show nothing was written.
inline QByteArray settingsBytes()
{
    Preferences::shared().sync();
    QFile file(Preferences::shared().filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        catalog = std::make_unique<CatalogDatabase>();
        store = std::make_unique<LibraryStore>(*catalog);
    }

    // An item whose primary attachment has this content type; its id.
    QString addItem(const QString &contentType = QStringLiteral("pdf"))
    {
        const QString id = CatalogDatabase::newIdText();
        const QString stamp = QStringLiteral("2026-01-01T00:00:00.000Z");
        catalog->dbQueue().write([&](db::Database &d) {
            d.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, created_at, updated_at) "
                                     "VALUES (?, 'local', ?, 'Item', ?, ?)"),
                      {id, CatalogDatabase::generateStorageKey(), stamp, stamp});
            d.execute(QStringLiteral("INSERT INTO attachments (id, item_id, storage_key, file_name, content_type, "
                                     "is_primary, created_at, updated_at) VALUES (?, ?, ?, 'f', ?, 1, ?, ?)"),
                      {CatalogDatabase::newIdText(), id, CatalogDatabase::generateStorageKey(), contentType, stamp,
                       stamp});
        });
        return id;
    }

    // `count` chunks of the item in the index file of the data folder.
    void addChunks(FTSDatabase &index, const QString &itemId, int count)
    {
        std::vector<FTSChunk> chunks;
        for (int i = 0; i < count; ++i) {
            FTSChunk chunk;
            chunk.itemId = itemId;
            chunk.chunkType = QStringLiteral("page");
            chunk.pageStart = i;
            chunk.pageEnd = i;
            chunk.chunkText = QStringLiteral("attention is all you need, page %1").arg(i);
            chunk.createdAt = QStringLiteral("2026-01-01T00:00:00.000Z");
            chunks.push_back(chunk);
        }
        (void)index.insertChunks(chunks);
    }

    std::unique_ptr<CatalogDatabase> catalog;
    std::unique_ptr<LibraryStore> store;
};

} // namespace vesk::settings_test
