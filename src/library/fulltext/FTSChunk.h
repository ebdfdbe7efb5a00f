#pragma once

#include "platform/db/Database.h"
#include "platform/db/Row.h"

#include <QString>

#include <optional>

namespace vesk {

// One row of the index's `chunks` table: a piece of a document's text.
struct FTSChunk
{
    std::optional<qint64> id;      // absent until inserted; also the FTS rowid
    QString itemId;                // catalogue item id
    QString chunkType;             // "page", "section" or "abstract"
    std::optional<int> pageStart;  // page chunks only, counted from 0
    std::optional<int> pageEnd;
    QString chunkText;
    std::optional<int> tokenCount; // estimate, see ContentChunker::estimateTokens
    QString createdAt;             // stored date text

    struct Columns
    {
        static inline const QString id = QStringLiteral("id");
        static inline const QString itemId = QStringLiteral("item_id");
        static inline const QString chunkType = QStringLiteral("chunk_type");
        static inline const QString pageStart = QStringLiteral("page_start");
        static inline const QString pageEnd = QStringLiteral("page_end");
        static inline const QString chunkText = QStringLiteral("chunk_text");
        static inline const QString tokenCount = QStringLiteral("token_count");
        static inline const QString createdAt = QStringLiteral("created_at");
    };

    [[nodiscard]] static QString tableName() { return QStringLiteral("chunks"); }
    [[nodiscard]] static QString primaryKey() { return Columns::id; }
    [[nodiscard]] static FTSChunk fromRow(const db::Row &row);
    // The columns to write; `id` is left out while absent so that the
    // insert assigns the next row id.
    [[nodiscard]] db::ColumnValues columns() const;

    bool operator==(const FTSChunk &) const = default;
};

} // namespace vesk
