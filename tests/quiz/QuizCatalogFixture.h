/*
 * Opens a catalogue database for each test and gives helpers that write items, collections and
 * card rows straight into it and read them back. The service it hands out works on that same
 * database, so rows put in by a helper are there for the service to find. The helpers stamp their
 * rows from the same clock value that the service is given.
 */
#pragma once

// A real catalogue in a fresh HOME, a fixed clock and stored quiz settings,
// for the card service and the quiz cards view model.

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "platform/db/Database.h"
#include "quiz/QuizCardService.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QVariant>

#include <memory>

namespace vesk::test {

class QuizCatalogFixture : public testing::Test
{
protected:
    void SetUp() override { catalog = std::make_unique<CatalogDatabase>(); }
    void TearDown() override { catalog.reset(); }

    // The callbacks capture the fixture and look up now and storedSettings when called, so a
    // change a test makes after building the service is seen by the next call. A service built
    // from them must not outlive the fixture.
    QuizCardService::Options options()
    {
        QuizCardService::Options o;
        o.clock = [this] { return now; };
        o.settings = [this] {
            return QuizSettings::fromStored([this](const QString &key) { return storedSettings.value(key); });
        };
        o.fuzz = QuizFuzzOptions{false, std::nullopt};
        return o;
    }
    QuizCardService service() { return QuizCardService(*catalog, options()); }
    db::DatabaseQueue &queue() { return catalog->dbQueue(); }

    QString addItem(const QString &storageKey)
    {
        ItemRecord item;
        item.id = CatalogDatabase::newIdText();
        item.userId = QStringLiteral("local");
        item.storageKey = storageKey;
        item.title = QStringLiteral("Item ") + storageKey;
        item.syncStatus = QStringLiteral("local");
        item.processingStatus = QStringLiteral("none");
        item.createdAt = item.updatedAt = CatalogDatabase::formatDate(now);
        queue().write([&](db::Database &db) { db.insert(item); });
        return item.id;
    }

    QString addCollection(const QString &name)
    {
        CollectionRecord c;
        c.id = CatalogDatabase::newIdText();
        c.userId = QStringLiteral("local");
        c.name = name;
        c.icon = QStringLiteral("folder");
        c.createdAt = c.updatedAt = CatalogDatabase::formatDate(now);
        queue().write([&](db::Database &db) { db.insert(c); });
        return c.id;
    }

    void addToCollection(const QString &itemId, const QString &collectionId, const QDateTime &at)
    {
        CollectionItemRecord link{itemId, collectionId, CatalogDatabase::formatDate(at)};
        queue().write([&](db::Database &db) { db.insert(link); });
    }

    // A stored flashcard row, due at `dueAt`.
    QuizCardRecord cardRecord(const QString &itemId, const QDateTime &dueAt, const QString &front = QStringLiteral("Q"))
    {
        QuizCardRecord r;
        r.id = CatalogDatabase::newIdText();
        r.itemId = itemId;
        r.type = QStringLiteral("flashcard");
        r.contentJson = QString::fromUtf8(QuizContent(FlashcardContent{front, QStringLiteral("A")}).toJson());
        r.state = QStringLiteral("new");
        r.dueAt = CatalogDatabase::formatDate(dueAt);
        r.createdAt = r.updatedAt = CatalogDatabase::formatDate(now);
        return r;
    }

    // Takes the record by value and returns it, so a test can adjust what cardRecord built, store
    // it and keep its id.
    QuizCardRecord insert(QuizCardRecord r)
    {
        queue().write([&](db::Database &db) { db.insert(r); });
        return r;
    }

    // A query that yields no value counts as 0.
    qint64 count(const QString &sql, const QVariantList &args = {})
    {
        return queue().read([&](db::Database &db) { return db.fetchScalar(sql, args).value_or(0).toLongLong(); });
    }

    std::optional<QuizCardRecord> row(const QString &id)
    {
        return queue().read([&](db::Database &db) {
            return db.fetchOne<QuizCardRecord>(QStringLiteral("SELECT * FROM quiz_cards WHERE id = ?"), {id});
        });
    }

    // Declared before catalog, so it is constructed first and destroyed last: the database opens
    // in SetUp and closes in TearDown while the home exists.
    TempHome home;
    std::unique_ptr<CatalogDatabase> catalog;
    // The 250 ms make it show when a time loses its fraction of a second on the way through stored
    // text.
    QDateTime now{QDate(2026, 5, 4), QTime(10, 0, 0, 250), Qt::UTC};
    QHash<QString, QVariant> storedSettings;
};

} // namespace vesk::test
