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

using citations::yearText;

QString joinedNames(const QList<CSLName> &names)
{
    QString out;
    for (const CSLName &n : names) {
        if (!out.isEmpty())
            out += QLatin1String(" and ");
        out += formatBibTeXName(n);
    }
    return out;
}

// The field a reader looks for the container title in: BibTeX reads
// "journal" only for articles; a book or proceedings holding the entry is
// "booktitle", and the site of a web page is where it was published.
const char *bibTeXContainerField(const CSLItem &item, const QString &entryType)
{
    if (entryType == QLatin1String("incollection") || entryType == QLatin1String("inproceedings")
        || entryType == QLatin1String("inbook"))
        return "booktitle";
    if (item.type == QLatin1String("webpage") || item.type == QLatin1String("post-weblog")
        || item.type == QLatin1String("post"))
        return "howpublished";
    return "journal";
}

// Characters that end or split a BibTeX key, or that LaTeX reads as
// commands inside \cite and \bibitem.
QString keySafe(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (QChar c : key) {
        switch (c.unicode()) {
        case u',': case u'{': case u'}': case u'(': case u')': case u'=': case u'#': case u'%': case u'"':
        case u'\\': case u'~':
            break;
        default:
            if (!c.isSpace())
                out += c;
        }
    }
    return out;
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

bool isControl(char16_t u)
{
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

bool isLineBreak(char16_t u)
{
    return u == u'\n' || u == u'\r' || u == u'\t' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028
        || u == 0x2029;
}

// Whether a text needs any of bibTeXText's replacements: most values need
// none, and are then copied whole.
bool needsBibTeXEscape(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\': case u'{': case u'}': case u'&': case u'%': case u'$': case u'#': case u'_': case u'^':
        case u'~':
            return true;
        default:
            if (isControl(u) || isLineBreak(u))
                return true;
        }
    }
    return false;
}

void appendBibTeXText(QString &out, const QString &text)
{
    if (!needsBibTeXEscape(text)) {
        out += text;
        return;
    }
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\': out += QLatin1String("\\textbackslash{}"); break;
        case u'{': out += QLatin1String("\\textbraceleft{}"); break;
        case u'}': out += QLatin1String("\\textbraceright{}"); break;
        case u'^': out += QLatin1String("\\textasciicircum{}"); break;
        case u'~': out += QLatin1String("\\textasciitilde{}"); break;
        case u'&': case u'%': case u'$': case u'#': case u'_':
            out += QLatin1Char('\\');
            out += c;
            break;
        default:
            if (isLineBreak(u)) {
                if (u == u'\r' && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                    ++i; // one break, one space
                out += QLatin1Char(' ');
            } else if (!isControl(u)) {
                out += c;
            }
        }
    }
}

// A name part that holds a comma or the word "and" is one group, or BibTeX
// would split the name (or the list) there.
bool hasAndWord(const QString &part)
{
    for (qsizetype at = part.indexOf(QLatin1String("and"), 0, Qt::CaseInsensitive); at >= 0;
         at = part.indexOf(QLatin1String("and"), at + 1, Qt::CaseInsensitive)) {
        const bool before = at == 0 || part[at - 1].isSpace();
        const bool after = at + 3 == part.size() || part[at + 3].isSpace();
        if (before && after)
            return true;
    }
    return false;
}

void appendNamePart(QString &out, const QString &part)
{
    const bool group = part.contains(QLatin1Char(',')) || hasAndWord(part);
    if (group)
        out += QLatin1Char('{');
    appendBibTeXText(out, part);
    if (group)
        out += QLatin1Char('}');
}

// The von part: the dropping, then the non-dropping particle.
QString particles(const CSLName &n)
{
    QString out;
    if (isSet(n.droppingParticle))
        out = *n.droppingParticle;
    if (isSet(n.nonDroppingParticle)) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += *n.nonDroppingParticle;
    }
    return out.trimmed();
}

// "von Family" as the name's family text.
QString vonFamily(const CSLName &n)
{
    const QString von = particles(n);
    const QString family = n.family.value_or(QString()).trimmed();
    if (von.isEmpty())
        return family;
    return family.isEmpty() ? von : von + QLatin1Char(' ') + family;
}

// Thesis degree read from a genre, in the languages theses are commonly
// catalogued in. Words are compared without case, accents or dots
// ("M.Sc." is msc, "Maestría" is maestria).
enum class Degree { unknown, bachelor, master, doctor };

