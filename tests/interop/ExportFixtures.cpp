// Writes the reference fixtures in the three export formats, plus what a
// reader should find in them, for the independent parser check
// (check-exports.js); and a larger library in BibTeX (the fixtures, texts
// that break LaTeX unless escaped, and an item of every type) for the LaTeX
// compile check (compile-bibtex.sh) in compile/.
// Usage: citations_export_fixtures <output folder>
#include "ReferenceFixtures.h"
#include "citations/InterchangeFormats.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>
#include <iterator>

using namespace vesk;

namespace {

// Builds two lists of export entries in memory, writes them out and records beside each list what
// a reader should get back. main() walks the reference fixtures for the three format files and
// their expected.json, then walks compileLibrary(), which begins with the same fixtures, for the
// BibTeX file in compile/ and an expected.json of its own. Both expectation functions read the
// CSLItem and not the exported text, so a mistake in the exported text does not carry over into
// what is expected. Every file goes through write(), and the first failure stops the remaining
// ones.
bool write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // QSaveFile collects the bytes in a temporary file and puts it in place at commit(), so a
    // failed or short write leaves an earlier fixture as it was. An error result of -1 differs
    // from size() too, so one comparison covers both.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Key, types, title and both author arrays are present for each fixture, with an empty string for
// a missing title. DOI, container and year are left out when the item has none, so an absent key
// means that the item has no such value.
QJsonObject expectation(const test::ReferenceFixture &f)
{
    QJsonObject o;
    o.insert(QStringLiteral("key"), QLatin1String(f.name));
    o.insert(QStringLiteral("cslType"), f.item.type);
    o.insert(QStringLiteral("bibtexType"), bibTeXEntryType(f.item));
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
    // Organisations, which a reader must keep whole: no given name split off.
    QJsonArray corporate;
    // An organisation stands in both arrays: through fullName() in authors and by its literal
    // here. An item whose authors are all persons gives an empty array, not a missing key.
    for (const CSLName &n : f.item.authors().value_or(QList<CSLName>()))
        if (n.literal && !n.literal->isEmpty())
            corporate.append(*n.literal);
    o.insert(QStringLiteral("corporate"), corporate);
    // A thesis's university and a report's body and number come back from
    // the fields the styles read them from.
    if (f.item.type == QLatin1String("thesis") || f.item.type == QLatin1String("report")) {
        if (const auto publisher = f.item.publisher())
            o.insert(QStringLiteral("publisher"), *publisher);
        if (const auto genre = f.item.field(CSLFieldKey::genre))
            o.insert(QStringLiteral("genre"), *genre);
    }
    // A thesis gets publisher and genre above but no number, even if its item carries one.
    if (f.item.type == QLatin1String("report"))
        if (const auto number = f.item.field(CSLFieldKey::number))
            o.insert(QStringLiteral("number"), *number);
    return o;
}

// --- the compile library

CSLName name(const char *family, const char *given)
{
    CSLName n;
    // UTF-8, because names such as "Jörg" go beyond ASCII; the keys are plain enough for Latin-1.
    n.family = QString::fromUtf8(family);
    if (given)
        n.given = QString::fromUtf8(given);
    return n;
}

// The key is kept beside the item because main() needs it twice: for the export entry and for the
// expectation that has to match it.
struct CompileItem
{
    QString key;
    CSLItem item;
};

QList<CompileItem> compileLibrary()
{
    QList<CompileItem> out;
    for (const test::ReferenceFixture &f : test::referenceFixtures())
        out.append({QString::fromLatin1(f.name), f.item});
    // Stores a copy of the item and returns a reference to that copy, so further fields must be
    // set through the result. The reference holds until the next append, which may move the list's
    // elements.
    auto add = [&out](const char *key, const char *type, const QString &title, QList<CSLName> authors,
                      std::optional<qint64> year) -> CSLItem & {
        CSLItem item{QString::fromLatin1(type)};
        item.setField(title, CSLFieldKey::title);
        item.setCreators(authors, CSLCreatorRole::author);
        if (year)
            item.issued = CSLDate::fromParts(*year);
        out.append({QString::fromLatin1(key), item});
        return out.last().item;
    };
    // Bad input: each must still give a file both tools read without error.
    add("onlySpecials", "article-journal", QStringLiteral("&%$#_^~\\{}"), {name("&%$#_^~\\", "{}")}, 2001)
        .setField(QStringLiteral("}{ Journal of % Specials"), CSLFieldKey::containerTitle);
    // The backslash ends the title, the given name and the publisher, so unescaped it would run
    // into whatever the exporter writes next.
    add("loneBackslash", "book", QStringLiteral("Paths end in C:\\"), {name("Slash", "Back\\")}, 2002)
        .setField(QStringLiteral("Press\\"), CSLFieldKey::publisher);
    // BibTeX counts braces to find the end of a field. This title opens three and closes two, so
    // written raw it would swallow the text after it.
    add("unbalancedBraces", "article-journal", QStringLiteral("Open { and close }} twice {{"), {name("Brace", "Una}")}, 2003)
        .setField(QStringLiteral("Note with { only"), CSLFieldKey::note);
    static constexpr char16_t controls[] = u"Bells\x07 and \x00nulls\x1B in\ttitles\r\nhere";
    // The explicit length keeps the text going past the embedded null; the 1 taken off is the
    // literal's own terminator.
    add("controlCharacters", "book", QString::fromUtf16(controls, std::size(controls) - 1),
        {name("Ctrl\x01", "Cy\x7F")}, 2004);
    QString longText;
    // The phrase has 47 characters, so the loop stops after 213 rounds at 10011 and the cut brings
    // it to exactly 10000. Specials are spread over the whole length.
    while (longText.size() < 10000)
        longText += QStringLiteral("Long field words & 100% of them_with specials. ");
    longText.truncate(10000);
    add("tenThousandCharacters", "article-journal", QStringLiteral("A Very Long Note"), {name("Long", "Lena")}, 2005)
        .setField(longText, CSLFieldKey::note);
    // Without a single space there is no place to break the line between words.
    QString oneWord(10000, QLatin1Char('x'));
    add("tenThousandWithoutSpaces", "misc", QStringLiteral("One Word of Ten Thousand"), {name("Word", "Wes")}, 2006)
        .setField(oneWord, CSLFieldKey::abstract);
    CSLName particleOnly;
    // Family and given stay unset, so code that expects a family name meets an item without one.
    // The second author is an ordinary name.
    particleOnly.nonDroppingParticle = QStringLiteral("van");
    add("particleOnlyName", "book", QStringLiteral("A Name of One Particle"), {particleOnly, name("Roe", "Ann")}, 2007);
    add("foreignGenre", "thesis", QStringLiteral("Fließgewässer im Wandel"), {name("Huber", "Jörg")}, 2008)
        .setField(QStringLiteral("Masterarbeit"), CSLFieldKey::genre);
    // One item of every CSL type, each with the fields its entry type prints.
    const char *types[] = {"article-journal", "book", "chapter", "paper-conference", "thesis", "report", "webpage",
                           "article-newspaper", "article-magazine", "patent", "motion_picture", "document", "article",
                           "software", "graphic", "speech", "interview", "personal_communication", "manuscript", "map",
                           "legislation", "bill", "legal_case", "hearing", "entry-encyclopedia", "entry-dictionary",
                           "post-weblog", "post", "broadcast", "song", "dataset", "standard", "review", "regulation",
                           "treaty"};
    int n = 0;
    for (const char *type : types) {
        // The counter makes each item's values distinct: article-journal is 1 and gets the year
        // 1951, "N-1" and pages "1-11".
        ++n;
        QString key = QStringLiteral("type_") + QString::fromLatin1(type);
        key.replace(QLatin1Char('-'), QLatin1Char('_'));
        CSLItem &item = add("", type, QStringLiteral("Item of Type %1 (%2)").arg(n).arg(QLatin1String(type)),
                            {name("Typist", "Tia"), name("Waals", "Jo")}, 1950 + n);
        // add() was given an empty key, and the real one is set here: "paper-conference" becomes
        // "type_paper_conference". Nothing is appended in between, so last() is still this item.
        out.last().key = key;
        item.setField(QStringLiteral("Container %1").arg(n), CSLFieldKey::containerTitle);
        item.setField(QStringLiteral("Publisher %1").arg(n), CSLFieldKey::publisher);
        item.setField(QStringLiteral("N-%1").arg(n), CSLFieldKey::number);
        item.setField(QStringLiteral("1-%1").arg(n + 10), CSLFieldKey::page);
    }
    return out;
}

// What the typeset bibliography shows of an item: its title, its people in
// natural order and its year, in the characters a PDF text holds. Control
// characters are gone, line breaks and tabs are spaces.
QString visible(const QString &text)
{
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // The title "Bells\x07 and \x00nulls\x1B in\ttitles\r\nhere" becomes "Bells and nulls in
        // titles here": the controls drop out, and simplified() folds the two spaces left by \r\n
        // into one.
        if (u == u'\t' || u == u'\n' || u == u'\r')
            out += QLatin1Char(' ');
        else if (u >= 0x20 && !(u >= 0x7F && u <= 0x9F))
            out += c;
    }
    return out.simplified();
}

