// Fuzz target for the full-text index's parsers of outside input: bytes as a
// stored web page (plain text from HTML), as a user's search query (the
// MATCH text must always be valid FTS5 syntax) and as a document to chunk
// (no chunk empty or untrimmed, no character split). Anything else is a
// finding.
#include "library/fulltext/ContentChunker.h"
#include "library/fulltext/FTSDatabase.h"
#include "library/fulltext/HTMLPlainText.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vesk;

namespace {

sqlite3 *matchDatabase()
{
    static sqlite3 *db = [] {
        sqlite3 *handle = nullptr;
        sqlite3_open(":memory:", &handle);
        sqlite3_exec(handle,
                     "CREATE VIRTUAL TABLE t USING fts5(x, tokenize='unicode61');"
                     "INSERT INTO t VALUES ('some words to match against'), ('caf\xc3\xa9 na\xc3\xafve');",
                     nullptr, nullptr, nullptr);
        return handle;
    }();
    return db;
}

void checkMatchText(const QString &query)
{
    const QByteArray match = FTSDatabase::buildMatchQuery(query).toUtf8();
    if (match.isEmpty())
        return;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(matchDatabase(), "SELECT count(*) FROM t WHERE t MATCH ?", -1, &stmt, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_bind_text(stmt, 1, match.constData(), int(match.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW)
        std::abort(); // an FTS5 syntax error reached the query
}

void checkChunks(const std::vector<ContentChunker::Chunk> &chunks)
{
    for (const ContentChunker::Chunk &chunk : chunks) {
        if (chunk.text.isEmpty() || chunk.text.trimmed() != chunk.text)
            std::abort();
        if (chunk.text.back().isHighSurrogate())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)plainTextFromHTML(bytes);
    const QString text = QString::fromUtf8(bytes);
    checkMatchText(text);
    checkChunks(ContentChunker::chunkMarkdown(text));
    checkChunks(ContentChunker::chunkPlainText(text, ContentChunker::kPage, 0));
    return 0;
}