Degree thesisDegree(const QString &genre)
{
    if (genre.trimmed().isEmpty())
        return Degree::unknown;
    QString plain;
    for (QChar c : genre.normalized(QString::NormalizationForm_D))
        if (!c.isMark() && c != QLatin1Char('.'))
            plain += c.toLower();
    static const QRegularExpression nonLetters(QStringLiteral("[^\\p{L}\\p{N}]+"));
    const QStringList words = plain.split(nonLetters, Qt::SkipEmptyParts);
    auto any = [&words](std::initializer_list<const char *> exact, std::initializer_list<const char *> stems) {
        for (const QString &w : words) {
            for (const char *e : exact)
                if (w == QLatin1String(e))
                    return true;
            for (const char *st : stems)
                if (w.startsWith(QLatin1String(st)))
                    return true;
        }
        return false;
    };
    // A master's dissertation is a master's, so the master's words come first.
    if (any({"ma", "ms", "msc", "mphil", "meng", "mba", "mres", "llm", "mfa", "med", "magistrale", "mgr"},
            {"master", "magist", "maestr", "mestr", "diplom", "memoire", "licentia"}))
        return Degree::master;
    if (any({"ba", "bs", "bsc", "beng", "bachillerato"}, {"bachelor", "bakal", "licenciat", "laurea", "tesina"}))
        return Degree::bachelor;
    if (any({"phd", "dphil", "edd", "dsc", "these", "tesi", "tese"},
            {"doctor", "doktor", "dottor", "doutor", "dissert", "proefschrift", "habilit", "promotion"}))
        return Degree::doctor;
    return Degree::unknown;
}

// A genre that only repeats what the entry type says ("PhD thesis" of a
// @phdthesis) needs no type field; any other is written as the item says.
bool isDefaultThesisLabel(const QString &genre)
{
    static const QRegularExpression plainLabel(
        QStringLiteral("^\\s*(ph\\.?\\s?d\\.?|master['\u2019]?s?['\u2019]?)\\s+thesis\\s*$"), QRegularExpression::CaseInsensitiveOption);
    return plainLabel.match(genre).hasMatch();
}

QString percentEncodedForBibTeX(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'{')
            out += QLatin1String("%7B");
        else if (u == u'}')
            out += QLatin1String("%7D");
        else if (u == u'\\')
            out += QLatin1String("%5C");
        else if (!isControl(u))
            out += c;
    }
    return out;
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

QString bibTeXEntryType(const CSLItem &item)
{
    if (item.type == QLatin1String("thesis")) {
        const Degree degree = thesisDegree(item.field(CSLFieldKey::genre).value_or(QString()));
        if (degree == Degree::master || degree == Degree::bachelor)
            return QStringLiteral("mastersthesis");
        return QStringLiteral("phdthesis");
    }
    return bibTeXEntryType(item.type);
}

QString risReferenceType(const QString &cslType)
{
    const TypeRow *row = typeRow(cslType);
    return QLatin1String(row ? row->ris : "GEN");
}

QString formatBibTeXName(const CSLName &n)
{
    QString out;
    if (isSet(n.literal)) {
        // One group: BibTeX never splits it into first and last names.
        out += QLatin1Char('{');
        appendBibTeXText(out, n.literal->trimmed());
        out += QLatin1Char('}');
        return out;
    }
    const QString von = particles(n);
    const QString family = n.family.value_or(QString()).trimmed();
    const QString given = n.given.value_or(QString()).trimmed();
    const QString suffix = n.suffix.value_or(QString()).trimmed();
    if (family.isEmpty() && !von.isEmpty() && given.isEmpty() && suffix.isEmpty()) {
        // Only a particle ("van"): one group, or a reader makes it a von
        // part of nobody.
        out += QLatin1Char('{');
        appendBibTeXText(out, von);
        out += QLatin1Char('}');
        return out;
    }
    // "von Last": a particle stays a von part only in lower case words, as
    // it is given; the family name after it is the last part.
    if (!von.isEmpty()) {
        appendNamePart(out, von);
        if (!family.isEmpty())
            out += QLatin1Char(' ');
    }
    if (!family.isEmpty())
        appendNamePart(out, family);
    // BibTeX's own order with a suffix is "von Last, Jr, First": the suffix
    // second and all three parts written (a part may be empty), or readers
    // take the suffix for the given name. Without one, "von Last, First".
    if (!suffix.isEmpty()) {
        out += QLatin1String(", ");
        appendNamePart(out, suffix);
        out += QLatin1Char(',');
        if (!given.isEmpty()) {
            out += QLatin1Char(' ');
            appendNamePart(out, given);
        }
    } else if (!given.isEmpty()) {
        if (!out.isEmpty())
            out += QLatin1String(", ");
        appendNamePart(out, given);
    }
    return out;
}

QString formatRISName(const CSLName &n)
{
    if (isSet(n.literal))
        return n.literal->trimmed() + QLatin1Char(',');
    QString out = vonFamily(n);
    // A family name without a given name gets the same mark, or a reader
    // splits "García Márquez" into a given and a family name.
    if (!isSet(n.given) && !isSet(n.suffix))
        return out.isEmpty() ? out : out + QLatin1Char(',');
    for (const std::optional<QString> &part : {n.given, n.suffix}) {
        if (!isSet(part))
            continue;
        if (!out.isEmpty())
            out += QLatin1String(", ");
        out += part->trimmed();
    }
    return out;
}

QString bibTeXText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    appendBibTeXText(out, text);
    return out;
}

QString bibTeXVerbatim(const QString &text)
{
    return percentEncodedForBibTeX(text);
}

