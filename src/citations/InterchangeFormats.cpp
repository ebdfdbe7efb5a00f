#include "citations/InterchangeFormats.h"

#include "citations/CitationText.h"

#include "library/model/CSLItemJson.h"
#include "platform/core/Files.h"

#include <QJsonArray>
#include <QSet>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace vesk {

namespace {

struct TypeRow { const char *csl; const char *bibtex; const char *ris; };

// Several CSL types fall to "misc"/"GEN" on purpose: the target formats have
// no closer type that other tools read back.
constexpr TypeRow kTypeRows[] = {
    {"article-journal", "article", "JOUR"},
    {"article", "unpublished", "JOUR"},
    {"article-newspaper", "article", "NEWS"},
    {"article-magazine", "article", "MGZN"},
    {"review", "article", "JOUR"},
    {"book", "book", "BOOK"},
    {"chapter", "incollection", "CHAP"},
    {"entry-encyclopedia", "inbook", "ENCYC"},
    {"entry-dictionary", "inbook", "ENCYC"},
    {"paper-conference", "inproceedings", "CONF"},
    {"speech", "inproceedings", "CONF"},
    {"thesis", "phdthesis", "THES"},
    {"report", "techreport", "RPRT"},
    {"standard", "techreport", "STAND"},
    {"manuscript", "unpublished", "UNPB"},
    {"software", "software", "COMP"},
    {"webpage", "misc", "ELEC"},
    {"post-weblog", "misc", "ELEC"},
    {"post", "misc", "ELEC"},
    {"patent", "misc", "PAT"},
    {"motion_picture", "misc", "MPCT"},
    {"broadcast", "misc", "MPCT"},
    {"graphic", "misc", "ART"},
    {"interview", "misc", "GEN"},
    {"personal_communication", "misc", "PCOMM"},
    {"map", "misc", "MAP"},
    {"legislation", "misc", "STAT"},
    {"regulation", "misc", "STAT"},
    {"bill", "misc", "BILL"},
    {"legal_case", "misc", "CASE"},
    {"hearing", "misc", "HEAR"},
    {"song", "misc", "SOUND"},
    {"dataset", "misc", "DATA"},
    {"treaty", "misc", "GEN"},
};

const TypeRow *typeRow(const QString &cslType)
{
    for (const TypeRow &row : kTypeRows)
        if (cslType == QLatin1String(row.csl))
            return &row;
    return nullptr;
}

using citations::familyText;
using citations::yearText;

QString joinedNames(const QList<CSLName> &names)
{
    QStringList out;
    for (const CSLName &n : names)
        out << formatBibTeXName(n);
    return out.join(QStringLiteral(" and "));
}

// The field a reader looks for the container title in: BibTeX reads
// "journal" only for articles; a book or proceedings holding the entry is
// "booktitle", and the site of a web page is where it was published.
const char *bibTeXContainerField(const CSLItem &item)
{
    const QString entryType = bibTeXEntryType(item.type);
    if (entryType == QLatin1String("incollection") || entryType == QLatin1String("inproceedings")
        || entryType == QLatin1String("inbook"))
        return "booktitle";
    if (item.type == QLatin1String("webpage") || item.type == QLatin1String("post-weblog")
        || item.type == QLatin1String("post"))
        return "howpublished";
    return "journal";
}

// Characters that end or split a BibTeX key.
QString keySafe(QString key)
{
    static const QRegularExpression unsafe(QStringLiteral("[\\s,{}()=#%\"\\\\~]"));
    return key.remove(unsafe);
}

// A key the user typed may hold anything; white space, a comma or a brace
// would end it early and leave the rest of the entry unreadable.
QString givenKey(QString key)
{
    static const QRegularExpression ending(QStringLiteral("[\\s,{}]"));
    return key.remove(ending);
}

QString generatedKey(const CSLItem &item)
{
    QString base = QStringLiteral("unknown");
    const auto authors = item.authors();
    if (authors && !authors->isEmpty() && authors->first().family)
        base = authors->first().family->toLower().remove(QLatin1Char(' '));
    const QString year = yearText(item);
    return keySafe(base + (year.isEmpty() ? QStringLiteral("nd") : year));
}

// A line break inside an RIS value would start a line of its own, which a
// reader takes for a new tag (or the record's end).
QString risValue(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("(\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}])"));
    QString out = text;
    return out.replace(breaks, QStringLiteral(" "));
}

} // namespace

