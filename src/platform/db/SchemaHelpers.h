#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <QStringList>

#include <vector>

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
    QString triggerPrefix;     // empty: "<table>_"; triggers are <prefix>ai, <prefix>ad, <prefix>au
};

// CREATE VIRTUAL TABLE ... USING fts5(..., content=..., content_rowid=..., tokenize=...)
// plus the three triggers. Throws DatabaseError.
void createFTS5ExternalContentTable(Database &db, const FTS5ExternalContent &fts);
// INSERT INTO table(table) VALUES('rebuild').
void rebuildFTS5(Database &db, const QString &table);

// A small CREATE TABLE builder: columns in order with their constraints.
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
        Column &references(const QString &table, bool onDeleteCascade = true);

    private:
        friend class TableBuilder;
        QString m_name, m_type;
        QStringList m_constraints;
    };

    Column &column(const QString &name, const QString &type);
    TableBuilder &constraint(const QString &sql); // table constraint, e.g. "PRIMARY KEY (a, b)"
    [[nodiscard]] QString sql() const;
    void create(Database &db) const { db.execute(sql()); }

private:
    QString m_name;
    std::vector<Column> m_columns;
    QStringList m_tableConstraints;
};

} // namespace vesk::db
