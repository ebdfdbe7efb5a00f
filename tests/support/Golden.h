#pragma once

// Golden files: a text the code produces (a prompt, a table written out one
// row a line) compared byte for byte with a file kept in the source tree,
// so a change shows as a diff of that file rather than as a changed count.
// Run the tests with VESK_UPDATE_GOLDEN=1 to rewrite the files from the
// current code (then read the diff).

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace vesk::test {

// Compares `actual` with <source>/tests/<relativePath>, or rewrites the file
// when VESK_UPDATE_GOLDEN is set. Fails the test (non-fatally) otherwise.
void expectGolden(const QString &relativePath, const QString &actual);

// One entry a line, each line ending in "\n".
QString lines(const QStringList &entries);
// The set's entries sorted, one a line.
QString sortedLines(const QSet<QString> &entries);
// "key<TAB>value" lines sorted by key.
QString sortedTable(const QHash<QString, QString> &table);

} // namespace vesk::test
