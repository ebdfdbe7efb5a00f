/*
 * Gives each notes test a temporary home, an open catalogue and one seeded item, so models and
 * services work on real files and rows. SetUp opens the catalogue and adds the item; a test then
 * adds what it needs and calls makeModel, which loads through a service on that same catalogue.
 * The save delay made there belongs to the model, while the fixture keeps a plain pointer to it
 * for ending the wait by hand.
 */
#pragma once

// A real catalogue in a fresh HOME with one library item, rows written
// straight into table notes where a test needs dates of its choosing, and a
// save delay that moves only when told.

#include "notes/store/NoteService.h"
#include "notes/NotesViewModel.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>

namespace vesk::test {

// Keeps the callback that a timer would run later. The callback itself is the state: a wait is
// pending exactly while one is stored, and a new start replaces the old one.
class ManualSaveDelay final : public NoteSaveDelay
{
public:
    void start(int ms, std::function<void()> fire) override
    {
        lastDelay = ms;
        m_fire = std::move(fire);
    }
    void cancel() override { m_fire = {}; }
    [[nodiscard]] bool isPending() const override { return bool(m_fire); }
    // Ends the wait as if its time had passed.
    void fire()
    {
        // The callback is taken out before it runs, so the wait already counts as over inside it,
        // and a wait started from there is kept. After a cancel there is nothing to run.
        if (auto f = std::exchange(m_fire, {}))
            f();
    }
    int lastDelay = 0;

private:
    std::function<void()> m_fire;
};

class NotesFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        catalog = std::make_unique<CatalogDatabase>();
        itemId = addItem(storageKey, QStringLiteral("smith2019"));
    }
    // The failure count is static and would carry over to the next test if some of it were left,
    // so it is set back to zero.
    void TearDown() override
    {
        NoteService::failNextFileWrites(0);
        catalog.reset();
    }

    NoteService service() { return NoteService(*catalog); }
    db::DatabaseQueue &queue() { return catalog->dbQueue(); }

    QString addItem(const QString &key, std::optional<QString> citeKey = std::nullopt)
    {
        ItemRecord item;
        item.id = CatalogDatabase::newIdText();
        item.userId = QStringLiteral("local");
        item.storageKey = key;
        item.title = QStringLiteral("Item ") + key;
        item.citeKey = citeKey;
        item.syncStatus = QStringLiteral("local");
        item.processingStatus = QStringLiteral("none");
        item.createdAt = item.updatedAt = CatalogDatabase::nowText();
        queue().write([&](db::Database &db) { db.insert(item); });
        return item.id;
    }

    // A row with the texts given as they are (no body file).
    QString addRow(const QString &item, const QString &title, const QString &updatedAt, bool pinned = false,
                   QString id = {}, const QString &createdAt = QStringLiteral("2026-01-01T10:00:00.000Z"))
    {
        NoteRecord r;
        r.id = id.isEmpty() ? CatalogDatabase::newIdText() : id;
        r.userId = QStringLiteral("local");
        r.itemId = item;
        r.title = title;
        r.isPinned = pinned;
        r.createdAt = createdAt;
        r.updatedAt = updatedAt;
        queue().write([&](db::Database &db) { db.insert(r); });
        return r.id;
    }

    std::optional<NoteRecord> row(const QUuid &id)
    {
        return queue().read([&](db::Database &db) {
            return db.fetchOne<NoteRecord>(QStringLiteral("SELECT * FROM notes WHERE id = ?"),
                                           {CatalogDatabase::uuidText(id)});
        });
    }

    // A missing file gives a marker text, which keeps it apart from an empty one.
    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // A failed assertion leaves just this helper and not the calling test, though the test is
    // still marked as failed.
    static void writeBytes(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A model over the item with a hand-driven delay (kept in `delay`).
    std::unique_ptr<NotesViewModel> makeModel(std::optional<QString> key = QStringLiteral("ITEMKEY1"))
    {
        // The pointer is taken before the delay is moved into the model. It is valid while that
        // model lives, and a second call makes it point to the newer model's delay.
        auto d = std::make_unique<ManualSaveDelay>();
        delay = d.get();
        return std::make_unique<NotesViewModel>(nullptr, service(), key, std::move(d));
    }

    // Declared before the catalogue, so the temporary folder exists first and goes last.
    TempHome home;
    std::unique_ptr<CatalogDatabase> catalog;
    QString storageKey = QStringLiteral("ITEMKEY1");
    QString itemId;
    ManualSaveDelay *delay = nullptr;
};

} // namespace vesk::test
