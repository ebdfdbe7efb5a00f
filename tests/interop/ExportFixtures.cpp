// Writes the reference fixtures in the three export formats, plus what a
// reader should find in them, for the independent parser check
// (check-exports.js). Usage: citations_export_fixtures <output folder>
#include "ReferenceFixtures.h"
#include "citations/InterchangeFormats.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

using namespace vesk;

namespace {

bool write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QJsonObject expectation(const test::ReferenceFixture &f)
{
    QJsonObject o;
    o.insert(QStringLiteral("key"), QLatin1String(f.name));
    o.insert(QStringLiteral("cslType"), f.item.type);
    o.insert(QStringLiteral("bibtexType"), bibTeXEntryType(f.item.type));
    o.insert(QStringLiteral("risType"), risReferenceType(f.item.type));
    o.insert(QStringLiteral("title"), f.item.title().value_or(QString()));
    if (const auto doi = f.item.doi())
        o.insert(QStringLiteral("DOI"), *doi);
    if (const auto container = f.item.containerTitle())
        o.insert(QStringLiteral("container"), *container);
    if (const auto year = f.item.year())
        o.insert(QStringLiteral("year"), QJsonValue(*year));
    QJsonArray authors;
    for (const CSLName &n : f.item.authors().value_or(QList<CSLName>()))
        authors.append(n.fullName());
    o.insert(QStringLiteral("authors"), authors);
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argc > 0 ? argv[0] : "citations_export_fixtures");
        return 2;
    }
    const QDir out(args.at(1));
    if (!QDir().mkpath(out.path()))
        return 1;

    QList<ExportEntry> entries;
    QJsonArray expected;
    for (const test::ReferenceFixture &f : test::referenceFixtures()) {
        entries.append({f.item, QString::fromLatin1(f.name)});
        expected.append(expectation(f));
    }
    // An item without reference metadata is left out of every export.
    entries.insert(1, ExportEntry{std::nullopt, QStringLiteral("noMetadata")});

    const bool ok = write(out.filePath(QStringLiteral("references.bib")), exportBibTeX(entries).toUtf8())
                 && write(out.filePath(QStringLiteral("references.ris")), exportRIS(entries).toUtf8())
                 && write(out.filePath(QStringLiteral("references.json")), exportCSLJSON(entries).toUtf8())
                 && write(out.filePath(QStringLiteral("expected.json")), QJsonDocument(expected).toJson());
    return ok ? 0 : 1;
}
