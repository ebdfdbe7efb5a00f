// Writes the reference fixtures the way the table's "Export Citations"
// does (library items, exportText, writeExportFile), plus what a reader
// should find, for the independent parser check of the interop tests.
// Usage: browser_export_fixtures <output folder>
#include "ReferenceFixtures.h"
#include "browser/CitationExport.h"
#include "citations/InterchangeFormats.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cstdio>

using namespace vesk;

namespace {

// The title and authors are always written, as an empty string or array when missing, while DOI,
// container and year are left out altogether. A reader of expected.json must handle both forms.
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
    // The argument list includes the program's own name, so size 2 means exactly one folder. Wrong
    // usage exits with 2, any later failure with 1.
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argc > 0 ? argv[0] : "browser_export_fixtures");
        return 2;
    }
    const QDir out(args.at(1));
    if (!QDir().mkpath(out.path()))
        return 1;
    QList<LibraryItem> items;
    QJsonArray expected;
    for (const test::ReferenceFixture &f : test::referenceFixtures()) {
        LibraryItem item;
        item.id = QUuid::createUuid();
        item.title = f.item.title().value_or(QString());
        // The fixture's name serves as cite key here and as "key" in the expectation, which lets
        // an exported entry be matched to its expected values.
        item.citeKey = QString::fromLatin1(f.name);
        item.referenceMetadata = ReferenceMetadata{f.item};
        items.append(item);
        expected.append(expectation(f));
    }
    LibraryItem bare; // no reference metadata: left out
    bare.id = QUuid::createUuid();
    // Placed between the first and second fixture and given no expectation, so an exporter that
    // wrote it would put an extra entry in the middle of the output.
    items.insert(1, bare);
    bool ok = true;
    for (ExportFormat format : allExportFormats()) {
        // A returned value is the failure text and no value means success. One failed format does
        // not stop the others.
        if (const auto failure = writeExportFile(out.filePath(proposedExportFileName(format)), exportText(items, format))) {
            std::fprintf(stderr, "%s\n", qPrintable(*failure));
            ok = false;
        }
    }
    // The && skips this file once an export has failed, so expected.json is not written beside an
    // incomplete set.
    ok = ok && !writeExportFile(out.filePath(QStringLiteral("expected.json")),
                                QString::fromUtf8(QJsonDocument(expected).toJson()));
    return ok ? 0 : 1;
}
