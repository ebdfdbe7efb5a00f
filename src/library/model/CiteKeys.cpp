#include "library/model/CiteKeys.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CiteKeyRepair.h"
#include "library/model/CSLItemJson.h"
#include "platform/db/Database.h"

#include <QStringList>

namespace vesk {

// --- errors

CiteKeyError::CiteKeyError(Kind kind, QString key, QString message)
    : VeskError(std::move(message)), m_kind(kind), m_key(std::move(key))
{
}

CiteKeyError CiteKeyError::duplicateKey(const QString &key)
{
    return CiteKeyError(Kind::duplicateKey, key, QStringLiteral("Cite key '%1' is already in use.").arg(key));
}

QString citeKeyAuthorPart(const CSLItem &item)
{
    const auto authors = item.authors();
    if (!authors || authors->isEmpty())
        return {};
    const CSLName &first = authors->first();
    // Cut at a word, never inside one: a long family name keeps the words
    // that fit.
    if (isSet(first.nonDroppingParticle)) // particles stay when given as such: van + Dam gives vandam
        return citeKeyNameWords(*first.nonDroppingParticle + QLatin1Char(' ') + first.family.value_or(QString()), true);
    if (first.family)
        return citeKeyNameWords(*first.family, false);
    // An organisation is cited by its first word, as a person by the family
    // name: never by its whole name run together.
    return citeKeyLiteralWord(first.literal.value_or(QString()));
}

QString citeKeyTitlePart(const CSLItem &item)
{
    if (const auto shortTitle = item.field(CSLFieldKey::shortTitle);
        shortTitle && !shortTitle->isEmpty() && citeKeyWordCount(*shortTitle) < 6)
        return citeKeyTitleWords(*shortTitle);
    if (const auto title = item.title(); title && !title->isEmpty())
        return citeKeyTitleWords(*title);
    return {};
}

QString citeKeyBase(const CSLItem &item)
{
    return combineCiteKey(citeKeyAuthorPart(item), citeKeyTitlePart(item), item.year());
}

QString citeKeyBase(const QString &author, const std::optional<QString> &title, std::optional<qint64> year)
{
    const QString t = title && !title->isEmpty() ? citeKeyTitleWords(*title) : QString();
    // The first person's family name, never the whole list run together.
    return combineCiteKey(citeKeyAuthorTextPart(author), t, year);
}

// --- database operations

namespace {

QString catalogTimestamp() { return CatalogDatabase::nowText(); }

bool keyTaken(db::Database &db, const QString &key, const QString &itemId)
{
    const auto count = db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM items WHERE cite_key = ? AND id != ?"),
                                      {key, itemId});
    return count && count->toLongLong() != 0;
}

void writeKey(db::Database &db, const QString &key, const QString &itemId)
{
    db.execute(QStringLiteral("UPDATE items SET cite_key = ?, updated_at = ? WHERE id = ?"),
               {key, catalogTimestamp(), itemId});
}

} // namespace

void assignCiteKeyIfMissing(db::Database &db, const QString &itemId)
{
    const auto item = db.fetchOne(QStringLiteral("SELECT title, author, cite_key FROM items WHERE id = ?"), {itemId});
    if (!item)
        return;
    if (!item->text(QStringLiteral("cite_key")).isEmpty())
        return;

    QString base;
    const auto citation = db.fetchOne(QStringLiteral("SELECT csl_json, year FROM citations WHERE item_id = ?"), {itemId});
    if (citation) {
        if (const auto csl = cslItemFromJsonText(citation->text(QStringLiteral("csl_json")).toUtf8()))
            base = citeKeyBase(*csl);
        else
            base = citeKeyBase(item->text(QStringLiteral("author")), item->optText(QStringLiteral("title")),
                               citation->optInt64(QStringLiteral("year")));
    } else {
        base = citeKeyBase(item->text(QStringLiteral("author")), item->optText(QStringLiteral("title")), std::nullopt);
    }
    if (base.isEmpty())
        return;

    // When every candidate is taken the last is written all the same: the
    // unique index refuses it and the item stays without a key.
    writeKey(db, firstFreeCiteKey(db, base, itemId), itemId);
}

bool isGeneratedFromTexts(const QString &key, const QString &author, const QString &title)
{
    const std::optional<QString> t = title.isEmpty() ? std::nullopt : std::optional<QString>(title);
    if (isCiteKeyOf(key, citeKeyBase(author, t, std::nullopt)))
        return true;
    // The forms keys had while the whole author text was one name, and
    // while an organisation's whole name was cut after its first characters.
    const QString titlePart = t ? citeKeyTitleWords(*t) : QString();
    return isCiteKeyOf(key, combineCiteKey(normalizeCiteKeyName(author), titlePart, std::nullopt))
        || isCiteKeyOf(key, combineCiteKey(citeKeyAuthorTextPartCutAnywhere(author), titlePart, std::nullopt));
}

void regenerateGeneratedCiteKey(db::Database &db, const QString &itemId, const QString &previousAuthor,
                                const QString &previousTitle)
{
    const auto row = db.fetchOne(QStringLiteral("SELECT cite_key FROM items WHERE id = ?"), {itemId});
    if (!row)
        return;
    const QString key = row->text(QStringLiteral("cite_key"));
    if (key.isEmpty() || !isGeneratedFromTexts(key, previousAuthor, previousTitle))
        return; // none yet (assigned next), or typed by the user
    const auto citation = db.fetchOne(QStringLiteral("SELECT csl_json FROM citations WHERE item_id = ?"), {itemId});
    const std::optional<CSLItem> record =
        citation ? cslItemFromJsonText(citation->text(QStringLiteral("csl_json")).toUtf8()) : std::nullopt;
    if (!record)
        return;
    const QString base = citeKeyBase(*record);
    if (base.isEmpty() || isCiteKeyOf(key, base))
        return; // the record makes no key, or the same one
    db.execute(QStringLiteral("UPDATE items SET cite_key = NULL WHERE id = ?"), {itemId});
    assignCiteKeyIfMissing(db, itemId);
}

void setCiteKey(db::Database &db, const QString &key, const QString &itemId)
{
    if (keyTaken(db, key, itemId))
        throw CiteKeyError::duplicateKey(key);
    writeKey(db, key, itemId);
}

} // namespace vesk
