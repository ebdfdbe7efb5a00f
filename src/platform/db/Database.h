#pragma once

#include "platform/db/DatabaseError.h"
#include "platform/db/Row.h"
#include "platform/db/RowReader.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vesk::db {

// One column of a record to write: its name and value (QVariant() is NULL).
using ColumnValue = std::pair<QString, QVariant>;
using ColumnValues = std::vector<ColumnValue>;

// An open SQLite connection. Only reached through a DatabaseQueue's accessors,
// so it is never used by two threads at once. Every call blocks and throws
// DatabaseError on failure. Bound values: null QVariant -> NULL, bool and all
// integer types -> INTEGER, double/float -> REAL, QString -> TEXT (an empty
// string stays '', not NULL), QByteArray -> BLOB (an empty one stays an empty
// blob), anything else -> its toString() text. Read values: INTEGER -> qint64,
// REAL -> double, TEXT -> QString, BLOB -> QByteArray, NULL -> QVariant().
// Owns the handle and closes it on destruction.
class Database final
{
public:
    explicit Database(sqlite3 *handle, QString path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Runs one statement with arguments, or (without arguments) any number of
    // statements separated by semicolons. The number of arguments must match
    // the statement's parameters; with arguments, SQL holding more than one
    // statement is refused (SQLITE_MISUSE) rather than partly ignored.
    void execute(const QString &sql, const QVariantList &args = {});

    [[nodiscard]] std::vector<Row> fetchAll(const QString &sql, const QVariantList &args = {});
    [[nodiscard]] std::optional<Row> fetchOne(const QString &sql, const QVariantList &args = {});
    // First column of the first row; empty when there is no row or it is NULL.
    [[nodiscard]] std::optional<QVariant> fetchScalar(const QString &sql, const QVariantList &args = {});

    // Steps the statement, passing each row in place to `visit` (see
    // RowReader): for reading many rows without a Row per row. What `visit`
    // throws ends the statement and reaches the caller.
    void forEachRow(const QString &sql, const QVariantList &args, const std::function<void(const RowReader &)> &visit);

    // Record mapping: R has `static R fromRow(const Row &)`. fetchAll builds
    // the records in place, with no Row per row, when R also has
    // `static R fromRow(const NamedRow &)` decoding the same way.
    template <class R>
    [[nodiscard]] std::vector<R> fetchAll(const QString &sql, const QVariantList &args = {})
    {
        std::vector<R> out;
        if constexpr (requires(const NamedRow &row) { R::fromRow(row); }) {
            ColumnLookup lookup;
            forEachRow(sql, args, [&](const RowReader &row) { out.push_back(R::fromRow(NamedRow(row, lookup))); });
        } else {
            for (const Row &row : fetchAll(sql, args))
                out.push_back(R::fromRow(row));
        }
        return out;
    }
    template <class R>
    [[nodiscard]] std::optional<R> fetchOne(const QString &sql, const QVariantList &args = {})
    {
        if (auto row = fetchOne(sql, args))
            return R::fromRow(*row);
        return std::nullopt;
    }

    // INSERT INTO table (columns...) VALUES (?...), default conflict policy.
    void insert(const QString &table, const ColumnValues &columns);
    // UPDATE table SET ... WHERE <key> = ?; returns the number of changed rows.
    int update(const QString &table, const ColumnValues &columns, const QString &keyColumn);
    // Update by key, else insert.
    void save(const QString &table, const ColumnValues &columns, const QString &keyColumn);

    // Record writers: R has `static QString tableName()`, `ColumnValues columns() const`
    // and, for save, `static QString primaryKey()`.
    template <class R>
    void insert(const R &record) { insert(R::tableName(), record.columns()); }
    template <class R>
    void save(const R &record) { save(R::tableName(), record.columns(), R::primaryKey()); }

    [[nodiscard]] qint64 lastInsertRowId() const;
    [[nodiscard]] int changes() const;
    [[nodiscard]] bool tableExists(const QString &name);
    [[nodiscard]] QStringList columnNames(const QString &table);
    // The schema as text (type, name and SQL of every object in sqlite_master,
    // sorted), for comparing two databases.
    [[nodiscard]] QString schemaSignature();

    // Table write counts. Once countTableWrites() is called, every row this
    // connection inserts, updates or deletes in a table of its main
    // database is counted for that table, by SQLite's pre-update hook: rows
    // changed by foreign-key actions and by a DELETE without WHERE count
    // too, and so do writes later rolled back. So a table whose count is
    // the same at two moments was not changed through this connection in
    // between; dataVersion() tells whether another connection committed.
    void countTableWrites();
    [[nodiscard]] bool isCountingTableWrites() const { return m_writeCounts != nullptr; }
    // The rows written to `table` since counting began (0 when off).
    [[nodiscard]] quint64 tableWrites(const QString &table) const;
    // PRAGMA data_version: the same at two reads unless another connection
    // (or process) committed to the file in between.
    [[nodiscard]] qint64 dataVersion();
    // PRAGMA schema_version: moves with every change of the schema (which
    // writes no rows), by any connection.
    [[nodiscard]] qint64 schemaVersion();
    // Keys of the rows written, for a cache that patches what changed
    // instead of reading everything again. For each table in keyColumns,
    // the text of that column in the old and the new row of every row
    // inserted, updated or deleted through this connection (foreign-key
    // actions included, and writes later rolled back, so a key too many is
    // possible, one too few is not); a write to a table in wholeTables
    // sets wholeWritten. Needs countTableWrites(). The owner reads and
    // clears the fields inside an access of the queue.
    struct KeyWatch
    {
        QHash<QString, QString> keyColumns; // table -> column
        QSet<QString> wholeTables;
        QSet<QString> keys;
        bool wholeWritten = false;
        // Past this many keys the caller re-reads everything anyway.
        qsizetype limit = 1000;
        bool overflowed = false;
        // Rows written to any table of the main database. Atomic: the
        // watch's owner may take it without the connection's lock.
        std::atomic<quint64> rows{0};
        std::unordered_map<std::string, int> columnIndex; // resolved when added
        std::unordered_set<std::string> whole;
    };
    // Resolves the key columns (throws when a table or column is missing)
    // and starts filling `watch`. The caller keeps it alive until removed.
    void addKeyWatch(KeyWatch *watch);
    void removeKeyWatch(KeyWatch *watch);
    // Tells this connection from any other opened in the process, so a
    // count or version is compared only with its own connection's.
    [[nodiscard]] quint64 serial() const { return m_serial; }

    [[nodiscard]] bool isInTransaction() const;
    // Runs `body` inside the open transaction as a step whose failure is
    // dropped: its changes are rolled back to where it began and the rest
    // of the transaction stays. Returns whether it succeeded. Throws only
    // when SQLite ended the whole transaction (a full disk, an I/O error):
    // then nothing of it can be committed.
    bool tryStep(const std::function<void(Database &)> &body);
    // Finalises cached prepared statements (before erasing or closing).
    // None may be in use: not from inside a forEachRow visit.
    void clearStatementCache();
    // The most statements kept prepared; past it the least recently used
    // one is finalised.
    static constexpr int kMaxCachedStatements = 64;
    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] sqlite3 *handle() const { return m_handle; }

private:
    friend class Statement;
    friend class StatementLease;
    sqlite3_stmt *prepareStatement(const QString &sql, unsigned flags = 0);
    void bindAll(sqlite3_stmt *stmt, const QString &sql, const QVariantList &args);
    [[noreturn]] void fail(int rc, const QString &sql);
    // Steps a statement to the end, collecting rows (when `rows` is set).
    void run(sqlite3_stmt *stmt, const QString &sql, std::vector<Row> *rows, int maxRows = -1);
    void checkFault(const QString &sql);

    struct WriteCounts;

    sqlite3 *m_handle;
    QString m_path;
    struct CachedStatement
    {
        sqlite3_stmt *stmt = nullptr;
        quint64 lastUse = 0;
        bool inUse = false;
    };
    // Prepared statements by their text. A statement in use (lent to a
    // call that has not returned) is never lent again nor finalised.
    QHash<QString, CachedStatement> m_cache;
    quint64 m_uses = 0;
    quint64 m_serial;
    std::unique_ptr<WriteCounts> m_writeCounts;
};

} // namespace vesk::db
