/*
 * Checks produced text against a stored file under tests/, or rewrites that file instead of
 * checking. The other functions turn containers into such text. Sets and hashes are sorted first,
 * because Qt gives their iteration no fixed order and the comparison is exact.
 */
#include "support/Golden.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vesk::test {

void expectGolden(const QString &relativePath, const QString &actual)
{
    const QString path = sourceDir() + QStringLiteral("/tests/") + relativePath;
    // Only the variable's presence counts, so even a value of 0 rewrites the file, and nothing is
    // compared in that run.
    if (qEnvironmentVariableIsSet("VESK_UPDATE_GOLDEN")) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            ADD_FAILURE() << "cannot write " << path.toStdString();
            return;
        }
        out.write(actual.toUtf8());
        return;
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing golden file " << path.toStdString() << " (run with VESK_UPDATE_GOLDEN=1)";
        return;
    }
    EXPECT_EQ(in.readAll().toStdString(), actual.toUtf8().toStdString()) << "differs from " << path.toStdString();
}

QString lines(const QStringList &entries)
{
    QString out;
    for (const QString &entry : entries)
        out += entry + QLatin1Char('\n');
    return out;
}

QString sortedLines(const QSet<QString> &entries)
{
    QStringList list(entries.cbegin(), entries.cend());
    list.sort();
    return lines(list);
}

QString sortedTable(const QHash<QString, QString> &table)
{
    QStringList rows;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        rows << it.key() + QLatin1Char('\t') + it.value();
    // A tab sorts before printable characters, so key "a" comes ahead of "ab".
    rows.sort();
    return lines(rows);
}

} // namespace vesk::test
