/*
 * Turns one tool call from the model into three awaited database steps: a catalogue read that
 * settles which items may be searched, the index search, and a second catalogue read for the
 * metadata of the hits. The order is fixed, since the search needs the item scope and the metadata
 * query is built from the ids the search returned. The index's ranking is kept to the end:
 * metadata sits in a hash by item id and is only looked up while the result list is walked. A
 * failing step ends the call with an error output, so the results callback runs only when all
 * three succeeded and something was found.
 */
#include "library/fulltext/FTSSearchTool.h"

#include "library/fulltext/FTSIndexService.h"
#include "library/fulltext/SqlIdList.h"
#include "platform/core/Text.h"
#include "platform/db/DatabaseQueue.h"

#include <QCoro/QCoroFuture>

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace vesk {

namespace {

using agent::ToolOutput;
using SearchResult = FTSIndexService::SearchResult;

// One row of the metadata query.
struct ItemMeta
{
    // entryText() tests the author for emptiness, while the optional fields keep a NULL column
    // apart from a value. The attachment and citation fields come through left joins, so they are
    // also absent when the item has no such row.
    QString title;
    QString author;
    std::optional<QString> citeKey;
    std::optional<QString> contentType;
    std::optional<qint64> pageCount;
    std::optional<qint64> year;
    std::optional<QString> doi;
    std::optional<QString> journal;
};

using ItemIds = QStringList;
using MetaById = QHash<QString, ItemMeta>;

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// `meta` is null when the catalogue had no row for the hit's item. A hit with number 1, cite key
// "lee20", score 3.14159 and page index 4 starts with "1. [lee20]" and the title, and goes on with
// "Score: 3.14" and "Best match: page (page 5)".
QString entryText(int number, const SearchResult &result, const ItemMeta *meta)
{
    const QString indent = QStringLiteral("\n   ");
    QString out = QLatin1Char('\n') + QString::number(number) + QStringLiteral(". ");
    if (!meta) {
        out += QStringLiteral("Unknown");
    } else {
        if (meta->citeKey)
            out += QLatin1Char('[') + *meta->citeKey + QStringLiteral("] ");
        out += meta->title;
        if (!meta->author.isEmpty())
            out += indent + QStringLiteral("Authors: ") + meta->author;
    }

    // The score is added unconditionally, so this list is never empty and the join below never
    // leaves a bare indent.
    QStringList details;
    if (meta && meta->year)
        details << QStringLiteral("Year: ") + QString::number(*meta->year);
    // Type and length are shown as a pair: if either is absent, both are left out.
    if (meta && meta->contentType && meta->pageCount)
        details << *meta->contentType + QStringLiteral(", ") + QString::number(*meta->pageCount)
                       + QStringLiteral(" pages");
    details << QStringLiteral("Score: ") + QString::asprintf("%.2f", result.score);
    out += indent + details.join(QStringLiteral(" | "));

    if (meta && meta->journal)
        out += indent + QStringLiteral("Journal: ") + *meta->journal;
    if (meta && meta->doi)
        out += indent + QStringLiteral("DOI: ") + *meta->doi;

    // Stored pages count from 0 and readers count from 1, so index 4 is shown as page 5. The sum
    // is done in 64 bits so that the largest int cannot overflow. Section chunks have no page and
    // get no line.
    if (result.pageStart)
        out += indent + QStringLiteral("Best match: ") + result.chunkType + QStringLiteral(" (page ")
               + QString::number(qint64(*result.pageStart) + 1) + QLatin1Char(')');
    else if (result.chunkType == QLatin1String("abstract"))
        out += indent + QStringLiteral("Best match: abstract");

    if (!result.excerpt.isEmpty()) {
        // Cutting by grapheme keeps a letter and its combining marks together. The sizes compared
        // below are code units of the same text, so the dots appear only when something was really
        // cut off.
        const QString shown = text::leftGraphemes(result.excerpt, FTSSearchTool::kMaxExcerptCharacters);
        out += indent + QStringLiteral("Excerpt: ") + shown;
        if (shown.size() < result.excerpt.size())
            out += QStringLiteral("...");
    }
    // Together with the line feed that opens the next entry, this leaves one blank line between
    // entries.
    out += QLatin1Char('\n');
    return out;
}

} // namespace

// The model picks and uses the tool by this text. It names content_type, which inputSchema()
// declares and execute() reads, so a rename has to be made in all three places.
QString FTSSearchTool::defaultDescription()
{
    return QStringLiteral(
        "Full-text search across the content of the user's library documents (BM25 keyword ranking over indexed "
        "page/section text). Use this to find passages that mention specific terms, phrases, or topics inside a "
        "document's body \u2014 not just the title. Returns the top matching passages, each with a relevance score, "
        "a snippet around the match, and a page reference, so you can then read the most promising ones with the "
        "vesk tool (vesk items read <citeKey> --pages). If the first query returns too little or too much, refine "
        "the terms and search again. Optionally pass content_type to restrict the search to one kind of document. "
        "For exact lookups by author, title, or DOI, use vesk search instead.");
}

// `service` must not be null, because execute() dereferences it for every non-empty query. An
// empty `onResults` merely means that no passages are built.
FTSSearchTool::FTSSearchTool(QString name, QString description, std::shared_ptr<const FTSIndexService> service,
                             ResultsCallback onResults)
    : m_name(std::move(name))
    , m_description(std::move(description))
    , m_service(std::move(service))
    , m_onResults(std::move(onResults))
{
}

QJsonObject FTSSearchTool::inputSchema() const
{
    // max_results is declared as a string because execute() reads it as one and resultLimit()
    // parses it. Its description spells out 10 and 50, which must follow kDefaultResults and
    // kMaxResults. The enum only guides the model: execute() does not check it, and a type that no
    // primary attachment has ends in the "No ... documents" answer.
    const QJsonObject properties{
        {QStringLiteral("query"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                     {QStringLiteral("description"),
                      QStringLiteral("Keywords or a short natural-language description of the topic to find")}}},
        {QStringLiteral("max_results"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                     {QStringLiteral("description"), QStringLiteral("Maximum passages to return (default: 10, max 50)")}}},
        {QStringLiteral("content_type"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                     {QStringLiteral("description"),
                      QStringLiteral("Optional scope filter: only search documents of this type. One of: pdf, html, "
                                     "markdown, video.")},
                     {QStringLiteral("enum"), QJsonArray{QStringLiteral("pdf"), QStringLiteral("html"),
                                                         QStringLiteral("markdown"), QStringLiteral("video")}}}},
    };
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("required"), QJsonArray{QStringLiteral("query")}}};
}

