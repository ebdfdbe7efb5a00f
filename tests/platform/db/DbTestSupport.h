#pragma once

// Shared fixture helpers for the access-layer suites: a temporary database
// file and a dump of every user table, to compare whole databases.

#include "platform/db/DatabaseQueue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk::db::test {

class TempDatabaseFile
{
public:
    explicit TempDatabaseFile(const QString &name = QStringLiteral("test.sqlite"))
        : m_path(m_dir.filePath(name))
    {
    }
    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

inline Configuration walConfiguration(bool foreignKeys = false)
{
    Configuration c;
    c.foreignKeysEnabled = foreignKeys;
    c.prepareDatabase = [](Database &db) { db.execute(QStringLiteral("PRAGMA journal_mode = WAL")); };
    return c;
}

// Schema plus every row of every ordinary table, in a stable order.
inline QString dumpDatabase(Database &db)
{
    QStringList out{db.schemaSignature()};
    const auto tables = db.fetchAll(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY name"));
    for (const Row &t : tables) {
        const QString name = t.text(QStringLiteral("name"));
        out << QStringLiteral("== ") + name;
        for (const Row &r : db.fetchAll(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(name))) {
            QStringList cells;
            for (int i = 0; i < r.count(); ++i)
                cells << (r.value(i).isNull() ? QStringLiteral("NULL") : r.value(i).toString());
            out << cells.join(QLatin1Char('|'));
        }
    }
    return out.join(QLatin1Char('\n'));
}

inline qint64 countRows(DatabaseQueue &q, const QString &table)
{
    return q.read([&](Database &db) {
        return db.fetchScalar(QStringLiteral("SELECT count(*) FROM %1").arg(table))->toLongLong();
    });
}

} // namespace vesk::db::test
