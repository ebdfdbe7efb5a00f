/*
 * Runs SQL on one SQLite connection and turns its rows and error codes into Qt values and
 * DatabaseError exceptions. Reads, and writes with arguments, borrow a prepared statement through
 * StatementLease, fill it in bindAll and step it in run or forEachRow; SQL without arguments is
 * prepared and run statement by statement, uncached. The record writers only build SQL text and
 * end in execute. Once counting is on, SQLite's pre-update hook fills WriteCounts and the key
 * watches from inside each step. The cache and the counts are plain members without a lock, so
 * calls on one connection must not overlap between threads.
 */
#include "platform/db/Database.h"

#include "platform/db/FaultInjector.h"

#include <QMetaType>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <unordered_map>

namespace vesk::db {

namespace {

// Makes a name usable as an SQL identifier, since names cannot be bound as arguments. An inner
// quote is doubled: a"b becomes "a""b".
QString quoted(const QString &identifier)
{
    QString out = identifier;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Whether what follows a statement's end holds no other statement: only
// white space, semicolons and comments.
bool blankTail(const char *cursor, const char *end)
{
    // For "SELECT 1; -- done" the rest after the first statement is blank; for "SELECT 1; SELECT
    // 2" the loop stops at the S and returns false.
    while (cursor < end) {
        const char c = *cursor;
        if (c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++cursor;
        } else if (c == '-' && cursor + 1 < end && cursor[1] == '-') {
            // Stops on the newline itself, which the next turn skips as white space.
            while (cursor < end && *cursor != '\n')
                ++cursor;
        } else if (c == '/' && cursor + 1 < end && cursor[1] == '*') {
            static constexpr char closing[] = "*/";
            const char *close = std::search(cursor + 2, end, closing, closing + 2);
            if (close == end)
                return true; // an unclosed comment runs to the end
            cursor = close + 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

// Lends a prepared statement of the connection's cache for one call, and
// takes it back however the call ends: reset and without bindings, so a
// statement in the cache holds no read transaction and no stale value.
// A text whose cached statement is already lent (the same SQL run inside
// a forEachRow visit) gets a statement of its own, finalised after use.
class StatementLease
{
public:
    StatementLease(Database &db, const QString &sql)
        : m_db(db)
        , m_sql(sql)
    {
        const auto found = db.m_cache.find(sql);
        if (found != db.m_cache.end() && !found->inUse) {
            found->inUse = true;
            found->lastUse = ++db.m_uses;
            m_stmt = found->stmt;
            return;
        }
        // The cache holds one statement per text, so only a text without an entry may be added; if
        // the entry exists but is lent, this lease keeps its statement to itself. When preparing
        // throws, the destructor does not run and the cache is unchanged.
        const bool cacheable = found == db.m_cache.end();
        m_stmt = db.prepareStatement(sql, cacheable ? SQLITE_PREPARE_PERSISTENT : 0);
        if (cacheable)
            keep();
    }
    ~StatementLease()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        // Looked up again rather than remembered, because calls made while the statement was lent
        // may have changed the cache. Comparing the pointers matters too: the same text can by now
        // have an entry with another statement.
        const auto found = m_db.m_cache.find(m_sql);
        if (found != m_db.m_cache.end() && found->stmt == m_stmt)
            found->inUse = false;
        else
            sqlite3_finalize(m_stmt); // its own, or dropped from the cache while lent
    }
    StatementLease(const StatementLease &) = delete;
    StatementLease &operator=(const StatementLease &) = delete;
    sqlite3_stmt *get() const { return m_stmt; }

private:
    // Into the cache, in use; when it is full the least recently used free
    // statement makes room, and with none free this one stays uncached.
    void keep()
    {
        auto &cache = m_db.m_cache;
        if (cache.size() >= Database::kMaxCachedStatements) {
            auto oldest = cache.end();
            for (auto it = cache.begin(); it != cache.end(); ++it) {
                // A lent statement is passed over however old it is, since its lease is still
                // stepping it.
                if (!it->inUse && (oldest == cache.end() || it->lastUse < oldest->lastUse))
                    oldest = it;
            }
            if (oldest == cache.end())
                return;
            sqlite3_finalize(oldest->stmt);
            cache.erase(oldest);
        }
        cache.insert(m_sql, Database::CachedStatement{m_stmt, ++m_db.m_uses, true});
    }

    Database &m_db;
    // A reference, so the caller's string has to outlive the lease; the destructor still uses it
    // as the cache key.
    const QString &m_sql;
    sqlite3_stmt *m_stmt = nullptr;
};

// An uncached statement, finalised on scope exit.
class Statement
{
public:
    explicit Statement(sqlite3_stmt *stmt) : m_stmt(stmt) {}
    // Finalising a null statement does nothing, so text that held only white space or a comment
    // needs no special case.
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt;
};

// The target of the pre-update hook: row counts per table, plus the watches that want to know
// which keys were touched. Its address is handed to SQLite, so it stays in place behind a
// unique_ptr until the hook is removed.
struct Database::WriteCounts
{
    std::unordered_map<std::string, quint64> rows;
    // Statements write one table many times in a row: the last one's count
    // is found without a lookup.
    std::string lastTable;
    // Points into rows. Elements of an unordered_map do not move when it grows, so the pointer
    // stays good as other tables are added.
    quint64 *lastCount = nullptr;
    std::vector<KeyWatch *> watches;

    // Adds one key as text, so an integer key 42 is stored as "42". NULL names no row and is left
    // out. The limit is tested before the insert, so at 1000 keys the next non-null one sets
    // overflowed, even if it is already in the set.
    static void noteKey(KeyWatch &watch, sqlite3_value *value)
    {
        if (!value || sqlite3_value_type(value) == SQLITE_NULL)
            return;
        if (watch.keys.size() >= watch.limit) {
            watch.overflowed = true;
            return;
        }
        // The text is fetched first: that call converts the value to UTF-8, and the byte count
        // then refers to the converted form.
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
        watch.keys.insert(QString::fromUtf8(text, sqlite3_value_bytes(value)));
    }

    static void onPreUpdate(void *user, sqlite3 *db, int op, const char *database, const char *table, sqlite3_int64,
                            sqlite3_int64)
    {
        // Temporary and attached databases are not counted; a table there may share its name with
        // one in main.
        if (std::strcmp(database, "main") != 0)
            return;
        auto *counts = static_cast<WriteCounts *>(user);
        if (!counts->lastCount || counts->lastTable != table) {
            counts->lastTable = table;
            counts->lastCount = &counts->rows[counts->lastTable];
        }
        ++*counts->lastCount;
        for (KeyWatch *watch : counts->watches) {
            ++watch->rows;
            if (watch->whole.count(counts->lastTable)) {
                watch->wholeWritten = true;
                continue;
            }
            // A table that is in neither list has still raised rows above, but leaves no key.
            // After an overflow the values are no longer read.
            const auto column = watch->columnIndex.find(counts->lastTable);
            if (column == watch->columnIndex.end() || watch->overflowed)
                continue;
            sqlite3_value *value = nullptr;
            // An insert has no old row and a delete no new one. An update goes through both
            // branches, so changing a key from a to b records a and b, and a cache can drop the
            // one and load the other.
            if (op != SQLITE_INSERT && sqlite3_preupdate_old(db, column->second, &value) == SQLITE_OK)
                noteKey(*watch, value);
            if (op != SQLITE_DELETE && sqlite3_preupdate_new(db, column->second, &value) == SQLITE_OK)
                noteKey(*watch, value);
        }
    }
};

void Database::addKeyWatch(KeyWatch *watch)
{
    if (!m_writeCounts)
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("key watches need the table write counts"));
    // Starts from empty lookups, so a watch that was removed can be added again with other tables.
    watch->columnIndex.clear();
    watch->whole.clear();
    for (auto it = watch->keyColumns.cbegin(); it != watch->keyColumns.cend(); ++it) {
        // The position in columnNames is used as the column number the hook asks SQLite for. A
        // missing table gives an empty list, so it ends in the same error as a missing column.
        const int index = int(columnNames(it.key()).indexOf(it.value()));
        if (index < 0)
            throw DatabaseError(SQLITE_ERROR, SQLITE_ERROR,
                                QStringLiteral("no column %1 in table %2").arg(it.value(), it.key()));
        // The hook receives names as UTF-8 C strings; converting here once spares it a QString for
        // every row written.
        watch->columnIndex[it.key().toStdString()] = index;
    }
    for (const QString &table : std::as_const(watch->wholeTables))
        watch->whole.insert(table.toStdString());
    // Registered last, so a watch whose columns could not be resolved is never called by the hook.
    m_writeCounts->watches.push_back(watch);
}

void Database::removeKeyWatch(KeyWatch *watch)
{
    if (!m_writeCounts)
        return;
    auto &watches = m_writeCounts->watches;
    // Removing a watch that was never added changes nothing.
    watches.erase(std::remove(watches.begin(), watches.end(), watch), watches.end());
}

Database::Database(sqlite3 *handle, QString path)
    : m_handle(handle)
    , m_path(std::move(path))
{
    // Shared by all connections and atomic, since they may be opened on different threads. The
    // first one gets 1.
    static std::atomic<quint64> serials{0};
    m_serial = ++serials;
}

// The order matters: cached statements are finalised while the handle is open, and the hook is
// taken off before m_writeCounts, which it points to, is destroyed with the members.
Database::~Database()
{
    clearStatementCache();
    if (m_writeCounts)
        sqlite3_preupdate_hook(m_handle, nullptr, nullptr);
    sqlite3_close_v2(m_handle);
}

void Database::countTableWrites()
{
    // A second call keeps the running counts; starting again from zero would make an old count
    // look unchanged.
    if (m_writeCounts)
        return;
    m_writeCounts = std::make_unique<WriteCounts>();
    sqlite3_preupdate_hook(m_handle, &WriteCounts::onPreUpdate, m_writeCounts.get());
}

quint64 Database::tableWrites(const QString &table) const
{
    if (!m_writeCounts)
        return 0;
    // The lookup is exact, so the name must be spelled as the schema spells it. A table without
    // writes has no entry and gives 0.
    const auto found = m_writeCounts->rows.find(table.toStdString());
    return found == m_writeCounts->rows.end() ? 0 : found->second;
}

qint64 Database::dataVersion()
{
    const std::optional<QVariant> version = fetchScalar(QStringLiteral("PRAGMA data_version"));
    return version ? version->toLongLong() : 0;
}

qint64 Database::schemaVersion()
{
    const std::optional<QVariant> version = fetchScalar(QStringLiteral("PRAGMA schema_version"));
    return version ? version->toLongLong() : 0;
}

void Database::clearStatementCache()
{
    // A lent statement is finalised by its lease, which no longer finds it.
    for (const CachedStatement &cached : std::as_const(m_cache)) {
        if (!cached.inUse)
            sqlite3_finalize(cached.stmt);
    }
    m_cache.clear();
}

void Database::fail(int rc, const QString &sql)
{
    // The low byte of an extended code is its primary code: 2067 (unique constraint) & 0xff = 19
    // (constraint). The error carries both.
    const int extended = rc;
    const char *message = sqlite3_errmsg(m_handle);
    QString text = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
    // The handle has this text when it recorded no error of its own; the general text for rc then
    // says more.
    if (text.isEmpty() || text == QLatin1String("not an error"))
        text = QString::fromUtf8(sqlite3_errstr(rc));
    throw DatabaseError(extended & 0xff, extended, text, sql);
}

void Database::checkFault(const QString &sql)
{
    // Asked before the first step, so a statement that fails here has changed nothing.
    if (FaultInjector::shouldFail(m_path))
        throw DatabaseError(SQLITE_IOERR, SQLITE_IOERR, QStringLiteral("injected fault"), sql);
}

sqlite3_stmt *Database::prepareStatement(const QString &sql, unsigned flags)
{
    // Has to live until the tail is checked, because SQLite sets tail to a position inside this
    // buffer.
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v3(m_handle, utf8.constData(), int(utf8.size()), flags, &stmt, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc, sql);
    }
    // A second statement in the text would be silently dropped: refuse it.
    if (tail && !blankTail(tail, utf8.constData() + utf8.size())) {
        sqlite3_finalize(stmt);
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE,
                            QStringLiteral("only one statement may be run with arguments or fetched"), sql);
    }
    // SQLite reports success with a null statement for text that is empty or only a comment. A
    // lease needs something to step, so this is an error here, whereas execute without arguments
    // skips such text.
    if (!stmt)
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("empty statement"), sql);
    return stmt;
}

void Database::bindAll(sqlite3_stmt *stmt, const QString &sql, const QVariantList &args)
{
    // SQLite would treat a parameter left unbound as NULL, so a missing argument is refused before
    // anything runs.
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != args.size())
        throw DatabaseError(SQLITE_RANGE, SQLITE_RANGE,
                            QStringLiteral("statement expects %1 arguments, got %2").arg(expected).arg(args.size()),
                            sql);
    for (int i = 0; i < int(args.size()); ++i) {
        const QVariant &v = args[i];
        // SQLite numbers parameters from 1, the list from 0.
        const int index = i + 1;
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(stmt, index);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Long:
            case QMetaType::ULong:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::UChar:
                rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, index, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                // A null data pointer would bind NULL; keep an empty blob a blob.
                rc = bytes.isEmpty() ? sqlite3_bind_zeroblob(stmt, index, 0)
                                     : sqlite3_bind_blob64(stmt, index, bytes.constData(),
                                                           sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray text = v.toString().toUtf8();
                // The literal gives an empty string a pointer that is not null, as a null one
                // would bind NULL. SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed
                // because text is gone before the statement is stepped.
                rc = sqlite3_bind_text64(stmt, index, text.isEmpty() ? "" : text.constData(),
                                         sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            fail(rc, sql);
    }
}

// Without rows it still steps to the end, so a write completes and any rows it yields are passed
// over. A negative maxRows means no limit. An error part way throws, and the caller never gets the
// rows read so far.
void Database::run(sqlite3_stmt *stmt, const QString &sql, std::vector<Row> *rows, int maxRows)
{
    checkFault(sql);
    QStringList columns;
    int columnCount = -1;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            return;
        if (rc != SQLITE_ROW)
            fail(rc, sql);
        if (!rows)
            continue;
        // Read after the first step: a kept statement is prepared again
        // there when the schema changed, and its columns may differ.
        if (columnCount < 0) {
            columnCount = sqlite3_column_count(stmt);
            for (int c = 0; c < columnCount; ++c)
                columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
        }
        std::vector<QVariant> values;
        values.reserve(size_t(columnCount));
        for (int c = 0; c < columnCount; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                values.emplace_back(qint64(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_FLOAT:
                values.emplace_back(sqlite3_column_double(stmt, c));
                break;
            case SQLITE_TEXT: {
                // As with keys, the text comes before its length, so the length is that of the
                // UTF-8 form.
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                values.emplace_back(QString::fromUtf8(text, sqlite3_column_bytes(stmt, c)));
                break;
            }
            case SQLITE_BLOB: {
                const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, c));
                const int size = sqlite3_column_bytes(stmt, c);
                // SQLite returns a null pointer for an empty blob; the literal keeps it an empty
                // value distinct from NULL.
                values.emplace_back(size > 0 ? QByteArray(data, size) : QByteArray(""));
                break;
            }
            default:
                values.emplace_back();
                break;
            }
        }
        rows->emplace_back(columns, std::move(values));
        // With maxRows 1 the first row ends the loop and the statement is left unfinished; the
        // lease resets it.
        if (maxRows >= 0 && int(rows->size()) >= maxRows)
            return;
    }
}

