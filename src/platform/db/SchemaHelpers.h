#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <QStringList>

#include <deque>

namespace vesk::db {

// An FTS5 table whose text lives in another table, kept in step by three
// triggers (after insert, delete and update on the content table).
struct FTS5ExternalContent
{
    QString table;             // the FTS5 table
    QString contentTable;      // the table holding the text
    QString contentRowid = QStringLiteral("rowid");
    QStringList columns;       // indexed columns, same names in both tables
    QString tokenizer = QStringLiteral("unicode61");
    QString triggerPrefix{};   // empty: "<table>_"; triggers are <prefix>ai, <prefix>ad, <prefix>au
};

// CREATE VIRTUAL TABLE ... USING fts5(..., content=..., content_rowid=..., tokenize=...)
// plus the three triggers. Names must be plain identifiers (letters, digits,
// underscores) and the tokenizer must hold no quote; otherwise throws
// DatabaseError (SQLITE_MISUSE) before running anything. Does not fill the
// table from existing rows: call rebuildFTS5 for that. Throws DatabaseError.
void createFTS5ExternalContentTable(Database &db, const FTS5ExternalContent &fts);
// INSERT INTO table(table) VALUES('rebuild').
void rebuildFTS5(Database &db, const QString &table);

// CREATE [UNIQUE] INDEX [IF NOT EXISTS] name ON table(col1, col2).
[[nodiscard]] QString indexSQL(const QString &name, const QString &table, const QStringList &columns,
                               bool unique = false, bool ifNotExists = false);
inline void createIndex(Database &db, const QString &name, const QString &table, const QStringList &columns,
                        bool unique = false, bool ifNotExists = false)
{
    db.execute(indexSQL(name, table, columns, unique, ifNotExists));
}

// A small CREATE TABLE builder: columns in order with their constraints, e.g.
//   CREATE TABLE notes (id TEXT PRIMARY KEY, item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE)
class TableBuilder final
{
public:
    explicit TableBuilder(QString name);

    class Column
    {
    public:
        Column &primaryKey(bool autoincrement = false);
        Column &notNull();
        Column &unique();
        Column &defaults(const QString &sqlLiteral); // DEFAULT <literal>, e.g. "''" or "0"
        // REFERENCES table(column) [ON DELETE CASCADE]
        Column &references(const QString &table, bool onDeleteCascade = true,
                           const QString &column = QStringLiteral("id"));

    private:
        friend class TableBuilder;
        QString m_name, m_type;
        QStringList m_constraints;
    };

    // The returned column stays valid while the builder lives.
    Column &column(const QString &name, const QString &type);
    TableBuilder &constraint(const QString &sql); // table constraint, e.g. "PRIMARY KEY (a, b)"
    [[nodiscard]] QString sql() const;
    void create(Database &db) const { db.execute(sql()); }

private:
    QString m_name;
    std::deque<Column> m_columns; // deque: references from column() stay valid
    QStringList m_tableConstraints;
};

} // namespace vesk::db