QString bibTeXEntryType(const QString &cslType)
{
    const TypeRow *row = typeRow(cslType);
    return QLatin1String(row ? row->bibtex : "misc");
}

QString risReferenceType(const QString &cslType)
{
    const TypeRow *row = typeRow(cslType);
    return QLatin1String(row ? row->ris : "GEN");
}

QString formatBibTeXName(const CSLName &n)
{
    // Each name is balanced on its own: an unpaired brace in one name would
    // otherwise pair with one in another and merge the names into one.
    if (isSet(n.literal))
        return QLatin1Char('{') + balancedBibTeXValue(*n.literal) + QLatin1Char('}');
    // BibTeX's own order with a suffix is "von Last, Jr, First": the suffix
    // second and all three parts written (a part may be empty), or readers
    // take the suffix for the given name. Without one, "von Last, First".
    if (!isSet(n.suffix))
        return balancedBibTeXValue(formatRISName(n));
    QString out = familyText(n) + QStringLiteral(", ") + *n.suffix + QLatin1Char(',');
    if (isSet(n.given))
        out += QLatin1Char(' ') + *n.given;
    return balancedBibTeXValue(out);
}

QString formatRISName(const CSLName &n)
{
    if (isSet(n.literal))
        return *n.literal;
    QStringList pieces;
    const QString family = familyText(n);
    if (!family.isEmpty())
        pieces << family;
    if (isSet(n.given))
        pieces << *n.given;
    if (isSet(n.suffix))
        pieces << *n.suffix;
    return pieces.join(QStringLiteral(", "));
}

QString balancedBibTeXValue(const QString &text)
{
    static const QString left = QStringLiteral("{\\textbraceleft}");
    static const QString right = QStringLiteral("{\\textbraceright}");
    // Pieces of the value: a real brace (to be paired), or text written as is.
    struct Piece { QChar brace; QString text; bool unpaired = false; };
    std::vector<Piece> pieces;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\')) {
            // A backslash takes the next character with it. An escaped brace
            // pairs with nothing in some readers and counts in others, so it
            // becomes the brace command; a final backslash would escape the
            // value's closing brace.
            if (i + 1 == text.size()) {
                pieces.push_back({QChar(), QStringLiteral("{\\textbackslash}")});
            } else if (text[i + 1] == QLatin1Char('{') || text[i + 1] == QLatin1Char('}')) {
                pieces.push_back({QChar(), text[i + 1] == QLatin1Char('{') ? left : right});
                ++i;
            } else {
                pieces.push_back({QChar(), text.mid(i, 2)});
                ++i;
            }
        } else if (c == QLatin1Char('{') || c == QLatin1Char('}')) {
            pieces.push_back({c, QString()});
        } else {
            pieces.push_back({QChar(), QString(c)});
        }
    }
    std::vector<std::size_t> open; // '{' pieces not yet closed
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].brace == QLatin1Char('{')) {
            open.push_back(i);
        } else if (pieces[i].brace == QLatin1Char('}')) {
            if (open.empty())
                pieces[i].unpaired = true;
            else
                open.pop_back();
        }
    }
    for (std::size_t i : open)
        pieces[i].unpaired = true;
    QString out;
    out.reserve(text.size());
    for (const Piece &p : pieces) {
        if (p.brace.isNull())
            out += p.text;
        else if (!p.unpaired)
            out += p.brace;
        else
            out += p.brace == QLatin1Char('{') ? left : right;
    }
    return out;
}