void Database::execute(const QString &sql, const QVariantList &args)
{
    if (!args.isEmpty()) {
        StatementLease stmt(*this, sql);
        bindAll(stmt.get(), sql, args);
        run(stmt.get(), sql, nullptr);
        return;
    }

    // Any number of statements; each one is prepared from the remaining
    // tail, after the one before it ran (it may create what the next one
    // names). Not kept: keeping BEGIN and COMMIT saved no measurable time,
    // and changed where the heap lies so that glibc gave a large read's
    // freed rows back to the system after each read.
    const QByteArray utf8 = sql.toUtf8();
    const char *cursor = utf8.constData();
    const char *end = cursor + utf8.size();
    // Without a surrounding transaction, statements that ran before a failing one keep their
    // effect.
    while (cursor < end) {
        sqlite3_stmt *raw = nullptr;
        const char *tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_handle, cursor, int(end - cursor), &raw, &tail);
        const char *next = tail ? tail : end;
        // Takes ownership before rc is looked at, so the statement is finalised on every way out,
        // including a throw from fail.
        Statement stmt(raw);
        // Only this statement's own text goes into an error, not the whole script.
        const QString statementText = QString::fromUtf8(cursor, qsizetype(next - cursor)).trimmed();
        if (rc != SQLITE_OK)
            fail(rc, statementText);
        cursor = next;
        if (!raw)
            continue; // whitespace or a comment
        // Binds nothing, but throws if the statement has parameters, so a script with a forgotten
        // argument does not run with NULL in its place.
        bindAll(raw, statementText, {});
        run(raw, statementText, nullptr);
    }
}

