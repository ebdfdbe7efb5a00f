/*
 * Builds schema SQL as text and runs it through Database. The full-text functions check the names
 * they splice in before executing anything, then create an index table and the triggers that
 * mirror changes to its content table. TableBuilder gathers column and constraint fragments in
 * call order, and sql() joins them into one statement.
 */
#include "platform/db/SchemaHelpers.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace vesk::db {

namespace {

// These names are spliced into SQL (FTS5 options take string literals, not
// bound values), so only plain identifiers are accepted.
void requireIdentifier(const QString &name, const char *what)
{
    // Static, so the pattern is built once. Empty names, a leading digit, spaces, quotes and dots
    // all fail, which also rules out schema-qualified names such as main.notes.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE,
                            QStringLiteral("invalid %1 name for a full-text table: \"%2\"")
                                .arg(QLatin1String(what), name));
}

QString prefixed(const QStringList &columns, const QString &prefix)
{
    // Columns title and body with prefix "new." become "new.title, new.body", matching the order
    // of the plain column list.
    QStringList out;
    for (const QString &c : columns)
        out << prefix + c;
    return out.join(QStringLiteral(", "));
}

} // namespace

void createFTS5ExternalContentTable(Database &db, const FTS5ExternalContent &fts)
{
    requireIdentifier(fts.table, "table");
    requireIdentifier(fts.contentTable, "content table");
    requireIdentifier(fts.contentRowid, "rowid column");
    if (fts.columns.isEmpty())
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE,
                            QStringLiteral("full-text table %1 has no columns").arg(fts.table));
    for (const QString &c : fts.columns)
        requireIdentifier(c, "column");
    const QString prefix = fts.triggerPrefix.isEmpty() ? fts.table + QLatin1Char('_') : fts.triggerPrefix;
    // The three trigger names differ only in a two-letter suffix, so checking one covers the
    // prefix for all of them.
    requireIdentifier(prefix + QStringLiteral("ai"), "trigger");
    // The tokenizer may hold options separated by spaces, so the identifier rule would be too
    // strict. A single quote would end the SQL literal it is placed in.
    if (fts.tokenizer.contains(QLatin1Char('\'')) || fts.tokenizer.contains(QLatin1Char(';')))
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE,
                            QStringLiteral("invalid tokenizer for full-text table %1").arg(fts.table));

    const QString &t = fts.table;
    const QString &content = fts.contentTable;
    const QString &rowid = fts.contentRowid;
    const QString cols = fts.columns.join(QStringLiteral(", "));
    const QString newCols = prefixed(fts.columns, QStringLiteral("new."));
    const QString oldCols = prefixed(fts.columns, QStringLiteral("old."));

    const QString insertNew =
        QStringLiteral("INSERT INTO %1(rowid, %2) VALUES (new.%3, %4);").arg(t, cols, rowid, newCols);
    // FTS5 takes commands through a column named after the table itself. With external content,
    // 'delete' must be given the values that were indexed: the content row has already changed
    // when the trigger runs, so they come from old.
    const QString deleteOld = QStringLiteral("INSERT INTO %1(%1, rowid, %2) VALUES ('delete', old.%3, %4);")
                                  .arg(t, cols, rowid, oldCols);

    // The table and its triggers are four separate statements and no transaction is opened here; a
    // caller wanting all or nothing has to supply one.
    db.execute(QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content='%3', content_rowid='%4', "
                              "tokenize='%5')")
                   .arg(t, cols, content, rowid, fts.tokenizer));
    db.execute(QStringLiteral("CREATE TRIGGER %1ai AFTER INSERT ON %2 BEGIN\n  %3\nEND")
                   .arg(prefix, content, insertNew));
    db.execute(QStringLiteral("CREATE TRIGGER %1ad AFTER DELETE ON %2 BEGIN\n  %3\nEND")
                   .arg(prefix, content, deleteOld));
    // Removes the old entry before adding the new one, since both may use the same rowid. No
    // column list is given, so an update to any column fires it.
    db.execute(QStringLiteral("CREATE TRIGGER %1au AFTER UPDATE ON %2 BEGIN\n  %3\n  %4\nEND")
                   .arg(prefix, content, deleteOld, insertNew));
}

void rebuildFTS5(Database &db, const QString &table)
{
    requireIdentifier(table, "table");
    // Discards the index and builds it again from the content table, picking up rows that were
    // there before the triggers.
    db.execute(QStringLiteral("INSERT INTO %1(%1) VALUES ('rebuild')").arg(table));
}

QString indexSQL(const QString &name, const QString &table, const QStringList &columns, bool unique,
                 bool ifNotExists)
{
    // The optional words carry their own trailing space, so leaving one out adds no gap: unique on
    // notes with columns a and b gives "CREATE UNIQUE INDEX name ON notes(a, b)".
    return QStringLiteral("CREATE %1INDEX %2%3 ON %4(%5)")
        .arg(unique ? QStringLiteral("UNIQUE ") : QString(),
             ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString(), name, table,
             columns.join(QStringLiteral(", ")));
}

TableBuilder::TableBuilder(QString name)
    : m_name(std::move(name))
{
}

TableBuilder::Column &TableBuilder::Column::primaryKey(bool autoincrement)
{
    // SQLite accepts AUTOINCREMENT only on a column whose type is exactly INTEGER.
    m_constraints << (autoincrement ? QStringLiteral("PRIMARY KEY AUTOINCREMENT") : QStringLiteral("PRIMARY KEY"));
    return *this;
}

TableBuilder::Column &TableBuilder::Column::notNull()
{
    m_constraints << QStringLiteral("NOT NULL");
    return *this;
}

TableBuilder::Column &TableBuilder::Column::unique()
{
    m_constraints << QStringLiteral("UNIQUE");
    return *this;
}

TableBuilder::Column &TableBuilder::Column::defaults(const QString &sqlLiteral)
{
    m_constraints << QStringLiteral("DEFAULT ") + sqlLiteral;
    return *this;
}

TableBuilder::Column &TableBuilder::Column::references(const QString &table, bool onDeleteCascade,
                                                       const QString &column)
{
    // SQLite acts on this clause, cascade included, only while foreign key enforcement is on for
    // the connection.
    QString c = QStringLiteral("REFERENCES %1(%2)").arg(table, column);
    if (onDeleteCascade)
        c += QStringLiteral(" ON DELETE CASCADE");
    m_constraints << c;
    return *this;
}

TableBuilder::Column &TableBuilder::column(const QString &name, const QString &type)
{
    // Call order becomes column order in the table. The result is the column, not the builder, so
    // chained calls keep adding constraints to it.
    Column &c = m_columns.emplace_back();
    c.m_name = name;
    c.m_type = type;
    return c;
}

TableBuilder &TableBuilder::constraint(const QString &sql)
{
    m_tableConstraints << sql;
    return *this;
}

QString TableBuilder::sql() const
{
    QStringList parts;
    for (const Column &c : m_columns) {
        QStringList words{c.m_name};
        // SQLite allows a column without a type; skipping the empty string avoids a double space.
        if (!c.m_type.isEmpty())
            words << c.m_type;
        words << c.m_constraints;
        parts << words.join(QLatin1Char(' '));
    }
    // Table constraints must follow every column definition in SQLite, so they are added last even
    // if constraint() was called before column().
    parts << m_tableConstraints;
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(m_name, parts.join(QStringLiteral(", ")));
}

} // namespace vesk::db