QString bibTeXKey(const CSLItem &item, const std::optional<QString> &citeKey)
{
    const QString typed = citeKey ? givenKey(*citeKey) : QString();
    return !typed.isEmpty() ? typed : generatedKey(item);
}

QString formatBibTeX(const CSLItem &item, const std::optional<QString> &citeKey)
{
    const QString typed = citeKey ? givenKey(*citeKey) : QString();
    const QString key = !typed.isEmpty() ? typed : generatedKey(item);
    QStringList lines;
    auto add = [&lines](const char *name, const QString &value) {
        lines << QStringLiteral("  ") + QLatin1String(name) + QStringLiteral(" = {") + balancedBibTeXValue(value)
                     + QLatin1Char('}');
    };
    auto addBraced = [&add](const char *name, const std::optional<QString> &value) {
        if (value)
            add(name, QLatin1Char('{') + balancedBibTeXValue(*value) + QLatin1Char('}'));
    };
    auto addPlain = [&add](const char *name, const std::optional<QString> &value) {
        if (value)
            add(name, *value);
    };
    for (auto [name, role] : {std::pair{"author", CSLCreatorRole::author}, std::pair{"editor", CSLCreatorRole::editor},
                              std::pair{"translator", CSLCreatorRole::translator},
                              std::pair{"director", CSLCreatorRole::director}}) {
        const auto names = item.names(role);
        if (names && !names->isEmpty())
            add(name, joinedNames(*names));
    }
    addBraced("title", item.title());
    addPlain(bibTeXContainerField(item), item.containerTitle());
    const QString year = yearText(item);
    if (!year.isEmpty())
        add("year", year);
    addPlain("volume", item.volume());
    addPlain("number", item.issue());
    if (const auto pages = item.page())
        add("pages", QString(*pages).replace(QLatin1Char('-'), QStringLiteral("--")));
    addPlain("publisher", item.publisher());
    addPlain("address", item.publisherPlace());
    addPlain("edition", item.edition());
    addPlain("series", item.collectionTitle());
    addPlain("doi", item.doi());
    addPlain("isbn", item.isbn());
    addPlain("issn", item.issn());
    addPlain("url", item.url());
    addPlain("language", item.language());
    addPlain("numpages", item.numberOfPages());
    addBraced("note", item.note());
    addBraced("abstract", item.abstract());
    return QLatin1Char('@') + bibTeXEntryType(item.type) + QLatin1Char('{') + key + QStringLiteral(",\n")
         + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n}");
}