std::vector<Row> Database::fetchAll(const QString &sql, const QVariantList &args)
{
    StatementLease stmt(*this, sql);
    bindAll(stmt.get(), sql, args);
    std::vector<Row> rows;
    run(stmt.get(), sql, &rows);
    return rows;
}

void Database::forEachRow(const QString &sql, const QVariantList &args, const std::function<void(const RowReader &)> &visit)
{
    // Lent while it steps, so the same text run from `visit` gets its own
    // statement instead of resetting this one.
    const StatementLease lease(*this, sql);
    sqlite3_stmt *stmt = lease.get();
    bindAll(stmt, sql, args);
    checkFault(sql);
    // Made after the first step, which prepares a kept statement again
    // when the schema changed (see run).
    std::optional<RowReader> reader;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            return;
        if (rc != SQLITE_ROW)
            fail(rc, sql);
        if (!reader)
            reader.emplace(stmt);
        // One reader serves all rows and follows the statement, so what it shows changes with the
        // next step; a visitor has to take what it wants to keep.
        visit(*reader);
    }
}

std::optional<Row> Database::fetchOne(const QString &sql, const QVariantList &args)
{
    StatementLease stmt(*this, sql);
    bindAll(stmt.get(), sql, args);
    std::vector<Row> rows;
    // Reads one row at most and does not check whether there were more, so the query's order
    // decides which one is returned.
    run(stmt.get(), sql, &rows, 1);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

std::optional<QVariant> Database::fetchScalar(const QString &sql, const QVariantList &args)
{
    // A caller cannot tell a missing row from a NULL value here; fetchOne keeps the two apart.
    auto row = fetchOne(sql, args);
    if (!row || row->count() == 0)
        return std::nullopt;
    QVariant v = row->value(0);
    if (v.isNull())
        return std::nullopt;
    return v;
}

void Database::insert(const QString &table, const ColumnValues &columns)
{
    // SQLite does not accept an empty column list, so a row made of defaults needs its own form.
    if (columns.empty()) {
        execute(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table)));
        return;
    }
    QStringList names, marks;
    QVariantList args;
    for (const auto &[name, value] : columns) {
        names << quoted(name);
        marks << QStringLiteral("?");
        args << value;
    }
    // Columns a and b of table t give INSERT INTO "t" ("a", "b") VALUES (?, ?). The values stay
    // out of the text, so records with the same columns share one cached statement.
    execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            args);
}