// "ten" gives 10, "0" and "-3" give 1, and "500" gives 50. The clamp works on the 64-bit value
// before it is narrowed, so a huge number becomes 50 instead of wrapping round.
int FTSSearchTool::resultLimit(const std::optional<QString> &maxResults)
{
    if (!maxResults || maxResults->isEmpty())
        return kDefaultResults;
    const std::optional<std::int64_t> parsed = ai::parseDecimalInteger(*maxResults);
    if (!parsed)
        return kDefaultResults;
    // Below 1 would ask the index for nothing (or, unchecked, everything).
    return int(std::clamp<std::int64_t>(*parsed, 1, kMaxResults));
}

// The coroutine uses m_service and m_onResults after it has been suspended, so the tool must stay
// alive until the task ends. `input` is taken by value and lives in the coroutine's own frame.
QCoro::Task<ToolOutput> FTSSearchTool::execute(ai::ToolInput input, agent::ToolExecutionContext) const
{
    const QString query = input.string(QStringLiteral("query")).value_or(QString());
    if (query.isEmpty())
        co_return ToolOutput::error(QStringLiteral("Missing required parameter: query"));
    const int limit = resultLimit(input.string(QStringLiteral("max_results")));
    const QString contentType = input.string(QStringLiteral("content_type")).value_or(QString());

    db::DatabaseQueue &catalog = m_service->catalogDBQueue();
    // At most one of these is filled. With a content type, `itemIds` lists what may match, and its
    // query already leaves out the Bin; without one it stays unset, meaning the whole library, and
    // `binIds` lists what must not match.
    std::optional<QStringList> itemIds;
    QStringList binIds;
    if (!contentType.isEmpty()) {
        // Only items outside the Bin are searched.
        auto typedRead = catalog.asyncRead([contentType](db::Database &db) {
            ItemIds ids;
            // An item counts by its primary attachment alone, so a PDF attached second to a web
            // page does not make the item a "pdf". DISTINCT keeps an id from coming twice should
            // several attachments be marked primary.
            for (const db::Row &row : db.fetchAll(QStringLiteral("SELECT DISTINCT i.id FROM items i\n"
                                                                 "JOIN attachments a ON a.item_id = i.id AND "
                                                                 "a.is_primary = 1\n"
                                                                 "WHERE a.content_type = ? AND i.deleted_at IS NULL"),
                                                  {contentType}))
                ids << row.value(0).toString();
            return ids;
        });
        auto typed = co_await typedRead;
        if (!typed.ok())
            co_return ToolOutput::error(QStringLiteral("Failed to resolve content_type filter: ")
                                        + typed.error().description());
        // Having no such documents is an ordinary answer, not a failure, so it is a success and
        // the index is not asked at all.
        if (typed.value().isEmpty())
            co_return ToolOutput::success(QStringLiteral("No ") + contentType
                                          + QStringLiteral(" documents in the library to search."));
        itemIds = typed.value();
    } else {
        // Read afresh for each call, so an item moved to the Bin since the last search is already
        // left out.
        auto binRead = catalog.asyncRead([](db::Database &db) {
            ItemIds ids;
            for (const db::Row &row : db.fetchAll(QStringLiteral("SELECT id FROM items WHERE deleted_at IS NOT NULL")))
                ids << row.value(0).toString();
            return ids;
        });
        auto bin = co_await binRead;
        // Searching without this list could return items from the Bin, so the call stops here.
        if (!bin.ok())
            co_return ToolOutput::error(QStringLiteral("Failed to read the items in the Bin: ") + bin.error().description());
        binIds = bin.value();
    }

    // `false` turns off bestPerItem: one document may fill several places, each with its own
    // passage.
    auto searching = m_service->searchOrError(query, limit, itemIds, false, binIds);
    auto searched = co_await searching;
    if (!searched.ok())
        co_return ToolOutput::error(QStringLiteral("Full-text search failed: ") + searched.error().description());
    // This refers into `searched`, which lives in the coroutine's frame, so it stays valid across
    // the next co_await.
    const std::vector<SearchResult> &results = searched.value();
    if (results.empty())
        co_return ToolOutput::success(QStringLiteral("No documents matching ") + quoted(query)
                                      + QStringLiteral(" were found in the library."));

    // An item with several matching chunks appears here several times, which does not change what
    // IN matches.
    QStringList resultItemIds;
    for (const SearchResult &result : results)
        resultItemIds << result.itemId;
    auto metaRead = catalog.asyncRead([resultItemIds](db::Database &db) {
        const fulltext::SqlIdList list = fulltext::sqlIdList(resultItemIds);
        MetaById byId;
        // Left joins keep items that have no primary attachment or no citation. An item removed
        // since the search simply yields no row and is shown as "Unknown".
        const auto rows = db.fetchAll(QStringLiteral("SELECT i.id, i.title, i.author, i.cite_key,\n"
                                                     "       a.content_type, a.page_count,\n"
                                                     "       c.year, c.doi, c.container_title\n"
                                                     "FROM items i\n"
                                                     "LEFT JOIN attachments a ON a.item_id = i.id AND a.is_primary = 1\n"
                                                     "LEFT JOIN citations c ON c.item_id = i.id\n"
                                                     "WHERE i.id IN (")
                                          + list.placeholders + QStringLiteral(")"),
                                      list.args);
        for (const db::Row &row : rows) {
            ItemMeta meta;
            meta.title = row.text(QStringLiteral("title"));
            meta.author = row.text(QStringLiteral("author"));
            meta.citeKey = row.optText(QStringLiteral("cite_key"));
            meta.contentType = row.optText(QStringLiteral("content_type"));
            meta.pageCount = row.optInt64(QStringLiteral("page_count"));
            meta.year = row.optInt64(QStringLiteral("year"));
            meta.doi = row.optText(QStringLiteral("doi"));
            meta.journal = row.optText(QStringLiteral("container_title"));
            // Should an item yield several rows, the last one replaces the others, so there is one
            // entry per id.
            byId.insert(row.text(QStringLiteral("id")), meta);
        }
        return byId;
    });
    auto metadata = co_await metaRead;
    if (!metadata.ok())
        co_return ToolOutput::error(QStringLiteral("Failed to fetch item metadata: ") + metadata.error().description());
    const MetaById &metaById = metadata.value();

    // Built from the full results, before any shortening: the callback gets uncut excerpts, and
    // also passages that the answer's length limit may drop from the text.
    if (m_onResults) {
        std::vector<CitedPassage> passages;
        passages.reserve(results.size());
        for (const SearchResult &result : results) {
            const auto it = metaById.constFind(result.itemId);
            CitedPassage passage;
            if (it != metaById.constEnd()) {
                passage.citeKey = it->citeKey;
                passage.title = it->title;
                passage.author = it->author;
            } else {
                passage.title = QStringLiteral("Unknown");
            }
            if (result.pageStart)
                passage.page = *result.pageStart + 1;
            passage.snippet = result.excerpt;
            passages.push_back(std::move(passage));
        }
        m_onResults(passages);
    }

    // This counts passages, not documents: three chunks of one paper count as three.
    QString answer = QStringLiteral("Found ") + QString::number(results.size())
                     + QStringLiteral(" matching passage(s) for ") + quoted(query) + QStringLiteral(":\n");
    int number = 0;
    for (const SearchResult &result : results) {
        const auto it = metaById.constFind(result.itemId);
        answer += entryText(++number, result, it != metaById.constEnd() ? &*it : nullptr);
    }
    answer += QStringLiteral("\nUse the vesk tool to read any of these documents: vesk items read <citeKey> --pages 1-5");
    // Fifty excerpts of 200 characters make 10,000, so the limit matters only when titles, authors
    // and other details run long. The cut is made at the end, so the closing hint and the
    // lowest-ranked entries go first.
    co_return ToolOutput::success(text::leftGraphemes(answer, kMaxAnswerCharacters));
}

} // namespace vesk
