/*
 * Finds cite keys built from several people's names run together and replaces them with keys built
 * from the first person. For each item the old faulty key is rebuilt from the item's texts and
 * from the stored record; when the current key matches either, a new base is computed and the
 * first free candidate is written. The candidate search is also usable on its own by other code
 * that assigns keys.
 */
#include "library/catalog/CiteKeyRepair.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/support/CiteKeyText.h"
#include "library/support/PersonNames.h"
#include "platform/db/Database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace vesk {

namespace {

// Tries the keys in the order given. A missing key, a value that is not a string and an empty
// string all count as absent, since toString() yields an empty text for each.
QString firstOf(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        if (const QString value = object.value(QLatin1String(key)).toString(); !value.isEmpty())
            return value;
    return {};
}

// What the key rule reads of a stored record.
struct RecordTexts
{
    QString particle;
    QString name; // the first author's family name, else the literal
    QString titlePart;
};

// Returns nothing for empty or unparsable text, for JSON that is not an object and for an empty
// object; the caller then falls back to the item's own author and title.
std::optional<RecordTexts> recordTexts(const QString &json)
{
    const QJsonObject record = QJsonDocument::fromJson(json.toUtf8()).object();
    if (record.isEmpty())
        return std::nullopt;
    RecordTexts texts;
    const QJsonArray authors = record.value(QLatin1String("author")).toArray();
    if (!authors.isEmpty()) {
        // Later authors are never read. A "family" entry wins by being present, even when empty,
        // and "literal" is then not consulted.
        const QJsonObject first = authors.first().toObject();
        texts.particle = first.value(QLatin1String("non-dropping-particle")).toString();
        texts.name = first.contains(QLatin1String("family")) ? first.value(QLatin1String("family")).toString()
                                                             : first.value(QLatin1String("literal")).toString();
    }
    const QString shortTitle = firstOf(record, {"short-title", "title-short", "shortTitle"});
    // A short title serves only below six words: one of five words is used, one of six gives way
    // to the full title. With neither, titlePart stays empty.
    if (!shortTitle.isEmpty() && citeKeyWordCount(shortTitle) < 6)
        texts.titlePart = citeKeyTitleWords(shortTitle);
    else if (const QString title = record.value(QLatin1String("title")).toString(); !title.isEmpty())
        texts.titlePart = citeKeyTitleWords(title);
    return texts;
}

bool severalPeople(const QString &text) { return splitPersonNames(text).size() >= 2; }

} // namespace

QString firstFreeCiteKey(db::Database &db, const QString &base, const QString &itemId)
{
    // The base and the keys that continue it with a lower-case letter,
    // which hold every suffixed candidate: two ranges of the unique index,
    // so the lookup reads the base's own keys and not, say, "article10"
    // to "article19" for "article1".
    QString after = base;
    after.append(QLatin1Char('a'));
    QString end = base;
    end.append(QLatin1Char('{')); // the character after "z"
    const std::vector<db::Row> rows = db.fetchAll(
        QStringLiteral("SELECT cite_key FROM items WHERE (cite_key = ?1 OR (cite_key >= ?2 AND cite_key < ?3)) "
                       "AND id != ?4"),
        {base, after, end, itemId});
    QSet<QString> taken;
    // The range also catches longer words: for "smith" it returns "smithson2020". A suffix has at
    // most two letters, so keys more than two characters longer than the base cannot collide and
    // are dropped.
    for (const db::Row &row : rows)
        if (const QString key = row.text(QStringLiteral("cite_key")); key.size() <= base.size() + 2)
            taken.insert(key);
    // With "smith" and "smitha" taken, this returns "smithb". The loop stops one short of the end,
    // because the last candidate is returned whether taken or not.
    for (int index = 0; index < kCiteKeyCandidateCount - 1; ++index)
        if (const QString candidate = citeKeyCandidate(base, index); !taken.contains(candidate))
            return candidate;
    return citeKeyCandidate(base, kCiteKeyCandidateCount - 1);
}

void regenerateRunTogetherCiteKeys(db::Database &db)
{
    // The rows are all fetched before the first update, so the writes below cannot disturb the
    // read. The LEFT JOIN keeps items without a citation, whose csl_json and year are NULL.
    const auto rows = db.fetchAll(QStringLiteral(
        "SELECT i.id, i.author, i.title, i.cite_key, c.csl_json, c.year FROM items i "
        "LEFT JOIN citations c ON c.item_id = i.id WHERE i.cite_key IS NOT NULL AND i.cite_key <> ''"));
    const QString now = CatalogDatabase::nowText();
    for (const auto &row : rows) {
        const QString id = row.text(QStringLiteral("id"));
        const QString key = row.text(QStringLiteral("cite_key"));
        const QString author = row.text(QStringLiteral("author"));
        const QString title = row.text(QStringLiteral("title"));
        const std::optional<qint64> year = row.optInt64(QStringLiteral("year"));
        const std::optional<RecordTexts> record = recordTexts(row.text(QStringLiteral("csl_json")));

        // The two ways a faulty key was made: from the item's texts when it
        // was inserted, or from a record whose one name held everyone.
        const bool fromTexts = severalPeople(author)
                               && isCiteKeyOf(key, combineCiteKey(normalizeCiteKeyName(author),
                                                                  title.isEmpty() ? QString() : citeKeyTitleWords(title),
                                                                  std::nullopt));
        // Unlike the test on the item's texts, this one includes the year, and it applies only to
        // a record without a particle.
        const bool fromRecord = record && record->particle.isEmpty() && severalPeople(record->name)
                                && isCiteKeyOf(key, combineCiteKey(normalizeCiteKeyName(record->name),
                                                                   record->titlePart, year));
        if (!fromTexts && !fromRecord)
            continue; // typed, or made by the sound rule

        QString base;
        // A readable record takes precedence even when the key matched the item's texts. The
        // particle branch can be reached only through that match, since fromRecord demands an
        // empty particle.
        if (record) {
            const QString authorPart = record->particle.isEmpty()
                                           ? citeKeyAuthorTextPart(record->name)
                                           : citeKeyParticleName(record->particle, record->name).left(kCiteKeyNameLength);
            base = combineCiteKey(authorPart, record->titlePart, year);
        } else {
            base = combineCiteKey(citeKeyAuthorTextPart(author), title.isEmpty() ? QString() : citeKeyTitleWords(title),
                                  std::nullopt);
        }
        if (base.isEmpty() || isCiteKeyOf(key, base))
            continue;
        // The lookup sees the updates of earlier rounds, so two items with the same base get
        // different keys: the first processed takes "smith", the next "smitha".
        const QString candidate = firstFreeCiteKey(db, base, id);
        // Needed because the search may hand back its last candidate although another item holds
        // it.
        const auto holders = db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM items WHERE cite_key = ? AND id != ?"),
                                            {candidate, id});
        if (holders && holders->toLongLong() != 0)
            continue; // keeps its old key rather than fail the migration
        db.execute(QStringLiteral("UPDATE items SET cite_key = ?, updated_at = ? WHERE id = ?"), {candidate, now, id});
    }
}

} // namespace vesk