// The key is kept out of SET and its value goes last, to match the final parameter. With id 7 and
// name x, keyed by id, the text is UPDATE "t" SET "name" = ? WHERE "id" = ? and the arguments are
// x, 7.
int Database::update(const QString &table, const ColumnValues &columns, const QString &keyColumn)
{
    QStringList sets;
    QVariantList args;
    std::optional<QVariant> key;
    for (const auto &[name, value] : columns) {
        if (name == keyColumn) {
            key = value;
            continue;
        }
        sets << quoted(name) + QStringLiteral(" = ?");
        args << value;
    }
    if (!key)
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE,
                            QStringLiteral("update of %1 without its key column %2").arg(table, keyColumn));
    // A record that is only a key has nothing to set, but an empty SET is a syntax error.
    // Assigning the key to itself still counts the row as changed, so save can see that it exists.
    if (sets.isEmpty())
        sets << quoted(keyColumn) + QStringLiteral(" = ") + quoted(keyColumn);
    args << *key;
    // All parts go in through one arg call, so a percent sign in a name is not taken for a
    // placeholder.
    execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                .arg(quoted(table), sets.join(QStringLiteral(", ")), quoted(keyColumn)),
            args);
    return changes();
}

void Database::save(const QString &table, const ColumnValues &columns, const QString &keyColumn)
{
    // SQLite counts matched rows even when the values stay the same, so 0 means no row has this
    // key. A NULL key matches nothing and leads to an insert. An existing row is updated in place,
    // so columns not listed keep their values. The two statements are atomic together only inside
    // a transaction.
    if (update(table, columns, keyColumn) == 0)
        insert(table, columns);
}

