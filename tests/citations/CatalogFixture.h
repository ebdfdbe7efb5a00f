/*
 * Gives each test its own database and lets it write and read rows through one shared queue. The
 * catalogue is created in SetUp, once the temporary HOME member exists, so queue() and the helpers
 * built on it work only from SetUp onwards. Reads use plain SQL and return raw rows.
 */
#pragma once

// A fresh catalogue (the real schema and migrations) in a temporary HOME,
// with helpers to add item rows and read them back.

#include "library/catalog/CatalogDatabase.h"
#include "platform/db/DatabaseQueue.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vesk::test {

class CatalogFixture : public ::testing::Test
{
protected:
    void SetUp() override { catalog = std::make_unique<CatalogDatabase>(); }

    db::DatabaseQueue &queue() { return catalog->dbQueue(); }

    // Inserts an items row; returns its id.
    QString addItem(const QString &title = QStringLiteral("Untitled"), const QString &author = QString(),
                    const std::optional<QString> &extra = std::nullopt)
    {
        const QString id = CatalogDatabase::newIdText();
        queue().write([&](db::Database &d) {
            // Leaving out extra binds a null QVariant, not an empty text. Both stamps start equal
            // and old, so a later change to updated_at shows.
            d.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, extra, created_at, "
                                     "updated_at) VALUES (?, 'local', ?, ?, ?, ?, ?, ?)"),
                      {id, CatalogDatabase::generateStorageKey(), title, author,
                       extra ? QVariant(*extra) : QVariant(), kOldStamp, kOldStamp});
        });
        return id;
    }

    db::Row itemRow(const QString &id)
    {
        // An unknown id gives an empty row here, whereas citationRow returns nullopt.
        return queue().read([&](db::Database &d) {
            return d.fetchOne(QStringLiteral("SELECT * FROM items WHERE id = ?"), {id}).value_or(db::Row());
        });
    }

    std::optional<db::Row> citationRow(const QString &id)
    {
        return queue().read(
            [&](db::Database &d) { return d.fetchOne(QStringLiteral("SELECT * FROM citations WHERE item_id = ?"), {id}); });
    }

    static inline const QString kOldStamp = QStringLiteral("2020-01-01T00:00:00.000Z");

    // Must stay above catalog: members are destroyed in reverse order, so the catalogue goes
    // before its HOME.
    TempHome home;
    std::unique_ptr<CatalogDatabase> catalog;
};

} // namespace vesk::test
