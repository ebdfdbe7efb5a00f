// The free candidate of a base key, read from the keys that start with it:
// keys that merely begin like the base ("article10" for "article1") and
// keys of other letter cases take no candidate away.
#include "library/catalog/CiteKeyRepair.h"
#include "library/model/CiteKeys.h"

#include "citations/CatalogFixture.h"

#include "platform/db/DatabaseQueue.h"

#include <gtest/gtest.h>

namespace cite_key_candidates_test {

using namespace vesk;

class CiteKeyCandidates : public test::CatalogFixture
{
protected:
    QString itemWithKey(const QString &key)
    {
        const QString id = addItem(QStringLiteral("Article 1"));
        queue().write([&](db::Database &d) {
            d.execute(QStringLiteral("UPDATE items SET cite_key = ? WHERE id = ?"), {key, id});
        });
        return id;
    }

    QString freeKey(const QString &base, const QString &itemId)
    {
        return queue().write([&](db::Database &d) { return firstFreeCiteKey(d, base, itemId); });
    }
};

TEST_F(CiteKeyCandidates, NeighboursOfTheBaseTakeNoCandidate)
{
    for (const char *key : {"article10", "article19", "article1Z", "article1abc", "article", "article0z"})
        itemWithKey(QLatin1String(key));
    const QString id = addItem(QStringLiteral("Article 1"));
    EXPECT_EQ(freeKey(QStringLiteral("article1"), id), QStringLiteral("article1"));

    // What the rule gives the item: the base, as nothing holds it.
    queue().write([&](db::Database &d) { assignCiteKeyIfMissing(d, id); });
    EXPECT_EQ(itemRow(id).text(QStringLiteral("cite_key")), QStringLiteral("article1"));
}

TEST_F(CiteKeyCandidates, TakenSuffixesAreSkippedInOrder)
{
    for (const char *key : {"article1", "article1a", "article1b", "article1d"})
        itemWithKey(QLatin1String(key));
    const QString id = addItem();
    EXPECT_EQ(freeKey(QStringLiteral("article1"), id), QStringLiteral("article1c"));

    QStringList single;
    for (char c = 'a'; c <= 'z'; ++c)
        single << QStringLiteral("article1") + QLatin1Char(c);
    for (const QString &key : std::as_const(single))
        if (key != QLatin1String("article1a") && key != QLatin1String("article1b") && key != QLatin1String("article1d"))
            itemWithKey(key);
    itemWithKey(QStringLiteral("article1aa"));
    EXPECT_EQ(freeKey(QStringLiteral("article1"), id), QStringLiteral("article1ab"));
}

TEST_F(CiteKeyCandidates, TheItemsOwnKeyIsFreeForIt)
{
    const QString id = itemWithKey(QStringLiteral("article1"));
    itemWithKey(QStringLiteral("article1a"));
    EXPECT_EQ(freeKey(QStringLiteral("article1"), id), QStringLiteral("article1"));
    EXPECT_EQ(freeKey(QStringLiteral("article1"), addItem()), QStringLiteral("article1b"));
}

} // namespace cite_key_candidates_test