QJsonObject compileExpectation(const CompileItem &c)
{
    QJsonObject o;
    o.insert(QStringLiteral("key"), c.key);
    o.insert(QStringLiteral("title"), visible(c.item.title().value_or(QString())));
    // Text here, a number in expectation(), since this year is looked for in typeset text.
    if (const auto year = c.item.year())
        o.insert(QStringLiteral("year"), QString::number(*year));
    QJsonArray names;
    for (const CSLName &n : c.item.authors().value_or(QList<CSLName>())) {
        QStringList parts;
        // The order is that of the printed name, and unset or empty parts add no space: the
        // particle-only author gives just "van".
        for (const auto &part : {n.given, n.droppingParticle, n.nonDroppingParticle, n.family, n.literal})
            if (part && !part->isEmpty())
                parts << visible(*part);
        names.append(parts.join(QLatin1Char(' ')));
    }
    o.insert(QStringLiteral("names"), names);
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name counts as the first argument, so 2 means exactly one folder was given.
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

    QList<ExportEntry> library;
    QJsonArray compiled;
    for (const CompileItem &c : compileLibrary()) {
        library.append({c.item, c.key});
        compiled.append(compileExpectation(c));
    }
    // The chain runs left to right and stops at the first failure, leaving the files already
    // written. compile/ must be made before its two files, as write() creates no folders.
    const bool ok = write(out.filePath(QStringLiteral("references.bib")), exportBibTeX(entries).toUtf8())
                 && write(out.filePath(QStringLiteral("references.ris")), exportRIS(entries).toUtf8())
                 && write(out.filePath(QStringLiteral("references.json")), exportCSLJSON(entries).toUtf8())
                 && write(out.filePath(QStringLiteral("expected.json")), QJsonDocument(expected).toJson())
                 && QDir().mkpath(out.filePath(QStringLiteral("compile")))
                 && write(out.filePath(QStringLiteral("compile/library.bib")), exportBibTeX(library).toUtf8())
                 && write(out.filePath(QStringLiteral("compile/expected.json")), QJsonDocument(compiled).toJson());
    return ok ? 0 : 1;
}