qint64 Database::lastInsertRowId() const
{
    // Holds until the next insert on this connection, so it has to be read before other writes; 0
    // when there was none.
    return sqlite3_last_insert_rowid(m_handle);
}

int Database::changes() const
{
    // Concerns the latest INSERT, UPDATE or DELETE only, without rows changed by triggers or
    // foreign-key actions. Other statements do not reset it, so after a CREATE TABLE it still
    // shows an older count.
    return sqlite3_changes(m_handle);
}

bool Database::tableExists(const QString &name)
{
    // sqlite_master lists the main database, so temporary tables are not found. The comparison is
    // case-sensitive.
    return fetchOne(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?"),
                    {name})
        .has_value();
}

QStringList Database::columnNames(const QString &table)
{
    QStringList names;
    for (const Row &row : fetchAll(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table}))
        names << row.text(QStringLiteral("name"));
    return names;
}

QString Database::schemaSignature()
{
    // sqlite_sequence and statistics tables appear with use, not with schema.
    QStringList lines;
    // The underscore is escaped because LIKE would let it stand for any character. Sorting makes
    // the result independent of the order in which objects were created; differences inside their
    // stored SQL text do show.
    const auto rows = fetchAll(QStringLiteral(
        "SELECT type, name, tbl_name, sql FROM sqlite_master "
        "WHERE name <> 'sqlite_sequence' AND name NOT LIKE 'sqlite\\_stat%' ESCAPE '\\' "
        "ORDER BY type, name"));
    for (const Row &row : rows) {
        lines << row.text(QStringLiteral("type")) + QLatin1Char('|') + row.text(QStringLiteral("name"))
                     + QLatin1Char('|') + row.text(QStringLiteral("tbl_name")) + QLatin1Char('|')
                     + row.text(QStringLiteral("sql"));
    }
    return lines.join(QLatin1Char('\n'));
}

bool Database::isInTransaction() const
{
    // SQLite turns autocommit off while a transaction is open, so 0 means there is one.
    return sqlite3_get_autocommit(m_handle) == 0;
}

bool Database::tryStep(const std::function<void(Database &)> &body)
{
    // SQLite resolves a savepoint name to the most recent one, so a step inside another step can
    // use the same name.
    execute(QStringLiteral("SAVEPOINT vesk_step"));
    try {
        body(*this);
    } catch (const std::exception &) {
        // When SQLite has rolled back the whole transaction the savepoint went with it, and going
        // back to it would raise a second error that hides the first.
        if (!isInTransaction())
            throw;
        // Rolling back to a savepoint undoes its changes but leaves it open; the release after it
        // removes it, so later work does not run inside a finished step.
        execute(QStringLiteral("ROLLBACK TO vesk_step"));
        execute(QStringLiteral("RELEASE vesk_step"));
        return false;
    }
    execute(QStringLiteral("RELEASE vesk_step"));
    return true;
}

} // namespace vesk::db