QString bibTeXKey(const CSLItem &item, const std::optional<QString> &citeKey)
{
    const QString typed = citeKey ? keySafe(*citeKey) : QString();
    return !typed.isEmpty() ? typed : generatedKey(item);
}

QString formatBibTeX(const CSLItem &item, const std::optional<QString> &citeKey)
{
    const QString entryType = bibTeXEntryType(item);
    QString out;
    out.reserve(512);
    out += QLatin1Char('@');
    out += entryType;
    out += QLatin1Char('{');
    out += bibTeXKey(item, citeKey);
    out += QLatin1String(",\n");
    bool first = true;
    auto open = [&](const char *name) {
        if (!first)
            out += QLatin1String(",\n");
        first = false;
        out += QLatin1String("  ");
        out += QLatin1String(name);
        out += QLatin1String(" = {");
    };
    auto text = [&](const char *name, const std::optional<QString> &value) {
        if (!value)
            return;
        open(name);
        appendBibTeXText(out, *value);
        out += QLatin1Char('}');
    };
    // Title, note and abstract in a second pair of braces: the style keeps
    // their case as written.
    auto protectedText = [&](const char *name, const std::optional<QString> &value) {
        if (!value)
            return;
        open(name);
        out += QLatin1Char('{');
        appendBibTeXText(out, *value);
        out += QLatin1String("}}");
    };
    auto verbatim = [&](const char *name, const std::optional<QString> &value) {
        if (!value)
            return;
        open(name);
        out += percentEncodedForBibTeX(*value);
        out += QLatin1Char('}');
    };
    for (auto [name, role] : {std::pair{"author", CSLCreatorRole::author}, std::pair{"editor", CSLCreatorRole::editor},
                              std::pair{"translator", CSLCreatorRole::translator},
                              std::pair{"director", CSLCreatorRole::director}}) {
        const auto names = item.names(role);
        if (names && !names->isEmpty()) {
            open(name);
            out += joinedNames(*names);
            out += QLatin1Char('}');
        }
    }
    protectedText("title", item.title());
    text(bibTeXContainerField(item, entryType), item.containerTitle());
    const QString year = yearText(item);
    if (!year.isEmpty())
        text("year", year);
    text("volume", item.volume());
    // The styles print a thesis's university from "school" and a report's
    // body from "institution", never from "publisher"; a report's number is
    // its own (CSL "number"), an article's is its issue.
    const bool thesis = entryType == QLatin1String("phdthesis") || entryType == QLatin1String("mastersthesis");
    const bool report = entryType == QLatin1String("techreport");
    const auto reportNumber = item.field(CSLFieldKey::number);
    text("number", report && reportNumber ? reportNumber : item.issue());
    if (const auto pages = item.page())
        text("pages", QString(*pages).replace(QLatin1Char('-'), QStringLiteral("--")));
    text(thesis ? "school" : report ? "institution" : "publisher", item.publisher());
    text("address", item.publisherPlace());
    if (thesis || report) {
        const auto genre = item.field(CSLFieldKey::genre);
        if (genre && !genre->trimmed().isEmpty() && !(thesis && isDefaultThesisLabel(*genre)))
            protectedText("type", genre->trimmed());
    }
    text("edition", item.edition());
    text("series", item.collectionTitle());
    verbatim("doi", item.doi());
    text("isbn", item.isbn());
    text("issn", item.issn());
    verbatim("url", item.url());
    text("language", item.language());
    text("numpages", item.numberOfPages());
    protectedText("note", item.note());
    protectedText("abstract", item.abstract());
    out += QLatin1String("\n}");
    return out;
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
    addOpt("PB", item.publisher()); // a thesis's university, a report's body
    addOpt("CY", item.publisherPlace());
    // The thesis or report type ("Master's thesis", "Working paper") is the
    // record's type of work.
    const QString risType = risReferenceType(item.type);
    const bool report = risType == QLatin1String("RPRT");
    if (risType == QLatin1String("THES") || report)
        addOpt("M3", item.field(CSLFieldKey::genre));
    addOpt("ET", item.edition());
    addOpt("DO", item.doi());
    addOpt("UR", item.url());
    // A report's number: readers look for it in SN (the RIS definition of a
    // report) or in M1, so it goes in both; an ISBN or ISSN would then be
    // read as the number, so a numbered report leaves them out.
    const auto reportNumber = report ? item.field(CSLFieldKey::number) : std::nullopt;
    if (reportNumber) {
        add("SN", *reportNumber);
        add("M1", *reportNumber);
    } else {
        addOpt("SN", item.isbn());
        addOpt("SN", item.issn());
    }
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
    QString out;
    bool any = false;
    for (const ExportEntry &e : entries) {
        if (!e.cslItem)
            continue;
        if (!any)
            out += QLatin1String(kBibTeXEncodingLine) + QLatin1String("\n\n");
        else
            out += QLatin1String("\n\n");
        out += formatBibTeX(*e.cslItem, e.citeKey);
        any = true;
    }
    return out;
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
