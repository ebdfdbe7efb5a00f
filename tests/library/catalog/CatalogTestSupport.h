/*
 * Moves whole files in and out of byte arrays and flattens query results to text, so that tests
 * can compare with plain equality. The helpers keep no state of their own; rowsAsText works on the
 * database handle its caller passes in.
 */
#pragma once

#include "library/catalog/CatalogDatabase.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace vesk::test {

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A missing file and an empty one look the same to the caller.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Creates the file's folder when missing.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// One column of every row of a query, joined, for quick comparisons.
inline QStringList rowsAsText(db::Database &db, const QString &sql, const QVariantList &args = {})
{
    QStringList out;
    for (const db::Row &row : db.fetchAll(sql, args)) {
        QStringList cells;
        // SQL NULL becomes the word NULL, so it differs from an empty string.
        for (int i = 0; i < row.count(); ++i)
            cells << (row.value(i).isNull() ? QStringLiteral("NULL") : row.value(i).toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace vesk::test
