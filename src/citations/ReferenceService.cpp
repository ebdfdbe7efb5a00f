/*
 * Turns a CSL record into a citations row plus the item columns it changes, and writes both
 * through the catalogue's queue. encode() does the work that needs no database and runs before a
 * write is opened; write() runs inside one and does the row, the item's columns and the cite key
 * in that order. store() joins the two for a single save, saveMetadataBatch() for many, where a
 * failing record must not take the others with it.
 */
#include "citations/ReferenceService.h"

#include "library/model/CiteKeys.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/model/CSLItemJson.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/core/Files.h"

#include <QRegularExpression>
#include <QStringList>

namespace vesk {

ReferenceError::ReferenceError(Kind kind)
    : VeskError(QStringLiteral("The reference could not be encoded as UTF-8 text.")), m_kind(kind)
{
}

namespace {

// Newline characters: U+000A to U+000D, U+0085, U+2028, U+2029. Adjacent
// ones give empty lines between them.
QStringList splitLines(const QString &text)
{
    // A CR LF pair gives an empty line between its two halves, which does no harm:
    // applyExtraFields() finds no colon in it and the prefixes encode() looks for do not match it.
    static const QRegularExpression newline(QStringLiteral("[\\x{0A}-\\x{0D}\\x{85}\\x{2028}\\x{2029}]"));
    return text.split(newline);
}

// Spaces (Unicode space separators) and tabs at both ends.
QString trimSpaces(const QString &text)
{
    auto isSpace = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype b = 0, e = text.size();
    while (b < e && isSpace(text[b]))
        ++b;
    while (e > b && isSpace(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

} // namespace

const QHash<QString, QString> &ReferenceService::extraFieldKeys()
{
    // Keys have to be lower case, since applyExtraFields() lowers what it read before the lookup.
    // Only "pages" differs from its variable in more than letter case.
    static const QHash<QString, QString> keys{
        {QStringLiteral("doi"), QStringLiteral("DOI")},           {QStringLiteral("isbn"), QStringLiteral("ISBN")},
        {QStringLiteral("issn"), QStringLiteral("ISSN")},         {QStringLiteral("volume"), QStringLiteral("volume")},
        {QStringLiteral("issue"), QStringLiteral("issue")},       {QStringLiteral("pages"), QStringLiteral("page")},
        {QStringLiteral("publisher"), QStringLiteral("publisher")}, {QStringLiteral("language"), QStringLiteral("language")},
    };
    return keys;
}

void ReferenceService::applyExtraFields(const QString &extra, CSLItem &item)
{
    for (const QString &rawLine : splitLines(extra)) {
        const QString line = trimSpaces(rawLine);
        // Split at the first colon, so later ones stay in the value: "Publisher: A: B" gives the
        // key "publisher" and the value "A: B".
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = trimSpaces(line.left(colon)).toLower();
        const QString value = trimSpaces(line.mid(colon + 1));
        if (value.isEmpty())
            continue;
        const auto it = extraFieldKeys().constFind(key);
        if (it == extraFieldKeys().constEnd())
            continue;
        if (!item.fieldNamed(*it))
            item.setFieldNamed(value, *it);
    }
}

std::optional<QString> ReferenceService::extractIdentifier(const CSLItem &item, const std::optional<QString> &extra,
                                                           const QString &prefix)
{
    for (const auto &source : {extra, item.note()}) {
        if (!source)
            continue;
        for (const QString &rawLine : splitLines(*source)) {
            const QString line = trimSpaces(rawLine);
            // The prefix is expected in lower case; the line is lowered just for the test, and the
            // value is cut from the line as written. With "pmid:" the line "PMID: 123" gives
            // "123".
            if (!line.toLower().startsWith(prefix))
                continue;
            const QString value = trimSpaces(line.mid(prefix.size()));
            if (!value.isEmpty())
                return value;
        }
    }
    return std::nullopt;
}

void ReferenceService::saveMetadata(const CSLItem &item, const QString &itemId, const std::optional<QString> &extra) const
{
    (void)store(item, itemId, extra, Replace::always);
}

bool ReferenceService::saveMetadataIfMissing(const CSLItem &item, const QString &itemId) const
{
    return store(item, itemId, std::nullopt, Replace::onlyWhenMissing);
}

// A record ready to write: its citations row but for the times, and what
// it changes of the item.
struct ReferenceService::Encoded
{
    CitationRecord row;
    QString author;
    std::optional<QString> title;
    std::optional<QString> extra;
};

ReferenceService::Encoded ReferenceService::encode(const CSLItem &item, const QString &itemId,
                                                   const std::optional<QString> &extra)
{
    const QByteArray json = encodeCSLJson(item, CSLJsonLayout::compact);
    std::optional<QString> text = files::decodeUtf8(json, {.endMayBeCut = true});
    if (!text)
        throw ReferenceError(ReferenceError::Kind::encodingFailed);
    Encoded record;
    CitationRecord &row = record.row;
    row.cslJson = std::move(*text);
    row.itemId = itemId;
    row.cslType = item.type;
    row.doi = item.doi();
    row.year = item.year();
    row.containerTitle = item.containerTitle();
    row.abstract = item.abstract();
    row.pmid = extractIdentifier(item, extra, QStringLiteral("pmid:"));
    row.arxivId = extractIdentifier(item, extra, QStringLiteral("arxiv:"));
    row.isbn = item.isbn();
    row.issn = item.issn();
    QStringList authorNames;
    for (const CSLName &name : item.authors().value_or(QList<CSLName>()))
        authorNames << name.citationName();
    record.author = authorNames.join(QStringLiteral(", "));
    record.title = item.title();
    record.extra = extra;
    return record;
}

bool ReferenceService::write(db::Database &db, const Encoded &record, Replace replace)
{
    const QString &itemId = record.row.itemId;
    const auto existing =
        db.fetchOne<CitationRecord>(QStringLiteral("SELECT * FROM citations WHERE item_id = ?"), {itemId});
    if (existing && replace == Replace::onlyWhenMissing)
        return false;
    // The item's texts before the first record changes them: a key made
    // from them is made again from the record below.
    std::optional<db::Row> before;
    if (!existing)
        before = db.fetchOne(QStringLiteral("SELECT author, title FROM items WHERE id = ?"), {itemId});
    const QString now = CatalogDatabase::nowText();
    CitationRecord row = record.row;
    row.createdAt = existing ? existing->createdAt : now;
    row.updatedAt = now;
    db.save(row);

    // Empty values are skipped, so a record without authors or title does not blank what the item
    // already shows. All three updates carry the same time as the citations row.
    if (!record.author.isEmpty())
        db.execute(QStringLiteral("UPDATE items SET author = ?, updated_at = ? WHERE id = ?"), {record.author, now, itemId});
    if (record.title && !record.title->isEmpty())
        db.execute(QStringLiteral("UPDATE items SET title = ?, updated_at = ? WHERE id = ?"), {*record.title, now, itemId});
    if (record.extra && !record.extra->isEmpty())
        db.execute(QStringLiteral("UPDATE items SET extra = ?, updated_at = ? WHERE id = ?"), {*record.extra, now, itemId});
    // When no key can be made the record is stored all the same and the
    // item stays without one; one commit, as each syncs the disk.
    (void)db.tryStep([&](db::Database &step) {
        // Runs before assignCiteKeyIfMissing() and with the old author and title, because the
        // updates above may already have replaced them in the items row. It is skipped when a
        // record existed, or when no items row was found.
        if (before)
            regenerateGeneratedCiteKey(step, itemId, before->text(QStringLiteral("author")),
                                       before->text(QStringLiteral("title")));
        assignCiteKeyIfMissing(step, itemId);
    });
    return true;
}

bool ReferenceService::store(const CSLItem &item, const QString &itemId, const std::optional<QString> &extra,
                             Replace replace) const
{
    // A record that cannot be encoded throws here, before the queue is asked for a write.
    const Encoded record = encode(item, itemId, extra);
    return m_catalog->write([&](db::Database &db) { return write(db, record, replace); });
}

std::vector<std::optional<QString>> ReferenceService::saveMetadataBatch(const std::vector<Save> &saves) const
{
    auto describe = [](const std::exception &error) { return QString::fromUtf8(error.what()); };
    std::vector<std::optional<QString>> failures(saves.size());
    // The failures, records and saves share one index, and pending lists the indices still to be
    // written; a record that failed to encode never enters it.
    std::vector<std::optional<Encoded>> records(saves.size());
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < saves.size(); ++i) {
        try {
            records[i] = encode(saves[i].item, saves[i].itemId, saves[i].extra);
            pending.push_back(i);
        } catch (const std::exception &error) {
            failures[i] = describe(error);
        }
    }
    // Each round either empties pending or drops at least the record that ended the write, so the
    // loop ends. With 0, 1 and 2 pending and 1 ending the write, 0 is undone with it, and the next
    // round writes 0 and 2.
    while (!pending.empty()) {
        // The record whose failure ended the whole write, when one did:
        // SQLite rolled everything back, so the others go again.
        std::optional<std::size_t> ender;
        try {
            m_catalog->write([&](db::Database &db) {
                for (const std::size_t i : pending) {
                    failures[i].reset();
                    // Tells a failure of the record itself from one of the step around it; only
                    // the first can be blamed on a single record.
                    bool failedInside = false;
                    try {
                        (void)db.tryStep([&](db::Database &step) {
                            try {
                                (void)write(step, *records[i], Replace::always);
                            } catch (const std::exception &error) {
                                failures[i] = describe(error);
                                failedInside = true;
                                // Rethrown so that the step undoes this record's changes; when
                                // tryStep() itself returns, the loop goes on with the next record
                                // and the text noted here stays as its outcome.
                                throw;
                            }
                        });
                    } catch (...) {
                        if (failedInside)
                            ender = i;
                        throw;
                    }
                }
            });
            pending.clear();
        } catch (const std::exception &error) {
            std::vector<std::size_t> again;
            for (const std::size_t i : pending) {
                if (ender) {
                    // Records that failed in a step of their own earlier in this round keep their
                    // text and are not tried again.
                    if (i != *ender && !failures[i])
                        again.push_back(i);
                } else if (!failures[i]) {
                    // No single record is to blame, so each one without a text of its own gets
                    // this error; the list for another round stays empty, which ends the loop.
                    failures[i] = describe(error); // the write or its commit failed
                }
            }
            pending = std::move(again);
        }
    }
    return failures;
}

} // namespace vesk