QString formatRIS(const CSLItem &item)
{
    QStringList lines;
    auto add = [&lines](const char *tag, const QString &value) {
        lines << QLatin1String(tag) + QStringLiteral("  - ") + risValue(value);
    };
    auto addOpt = [&add](const char *tag, const std::optional<QString> &value) {
        if (value)
            add(tag, *value);
    };
    auto addNames = [&](const char *tag, CSLCreatorRole role) {
        for (const CSLName &n : item.names(role).value_or(QList<CSLName>()))
            add(tag, formatRISName(n));
    };
    add("TY", risReferenceType(item.type));
    addOpt("TI", item.title());
    // For a film or broadcast RIS readers take AU as the director: the
    // directors go there when the item has any, else the authors.
    const bool film = risReferenceType(item.type) == QLatin1String("MPCT");
    const bool hasDirectors = !item.names(CSLCreatorRole::director).value_or(QList<CSLName>()).isEmpty();
    addNames("AU", film && hasDirectors ? CSLCreatorRole::director : CSLCreatorRole::author);
    addNames("ED", CSLCreatorRole::editor);
    addNames("A4", CSLCreatorRole::translator);
    addOpt("JO", item.containerTitle());
    addOpt("T3", item.collectionTitle());
    const QString year = yearText(item);
    if (!year.isEmpty())
        add("PY", year);
    // For a conference paper RIS readers take PY as the conference's year
    // and the publication date from DA ("YYYY/MM/DD/"), so the date goes
    // there too.
    if (!year.isEmpty() && risReferenceType(item.type) == QLatin1String("CONF")) {
        const QList<qint64> parts = item.issued->dateParts->front();
        auto part = [&parts](qsizetype i) {
            return i < parts.size() ? QStringLiteral("%1").arg(parts[i], 2, 10, QLatin1Char('0')) : QString();
        };
        add("DA", year + QLatin1Char('/') + part(1) + QLatin1Char('/') + part(2) + QLatin1Char('/'));
    }
    addOpt("VL", item.volume());
    addOpt("IS", item.issue());
    if (const auto pages = item.page()) {
        QStringList pieces;
        for (const QString &piece : pages->split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
            // Trim spaces and tabs only.
            qsizetype b = 0, e = piece.size();
            while (b < e && (piece[b] == QLatin1Char(' ') || piece[b] == QLatin1Char('\t')))
                ++b;
            while (e > b && (piece[e - 1] == QLatin1Char(' ') || piece[e - 1] == QLatin1Char('\t')))
                --e;
            pieces << piece.mid(b, e - b);
        }
        if (pieces.size() < 2) {
            add("SP", *pages);
        } else {
            add("SP", pieces[0]);
            add("EP", pieces[1]);
        }
    }
    addOpt("PB", item.publisher());
    addOpt("CY", item.publisherPlace());
    addOpt("ET", item.edition());
    addOpt("DO", item.doi());
    addOpt("UR", item.url());
    addOpt("SN", item.isbn());
    addOpt("SN", item.issn());
    addOpt("AB", item.abstract());
    addOpt("LA", item.language());
    addOpt("N1", item.note());
    lines << QStringLiteral("ER  -");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

namespace {

QString utf8OrFallback(const QByteArray &bytes, const char *fallback)
{
    const std::optional<QString> text = files::decodeUtf8(bytes, {.endMayBeCut = true});
    if (!text)
        return QLatin1String(fallback);
    return *text;
}

} // namespace

QString formatCSLJSON(const CSLItem &item, const std::optional<QString> &id)
{
    if (!id || id->isEmpty())
        return utf8OrFallback(encodeCSLJson(item, CSLJsonLayout::pretty), "{}").trimmed();
    QJsonObject object = toCSLJson(item);
    object.insert(QStringLiteral("id"), *id);
    return utf8OrFallback(QJsonDocument(object).toJson(QJsonDocument::Indented), "{}").trimmed();
}

QString exportBibTeX(const QList<ExportEntry> &entries)
{
    QStringList out;
    for (const ExportEntry &e : entries)
        if (e.cslItem)
            out << formatBibTeX(*e.cslItem, e.citeKey);
    return out.join(QStringLiteral("\n\n"));
}

QString exportRIS(const QList<ExportEntry> &entries)
{
    QStringList out;
    for (const ExportEntry &e : entries)
        if (e.cslItem)
            out << formatRIS(*e.cslItem);
    return out.join(QLatin1Char('\n'));
}

QString exportCSLJSON(const QList<ExportEntry> &entries)
{
    QJsonArray array;
    QSet<QString> used;
    qsizetype place = 0;
    for (const ExportEntry &e : entries) {
        ++place;
        if (!e.cslItem)
            continue;
        const QString key = e.citeKey ? e.citeKey->trimmed() : QString();
        const QString base = !key.isEmpty()                   ? key
                             : e.itemId && !e.itemId->isEmpty() ? *e.itemId
                                                                : QStringLiteral("item-%1").arg(place);
        QString id = base;
        for (int n = 2; used.contains(id); ++n)
            id = base + QStringLiteral("-%1").arg(n);
        used.insert(id);
        QJsonObject object = toCSLJson(*e.cslItem);
        object.insert(QStringLiteral("id"), id);
        array.append(object);
    }
    return utf8OrFallback(QJsonDocument(array).toJson(QJsonDocument::Indented), "[]").trimmed();
}

} // namespace vesk
