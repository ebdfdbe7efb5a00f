#include "citations/ReferenceService.h"

#include "library/model/CiteKeys.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/model/CSLItemJson.h"
#include "platform/db/DatabaseQueue.h"

#include <QRegularExpression>
#include <QStringDecoder>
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

bool ReferenceService::store(const CSLItem &item, const QString &itemId, const std::optional<QString> &extra,
                             Replace replace) const
{
    const QByteArray json = encodeCSLJson(item, CSLJsonLayout::compact);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString jsonText = decoder(json);
    if (decoder.hasError())
        throw ReferenceError(ReferenceError::Kind::encodingFailed);

    const QString now = CatalogDatabase::nowText();
    const auto pmid = extractIdentifier(item, extra, QStringLiteral("pmid:"));
    const auto arxivId = extractIdentifier(item, extra, QStringLiteral("arxiv:"));

    QStringList authorNames;
    for (const CSLName &name : item.authors().value_or(QList<CSLName>()))
        authorNames << name.citationName();
    const QString author = authorNames.join(QStringLiteral(", "));

    bool written = false;
    m_catalog->write([&](db::Database &db) {
        const auto existing =
            db.fetchOne<CitationRecord>(QStringLiteral("SELECT * FROM citations WHERE item_id = ?"), {itemId});
        if (existing && replace == Replace::onlyWhenMissing)
            return;
        written = true;
        CitationRecord row;
        row.itemId = itemId;
        row.cslJson = jsonText;
        row.cslType = item.type;
        row.doi = item.doi();
        row.year = item.year();
        row.containerTitle = item.containerTitle();
        row.abstract = item.abstract();
        row.pmid = pmid;
        row.arxivId = arxivId;
        row.isbn = item.isbn();
        row.issn = item.issn();
        row.createdAt = existing ? existing->createdAt : now;
        row.updatedAt = now;
        db.save(row);

        if (!author.isEmpty())
            db.execute(QStringLiteral("UPDATE items SET author = ?, updated_at = ? WHERE id = ?"), {author, now, itemId});
        if (const auto title = item.title(); title && !title->isEmpty())
            db.execute(QStringLiteral("UPDATE items SET title = ?, updated_at = ? WHERE id = ?"), {*title, now, itemId});
        if (extra && !extra->isEmpty())
            db.execute(QStringLiteral("UPDATE items SET extra = ?, updated_at = ? WHERE id = ?"), {*extra, now, itemId});
        // When no key can be made the record is stored all the same and the
        // item stays without one; one commit, as each syncs the disk.
        (void)db.tryStep([&](db::Database &step) { assignCiteKeyIfMissing(step, itemId); });
    });
    return written;
}

} // namespace vesk
