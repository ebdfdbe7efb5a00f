/*
 * Fixes the exact text a CSL item becomes as BibTeX, RIS and CSL JSON, and how a list of items is
 * joined into one export. The tests build an item or copy a fixture, format it, and compare the
 * whole result or single lines of it. The table suites run one body over rows of input and
 * expected text. Escaping is checked on its own and again inside a full entry, since a correct
 * piece can still be nested wrongly. The export tests go through ExportEntry lists, in which an
 * entry without an item is skipped.
 */
#include "citations/InterchangeFormats.h"
#include "citations/CitationStyle.h"

#include "ReferenceFixtures.h"
#include "library/model/CSLItemJson.h"
#include "library/model/LibraryItem.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace vesk;
using vesk::test::institution;
using vesk::test::person;

// --- type table

struct TypeCase
{
    // The type as a raw string, so a row can also hold an unknown, miscapitalised or empty type.
    const char *csl;
    const char *bibtex;
    const char *ris;
};

class InterchangeTypes : public ::testing::TestWithParam<TypeCase> {};

// The type string alone decides here, which is why "thesis" gives phdthesis. The bibTeXEntryType
// overload that takes an item, tested further down, can tell a master's thesis by its genre.
TEST_P(InterchangeTypes, MapsExactly)
{
    const auto &c = GetParam();
    EXPECT_EQ(bibTeXEntryType(QString::fromLatin1(c.csl)), QLatin1String(c.bibtex));
    EXPECT_EQ(risReferenceType(QString::fromLatin1(c.csl)), QLatin1String(c.ris));
}

// The last rows are misses: "motion-picture" with a hyphen, "Book" with a capital and the empty
// string fall back to misc and GEN. Known types such as treaty and document map to the same pair,
// so GEN does not by itself mean an unknown type.
INSTANTIATE_TEST_SUITE_P(
    Table, InterchangeTypes,
    ::testing::Values(TypeCase{"article-journal", "article", "JOUR"}, TypeCase{"article", "unpublished", "JOUR"},
                      TypeCase{"article-newspaper", "article", "NEWS"}, TypeCase{"article-magazine", "article", "MGZN"},
                      TypeCase{"review", "article", "JOUR"}, TypeCase{"book", "book", "BOOK"},
                      TypeCase{"chapter", "incollection", "CHAP"}, TypeCase{"entry-encyclopedia", "inbook", "ENCYC"},
                      TypeCase{"entry-dictionary", "inbook", "ENCYC"}, TypeCase{"paper-conference", "inproceedings", "CONF"},
                      TypeCase{"speech", "inproceedings", "CONF"}, TypeCase{"thesis", "phdthesis", "THES"},
                      TypeCase{"report", "techreport", "RPRT"}, TypeCase{"standard", "techreport", "STAND"},
                      TypeCase{"manuscript", "unpublished", "UNPB"}, TypeCase{"software", "software", "COMP"},
                      TypeCase{"webpage", "misc", "ELEC"}, TypeCase{"post-weblog", "misc", "ELEC"},
                      TypeCase{"post", "misc", "ELEC"}, TypeCase{"patent", "misc", "PAT"},
                      TypeCase{"motion_picture", "misc", "MPCT"}, TypeCase{"broadcast", "misc", "MPCT"},
                      TypeCase{"graphic", "misc", "ART"}, TypeCase{"interview", "misc", "GEN"},
                      TypeCase{"personal_communication", "misc", "PCOMM"}, TypeCase{"map", "misc", "MAP"},
                      TypeCase{"legislation", "misc", "STAT"}, TypeCase{"regulation", "misc", "STAT"},
                      TypeCase{"bill", "misc", "BILL"}, TypeCase{"legal_case", "misc", "CASE"},
                      TypeCase{"hearing", "misc", "HEAR"}, TypeCase{"song", "misc", "SOUND"},
                      TypeCase{"dataset", "misc", "DATA"}, TypeCase{"treaty", "misc", "GEN"},
                      TypeCase{"document", "misc", "GEN"}, TypeCase{"motion-picture", "misc", "GEN"},
                      TypeCase{"Book", "misc", "GEN"}, TypeCase{"", "misc", "GEN"}),
    [](const auto &info) {
        std::string n = info.param.csl;
        // The cast matters because isalnum is undefined for a negative char other than EOF.
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        // The index keeps the names unique: "motion_picture" and "motion-picture" both become
        // motion_picture once the hyphen is replaced, and a duplicate test name is an error in
        // gtest.
        return n.empty() ? std::string("empty") : n + "_" + std::to_string(info.index);
    });

// --- BibTeX

TEST(BibTeX, FullEntryLayout)
{
    // A copy, so the abstract set below does not reach other tests that use the fixture.
    CSLItem item = vesk::test::referenceFixture("journalArticle").item;
    // The line break and the braces test that the value stays on one line and cannot close its
    // field early. The {} after \textbraceleft ends the command name; without it the "two" that
    // follows would be read as part of the command.
    item.setField(QStringLiteral("Line one\nline {two}"), CSLFieldKey::abstract);
    // The layout to keep: two spaces before each field, a comma after each field but the last, and
    // no line break after the closing brace. Title and abstract get a second pair of braces, which
    // stops a style from changing their capitals, while the journal gets one. The page range is
    // written with the double hyphen that LaTeX sets as an en dash.
    EXPECT_EQ(formatBibTeX(item, QStringLiteral("roeStructureQuietRivers2021")),
              QStringLiteral("@article{roeStructureQuietRivers2021,\n"
                             "  author = {Roe, Ann and Dam, Ada},\n"
                             "  title = {{The Structure of Quiet Rivers}},\n"
                             "  journal = {Journal of Hydrology},\n"
                             "  year = {2021},\n"
                             "  volume = {12},\n"
                             "  number = {3},\n"
                             "  pages = {101--119},\n"
                             "  doi = {10.1234/jh.2021.0042},\n"
                             "  abstract = {{Line one line \\textbraceleft{}two\\textbraceright{}}}\n"
                             "}"));
}

TEST(BibTeX, EmptyItemAndFieldOrder)
{
    // The type "x" is unknown, so the entry is misc. With no author and no date the key is
    // "unknown" plus "nd", and with no fields an empty line remains between the first line and the
    // closing brace.
    EXPECT_EQ(formatBibTeX(CSLItem(QStringLiteral("x")), std::nullopt), QStringLiteral("@misc{unknownnd,\n\n}"));
    CSLItem item(QStringLiteral("book"));
    item.setCreators(QList<CSLName>{institution("World Water Organization")}, CSLCreatorRole::author);
    item.setCreators(QList<CSLName>{person("Dir", "Di")}, CSLCreatorRole::director);
    item.setCreators(QList<CSLName>{person("Tra", "Tr")}, CSLCreatorRole::translator);
    item.setField(QStringLiteral("N"), CSLFieldKey::note);
    item.setField(QStringLiteral("300"), CSLFieldKey::numberOfPages);
    item.setField(QStringLiteral("S"), CSLFieldKey::collectionTitle);
    // An empty key counts as no key. The author is an institution with no family name, so the
    // generated key starts with "unknown" even though the author line is written.
    EXPECT_EQ(formatBibTeX(item, QString()),
              QStringLiteral("@book{unknownnd,\n"
                             "  author = {{World Water Organization}},\n"
                             "  translator = {Tra, Tr},\n"
                             "  director = {Dir, Di},\n"
                             "  series = {S},\n"
                             "  numpages = {300},\n"
                             "  note = {{N}}\n"
                             "}"));
}

struct KeyCase
{
    const char *name;
    // A function, so that the item is built when the test runs and not while the table is put
    // together.
    std::function<CSLItem()> make;
    // No value means that no key is passed, "" that an empty one is. Both lead to a generated key.
    std::optional<const char *> given;
    // The entry's whole first line, with its type, the key and the comma after it.
    const char *key;
};

class BibTeXKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BibTeXKeys, FirstLine)
{
    const auto &c = GetParam();
    const std::optional<QString> given = c.given ? std::optional<QString>(QString::fromUtf8(*c.given)) : std::nullopt;
    const QString entry = formatBibTeX(c.make(), given);
    // section(…, 0, 0) takes the text before the first line break.
    EXPECT_EQ(entry.section(QLatin1Char('\n'), 0, 0), QString::fromUtf8(c.key));
}

CSLItem authorYear(CSLName n, std::optional<qint64> year)
{
    CSLItem i(QStringLiteral("article-journal"));
    i.setCreators(QList<CSLName>{n}, CSLCreatorRole::author);
    // Without a year the issue date stays unset, which the key shows as "nd".
    if (year)
        i.issued = CSLDate::fromParts(*year);
    return i;
}

// A given key keeps its capitals and loses only certain characters: "Roe 2021,\tdraft{1}" drops
// the spaces, comma, tab and braces and becomes Roe2021draft1. If nothing is left, as with " , ",
// the key is generated. A generated key is the family name in lower case without spaces, then the
// year: "De La Cruz" and 2020 give delacruz2020. A family name that is present but empty adds
// nothing, so the key is just 2020, whereas a literal author gives "unknown".
INSTANTIATE_TEST_SUITE_P(
    Keys, BibTeXKeys,
    ::testing::Values(
        KeyCase{"givenKeyUnchanged", [] { return authorYear(person("Roe", "Ann"), 2021); }, "my:key", "@article{my:key,"},
        // A typed key keeps everything but what would end it early.
        KeyCase{"givenKeyLosesWhatEndsIt", [] { return authorYear(person("Roe", "Ann"), 2021); },
                "Roe 2021,\tdraft{1}", "@article{Roe2021draft1,"},
        // LaTeX reads % # ~ \ inside \cite and \bibitem as commands.
        KeyCase{"givenKeyLosesWhatLaTeXReads", [] { return authorYear(person("Roe", "Ann"), 2021); },
                "roe%2021#a~b\\c", "@article{roe2021abc,"},
        KeyCase{"givenKeyOfSpacesGenerates", [] { return authorYear(person("Roe", "Ann"), 2021); }, " , ",
                "@article{roe2021,"},
        KeyCase{"emptyGivenKeyGenerates", [] { return authorYear(person("Roe", "Ann"), 2021); }, "", "@article{roe2021,"},
        KeyCase{"spacesAndCapitals", [] { return authorYear(person("De La Cruz", "Ana"), 2020); }, std::nullopt,
                "@article{delacruz2020,"},
        KeyCase{"apostropheAndAccentStay", [] { return authorYear(person("O'Brién", "P"), std::nullopt); }, std::nullopt,
                "@article{o'briénnd,"},
        KeyCase{"literalAuthorIsUnknown", [] { return authorYear(institution("WWO"), 2020); }, std::nullopt,
                "@article{unknown2020,"},
        KeyCase{"heldEmptyFamily", [] { return authorYear(person("", "Ann"), 2020); }, std::nullopt, "@article{2020,"},
        // Characters that would end the key or the entry are left out.
        KeyCase{"structuralCharactersDropped", [] { return authorYear(person("Roe,{x}", "A"), 2020); }, std::nullopt,
                "@article{roex2020,"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- what LaTeX reads back

struct EscapeCase
{
    const char *name;
    // A QString and not a char pointer, because one row has a NUL character in the middle of its
    // text.
    QString text;
    const char *bibtex;
};

class BibTeXEscaping : public ::testing::TestWithParam<EscapeCase> {};

// Counts every brace, also one after a backslash, as BibTeX does when it looks for the end of a
// value. That is why a literal brace has to be written as a command: \{ would still count as an
// opening brace.
bool bracesPair(const QString &text)
{
    int depth = 0;
    for (QChar c : text) {
        depth += c == QLatin1Char('{') ? 1 : c == QLatin1Char('}') ? -1 : 0;
        // The total alone is not enough: "}{" adds up to zero but closes a brace that was never
        // opened.
        if (depth < 0)
            return false;
    }
    return depth == 0;
}

TEST_P(BibTeXEscaping, LaTeXReadsTheTextItIs)
{
    const auto &c = GetParam();
    const QString written = bibTeXText(c.text);
    EXPECT_EQ(written, QString::fromUtf8(c.bibtex));
    // Holds for texts whose own braces do not pair as well, since none of those braces is written
    // as a bare character.
    EXPECT_TRUE(bracesPair(written)) << written.toStdString();
    // In a title as well: the entry's braces still pair, and the text is
    // inside the case protection.
    CSLItem item(QStringLiteral("article-journal"));
    // The same text goes into a field with doubled braces and into one with single braces, so both
    // nestings are checked.
    item.setField(c.text, CSLFieldKey::title);
    item.setField(c.text, CSLFieldKey::containerTitle);
    const QString entry = formatBibTeX(item, QStringLiteral("k"));
    EXPECT_TRUE(bracesPair(entry)) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("  title = {{") + written + QStringLiteral("}}"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("  journal = {") + written + QStringLiteral("}"))) << entry.toStdString();
}

// The replacements must not act on each other's output. If backslashes were replaced first and
// braces afterwards, the {} of \textbackslash{} would itself be escaped; the onlySpecials row
// catches that. A backslash at the end of a value must not stay bare either, as it would stand
// directly before the closing brace. A CR LF pair gives one space, not two. Of the control
// characters, U+0085 is a line break and becomes a space, while the others disappear.
INSTANTIATE_TEST_SUITE_P(
    Texts, BibTeXEscaping,
    ::testing::Values(
        EscapeCase{"hash", QStringLiteral("C# and F# in Practice"), "C\\# and F\\# in Practice"},
        EscapeCase{"percent", QStringLiteral("100% of cases"), "100\\% of cases"},
        EscapeCase{"underscore", QStringLiteral("snake_case identifiers"), "snake\\_case identifiers"},
        EscapeCase{"dollarAndUnicode", QStringLiteral("$1 y más"), "\\$1 y más"},
        EscapeCase{"ampersand", QStringLiteral("Smith & Sons"), "Smith \\& Sons"},
        EscapeCase{"literalBraces", QStringLiteral("The Set {x | x > 0}"),
                   "The Set \\textbraceleft{}x | x > 0\\textbraceright{}"},
        EscapeCase{"unbalancedBraces", QStringLiteral("a } b { c {"),
                   "a \\textbraceright{} b \\textbraceleft{} c \\textbraceleft{}"},
        EscapeCase{"caretAndTilde", QStringLiteral("x^2 ~ y"), "x\\textasciicircum{}2 \\textasciitilde{} y"},
        EscapeCase{"loneBackslashAtTheEnd", QStringLiteral("C:\\dir\\"), "C:\\textbackslash{}dir\\textbackslash{}"},
        EscapeCase{"texCommandIsText", QStringLiteral("\\emph{x}"), "\\textbackslash{}emph\\textbraceleft{}x\\textbraceright{}"},
        EscapeCase{"onlySpecials", QStringLiteral("&%$#_^~\\{}"),
                   "\\&\\%\\$\\#\\_\\textasciicircum{}\\textasciitilde{}\\textbackslash{}\\textbraceleft{}\\textbraceright{}"},
        EscapeCase{"controlCharactersLeftOut", QString::fromUtf16(u"a\u0000b\u0001c\u007Fd\u0085e\u009Bf", 12), "abcd ef"},
        EscapeCase{"lineBreaksAndTabsAreSpaces", QStringLiteral("one\r\ntwo\nthree\tfour\rfive"),
                   "one two three four five"},
        EscapeCase{"unicodeStaysUTF8", QStringLiteral("Żółć, Ærø, 東京, Иванов"), "Żółć, Ærø, 東京, Иванов"},
        EscapeCase{"plainTextUnchanged", QStringLiteral("Rivers (and lakes): 1990-2020!"),
                   "Rivers (and lakes): 1990-2020!"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BibTeX, URLAndDOIStayVerbatim)
{
    CSLItem item(QStringLiteral("webpage"));
    item.setField(QStringLiteral("https://example.org/a_b%20c?q=1&r=2#frag~x"), CSLFieldKey::URL);
    item.setField(QStringLiteral("10.1000/a_b#c%d"), CSLFieldKey::DOI);
    const QString entry = formatBibTeX(item, QStringLiteral("k"));
    EXPECT_TRUE(entry.contains(QStringLiteral("  url = {https://example.org/a_b%20c?q=1&r=2#frag~x}"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("  doi = {10.1000/a_b#c%d}"))) << entry.toStdString();
    // Only what would end the value early is encoded.
    EXPECT_EQ(bibTeXVerbatim(QStringLiteral("https://x.org/{a}\\b\n")), QStringLiteral("https://x.org/%7Ba%7D%5Cb"));
}

TEST(BibTeX, TheExportSaysItsEncodingFirst)
{
    const CSLItem a = vesk::test::referenceFixture("cyrillicAuthor").item;
    const QString text = exportBibTeX({{a, QStringLiteral("k")}});
    // The encoding line, a blank line, and then the first entry: startsWith makes sure that
    // nothing comes before them.
    EXPECT_TRUE(text.startsWith(QStringLiteral("% Encoding: UTF-8\n\n@article{k,"))) << text.toStdString();
    // Cyrillic letters are written as they are and not as LaTeX commands.
    EXPECT_TRUE(text.contains(QStringLiteral("Иванов, Пётр")));
}

// --- entry types and the fields the styles read

struct EntryCase
{
    const char *name;
    const char *cslType;
    // No value leaves the genre unset, which is a case of its own next to a genre that is not
    // recognised.
    std::optional<const char *> genre;
    const char *entryType;
    // Given without indentation and without the comma, since a field may or may not be the last
    // one.
    QStringList lines;  // field lines the entry holds
    QStringList absent; // field names it must not hold
};

class BibTeXEntries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(BibTeXEntries, TypeAndFieldsAsTheStylesExpect)
{
    const auto &c = GetParam();
    CSLItem item(QString::fromLatin1(c.cslType));
    // Each row gets the same title, publisher and number, so only its type and genre decide which
    // field a value goes to. The & in the publisher shows that the value is escaped whichever
    // field takes it.
    item.setField(QStringLiteral("T"), CSLFieldKey::title);
    item.setField(QStringLiteral("University of Leeds & Co"), CSLFieldKey::publisher);
    item.setField(QStringLiteral("TR-7"), CSLFieldKey::number);
    if (c.genre)
        item.setField(QString::fromUtf8(*c.genre), CSLFieldKey::genre);
    const QString entry = formatBibTeX(item, QStringLiteral("k"));
    EXPECT_TRUE(entry.startsWith(QLatin1Char('@') + QLatin1String(c.entryType) + QStringLiteral("{k,\n")))
        << entry.toStdString();
    EXPECT_EQ(bibTeXEntryType(item), QLatin1String(c.entryType));
    // The line break and indentation tie the match to the start of a field line, so a field whose
    // name merely ends the same way does not count. The absent check below also adds " = " so that
    // only the full field name matches.
    for (const QString &line : c.lines)
        EXPECT_TRUE(entry.contains(QStringLiteral("\n  ") + line)) << line.toStdString() << "\n" << entry.toStdString();
    for (const QString &field : c.absent)
        EXPECT_FALSE(entry.contains(QStringLiteral("\n  ") + field + QStringLiteral(" = "))) << entry.toStdString();
}

const QString kSchool = QStringLiteral("school = {University of Leeds \\& Co}");
const QString kInstitution = QStringLiteral("institution = {University of Leeds \\& Co}");

// The genre picks the thesis type. A type field is added when the genre says something other than
// the wording the entry type already stands for: "PhD thesis" adds none, "Doctoral dissertation"
// does. A mention of a master's degree decides over the word dissertation: "Master's dissertation"
// is mastersthesis, "Dissertation" alone is phdthesis. An unknown or missing genre counts as
// doctoral, and a bachelor's thesis goes to mastersthesis with its own type. The publisher becomes
// the school of a thesis and the institution of a report or standard, but stays the publisher of a
// book.
INSTANTIATE_TEST_SUITE_P(
    Types, BibTeXEntries,
    ::testing::Values(
        EntryCase{"mastersThesis", "thesis", "Master's thesis", "mastersthesis", {kSchool}, {"publisher", "type"}},
        EntryCase{"phdThesis", "thesis", "PhD thesis", "phdthesis", {kSchool}, {"publisher", "type"}},
        EntryCase{"typographicApostrophe", "thesis", "Master’s thesis", "mastersthesis", {kSchool}, {"type"}},
        EntryCase{"doctoralDissertation", "thesis", "Doctoral dissertation", "phdthesis",
                  {kSchool, "type = {{Doctoral dissertation}}"}, {"publisher"}},
        EntryCase{"unknownGenreIsDoctoral", "thesis", "Thesis", "phdthesis", {kSchool, "type = {{Thesis}}"}, {}},
        EntryCase{"noGenreIsDoctoral", "thesis", std::nullopt, "phdthesis", {kSchool}, {"type"}},
        EntryCase{"abbreviatedMasters", "thesis", "M.Sc. thesis", "mastersthesis", {"type = {{M.Sc. thesis}}"}, {}},
        EntryCase{"mastersDissertation", "thesis", "Master's dissertation", "mastersthesis", {kSchool}, {}},
        EntryCase{"spanishMasters", "thesis", "Tesis de maestría", "mastersthesis", {"type = {{Tesis de maestría}}"}, {}},
        EntryCase{"germanMasters", "thesis", "Masterarbeit", "mastersthesis", {kSchool}, {}},
        EntryCase{"germanDoctoral", "thesis", "Dissertation", "phdthesis", {"type = {{Dissertation}}"}, {}},
        EntryCase{"frenchDoctoral", "thesis", "Thèse de doctorat", "phdthesis", {"type = {{Thèse de doctorat}}"}, {}},
        EntryCase{"bachelors", "thesis", "Bachelor's thesis", "mastersthesis", {"type = {{Bachelor's thesis}}"}, {}},
        EntryCase{"report", "report", "Technical report", "techreport",
                  {kInstitution, "number = {TR-7}", "type = {{Technical report}}"}, {"publisher", "school"}},
        EntryCase{"reportWithoutGenre", "report", std::nullopt, "techreport", {kInstitution, "number = {TR-7}"},
                  {"type"}},
        EntryCase{"standard", "standard", std::nullopt, "techreport", {kInstitution, "number = {TR-7}"}, {}},
        EntryCase{"bookKeepsPublisher", "book", "Textbook", "book",
                  {"publisher = {University of Leeds \\& Co}"}, {"school", "institution", "type", "number"}}),
    [](const auto &info) { return std::string(info.param.name); });

// An article's number is its issue, a report's is its own.
TEST(BibTeX, AnArticlesNumberIsItsIssue)
{
    // The article holds both an issue and a number, and the issue takes the number field.
    CSLItem article(QStringLiteral("article-journal"));
    article.setField(QStringLiteral("3"), CSLFieldKey::issue);
    article.setField(QStringLiteral("TR-7"), CSLFieldKey::number);
    EXPECT_TRUE(formatBibTeX(article, QStringLiteral("k")).contains(QStringLiteral("  number = {3}")));
    // With no number of its own, the report falls back to its issue.
    CSLItem report(QStringLiteral("report"));
    report.setField(QStringLiteral("3"), CSLFieldKey::issue);
    EXPECT_TRUE(formatBibTeX(report, QStringLiteral("k")).contains(QStringLiteral("  number = {3}")));
}

struct RISTypeCase
{
    const char *name;
    const char *cslType;
    std::optional<const char *> genre;
    QStringList lines;
    // Whole lines, not tags: a row can forbid "SN  - 978-0" and still expect another SN line.
    QStringList absent;
};

class RISTypes : public ::testing::TestWithParam<RISTypeCase> {};

TEST_P(RISTypes, NumberAndTypeOfWorkWhereReadersLook)
{
    const auto &c = GetParam();
    CSLItem item(QString::fromLatin1(c.cslType));
    // The item has both a number and an ISBN, so each row shows which of the two the SN line takes
    // for its type.
    item.setField(QStringLiteral("Quiet Institute"), CSLFieldKey::publisher);
    item.setField(QStringLiteral("TR-7"), CSLFieldKey::number);
    item.setField(QStringLiteral("978-0"), CSLFieldKey::ISBN);
    if (c.genre)
        item.setField(QString::fromUtf8(*c.genre), CSLFieldKey::genre);
    // Split into lines so that contains() compares complete lines; a search in the full text would
    // also accept a longer value with the same beginning.
    const QStringList lines = formatRIS(item).split(QLatin1Char('\n'));
    for (const QString &line : c.lines)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << lines.join(QLatin1Char('\n')).toStdString();
    for (const QString &line : c.absent)
        EXPECT_FALSE(lines.contains(line)) << line.toStdString();
}

// For a report the number fills SN and M1, and the ISBN is not written. A thesis and a book keep
// the ISBN in SN. The genre goes to M3 for a report and a thesis but not for a book.
INSTANTIATE_TEST_SUITE_P(
    Types, RISTypes,
    ::testing::Values(
        RISTypeCase{"reportNumberInSNAndM1", "report", "Working paper",
                    {"TY  - RPRT", "PB  - Quiet Institute", "SN  - TR-7", "M1  - TR-7", "M3  - Working paper"},
                    {"SN  - 978-0"}},
        RISTypeCase{"thesisType", "thesis", "Master's thesis",
                    {"TY  - THES", "PB  - Quiet Institute", "M3  - Master's thesis", "SN  - 978-0"}, {"M1  - TR-7"}},
        RISTypeCase{"bookKeepsItsISBN", "book", "Textbook", {"SN  - 978-0"}, {"M3  - Textbook", "SN  - TR-7"}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- names in both formats

CSLName withParts(CSLName n, const char *suffix, const char *particle = nullptr)
{
    // A null argument leaves its part unset, so a row can pass nullptr for the suffix and give
    // only a particle. The name is taken by value, so the caller's copy does not change.
    if (suffix)
        n.suffix = QString::fromUtf8(suffix);
    if (particle)
        n.nonDroppingParticle = QString::fromUtf8(particle);
    return n;
}

struct NameCase
{
    const char *name;
    CSLName person;
    const char *bibtex;
    const char *ris;
};

class InterchangeNames : public ::testing::TestWithParam<NameCase> {};

// BibTeX puts a suffix second ("von Last, Jr, First"); RIS puts it last.
TEST_P(InterchangeNames, EachFormatsOwnOrder)
{
    // Both formats start from the same name, so a row shows side by side where they differ in
    // order, escaping and the final comma.
    const auto &c = GetParam();
    EXPECT_EQ(formatBibTeXName(c.person), QString::fromUtf8(c.bibtex));
    EXPECT_EQ(formatRISName(c.person), QString::fromUtf8(c.ris));
}

// BibTeX splits names at commas and lists at "and", so a part holding either is wrapped in braces:
// "Roe, {Ann, Mary}". RIS has no such quoting and keeps the text as it is, & and % included. In
// RIS a family or corporate name without a given name ends in a comma, "Roe,", while a given name
// alone has none. With a suffix, BibTeX needs the empty place kept, "Roe, Jr.,", whereas RIS skips
// it and writes "Roe, Jr.".
INSTANTIATE_TEST_SUITE_P(
    Names, InterchangeNames,
    ::testing::Values(
        NameCase{"familyAndGiven", person("Roe", "Ann"), "Roe, Ann", "Roe, Ann"},
        NameCase{"familyOnly", person("Roe", nullptr), "Roe", "Roe,"},
        NameCase{"familyOfTwoWordsOnly", person("García Márquez", nullptr), "García Márquez", "García Márquez,"},
        NameCase{"particle", withParts(person("Roe", "Ann"), nullptr, "van"), "van Roe, Ann", "van Roe, Ann"},
        NameCase{"suffix", withParts(person("Roediger", "Henry L."), "III"), "Roediger, III, Henry L.",
                 "Roediger, Henry L., III"},
        NameCase{"particleAndSuffix",
                 [] {
                     // Built in a lambda that is called at once, because withParts does not set
                     // the dropping particle. In both formats the dropping particle comes before
                     // the non-dropping one: "de van Roe".
                     CSLName n = withParts(person("Roe", "Ann"), "Jr.", "van");
                     n.droppingParticle = QStringLiteral("de");
                     return n;
                 }(),
                 "de van Roe, Jr., Ann", "de van Roe, Ann, Jr."},
        // The von part from CSL's particles: dropping, non-dropping.
        NameCase{"droppingParticle",
                 [] {
                     // "La" belongs to the family name and only "de" is a particle, so the two
                     // come from different members but end up side by side.
                     CSLName n = person("La Fontaine", "Jean");
                     n.droppingParticle = QStringLiteral("de");
                     return n;
                 }(),
                 "de La Fontaine, Jean", "de La Fontaine, Jean"},
        NameCase{"nonDroppingParticles", withParts(person("Waals", "Johannes Diderik"), nullptr, "van der"),
                 "van der Waals, Johannes Diderik", "van der Waals, Johannes Diderik"},
        NameCase{"onlyAParticle",
                 [] {
                     // Neither a family nor a given name is set. The particle must still be
                     // written instead of leaving the creator blank.
                     CSLName n;
                     n.nonDroppingParticle = QStringLiteral("van");
                     return n;
                 }(),
                 "{van}", "van,"},
        NameCase{"givenOnly", person("", "Ada"), "Ada", "Ada"},
        // A comma or "and" inside a part would split the name or the list.
        NameCase{"andInAFamilyName", person("Marks and Spencer", "Ann"), "{Marks and Spencer}, Ann",
                 "Marks and Spencer, Ann"},
        NameCase{"commaInAGivenName", person("Roe", "Ann, Mary"), "Roe, {Ann, Mary}", "Roe, Ann, Mary"},
        NameCase{"specialsInAName", person("O_Neil & Co", "A%"), "O\\_Neil \\& Co, A\\%", "O_Neil & Co, A%"},
        NameCase{"corporateWithSpecials", institution("AT&T Labs {Research}"),
                 "{AT\\&T Labs \\textbraceleft{}Research\\textbraceright{}}", "AT&T Labs {Research},"},
        // Three parts even when the given name is missing, or "Jr." would be
        // read as the given name.
        NameCase{"suffixWithoutGiven", withParts(person("Roe", nullptr), "Jr."), "Roe, Jr.,", "Roe, Jr."},
        NameCase{"suffixWithoutFamily", withParts(person("", "Ada"), "Jr."), ", Jr., Ada", "Ada, Jr."},
        NameCase{"unpairedBraceInSuffix", withParts(person("Roe", "Ann"), "J}r."), "Roe, J\\textbraceright{}r., Ann",
                 "Roe, Ann, J}r."},
        // Kept whole: braces in BibTeX, a final comma (no given part) in RIS.
        NameCase{"corporate", institution("World Health Organization"), "{World Health Organization}",
                 "World Health Organization,"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BibTeX, AuthorListUsesBibTeXOrderAndRISKeepsItsOwn)
{
    // The first author has a suffix, which shows the different orders within a list: BibTeX joins
    // the names with "and" in one field, RIS writes one AU line per author in the same sequence.
    CSLItem item(QStringLiteral("article-journal"));
    item.setCreators(QList<CSLName>{withParts(person("Roediger", "Henry L."), "III"), person("Dam", "Ada")},
                     CSLCreatorRole::author);
    EXPECT_TRUE(formatBibTeX(item, QStringLiteral("k")).contains(QStringLiteral("  author = {Roediger, III, Henry L. and Dam, Ada}")));
    EXPECT_TRUE(formatRIS(item).contains(QStringLiteral("AU  - Roediger, Henry L., III\nAU  - Dam, Ada\n")));
}

// --- where the container title goes

struct ContainerCase
{
    const char *cslType;
    const char *field; // the one BibTeX field holding the container title
};

class BibTeXContainer : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(BibTeXContainer, InTheFieldReadersLookIn)
{
    CSLItem item(QString::fromLatin1(GetParam().cslType));
    // The address is set as well, because a web page's container goes to howpublished, and it must
    // neither replace the url field nor be replaced by it.
    item.setField(QStringLiteral("Container"), CSLFieldKey::containerTitle);
    item.setField(QStringLiteral("https://example.org/x"), CSLFieldKey::URL);
    const QString entry = formatBibTeX(item, QStringLiteral("k"));
    const QString field = QString::fromLatin1(GetParam().field);
    EXPECT_TRUE(entry.contains(QStringLiteral("  ") + field + QStringLiteral(" = {Container}"))) << entry.toStdString();
    // The title must appear in one field only, or a style that reads both fields would print it
    // twice.
    EXPECT_EQ(entry.count(QStringLiteral("{Container}")), 1) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("  url = {https://example.org/x}"))) << entry.toStdString();
    // The entry's other fields keep their order around it.
    EXPECT_LT(entry.indexOf(field), entry.indexOf(QStringLiteral("  url = ")));
}

// The CSL type decides, not the BibTeX entry type: webpage and document both become misc, yet one
// puts its container in howpublished and the other in journal.
INSTANTIATE_TEST_SUITE_P(
    Types, BibTeXContainer,
    ::testing::Values(ContainerCase{"article-journal", "journal"}, ContainerCase{"article-newspaper", "journal"},
                      ContainerCase{"chapter", "booktitle"}, ContainerCase{"entry-encyclopedia", "booktitle"},
                      ContainerCase{"paper-conference", "booktitle"}, ContainerCase{"speech", "booktitle"},
                      ContainerCase{"webpage", "howpublished"}, ContainerCase{"post-weblog", "howpublished"},
                      ContainerCase{"post", "howpublished"}, ContainerCase{"article", "journal"},
                      ContainerCase{"document", "journal"}),
    [](const auto &info) {
        // No index is added here, as the types in this table stay distinct after the replacement.
        std::string n = info.param.cslType;
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// --- RIS

TEST(RIS, FullRecordLayout)
{
    CSLItem item = vesk::test::referenceFixture("book").item;
    // A book with an ISSN as well as its ISBN gives two SN lines, the ISBN first.
    item.setField(QStringLiteral("ISSN-1"), CSLFieldKey::ISSN);
    item.setCreators(QList<CSLName>{institution("Translation Office")}, CSLCreatorRole::translator);
    // The whole record is compared, so an extra line fails as well. The translator goes to A4,
    // with the final comma of a name that has no given part. The record ends with "ER  -" and a
    // line break, with no space after the hyphen.
    EXPECT_EQ(formatRIS(item), QStringLiteral("TY  - BOOK\n"
                                              "TI  - Rivers and Their Banks\n"
                                              "AU  - Poe, Max\n"
                                              "ED  - Lune, Ada\n"
                                              "A4  - Translation Office,\n"
                                              "PY  - 2018\n"
                                              "PB  - Quiet Press\n"
                                              "CY  - Leeds\n"
                                              "ET  - 2\n"
                                              "DO  - 10.5555/rivers.book\n"
                                              "SN  - 9780000000002\n"
                                              "SN  - ISSN-1\n"
                                              "ER  -\n"));
}

struct PagesCase
{
    const char *name;
    const char *pages;
    // The lines expected between TY and ER, each with its own line break.
    const char *lines;
};

class RISPages : public ::testing::TestWithParam<PagesCase> {};

// Comparing the whole record also proves that no EP line appears when there is no second page. The
// type "x" is unknown and gives GEN.
TEST_P(RISPages, SplitAtHyphen)
{
    CSLItem item(QStringLiteral("x"));
    item.setField(QString::fromUtf8(GetParam().pages), CSLFieldKey::page);
    EXPECT_EQ(formatRIS(item), QStringLiteral("TY  - GEN\n") + QString::fromUtf8(GetParam().lines) + QStringLiteral("ER  -\n"));
}

// Only a plain hyphen splits, and the pieces are trimmed: " 12 -\t15 " gives 12 and 15. When
// nothing follows the hyphen the text stays whole, so "12-" is written as the start page. Of
// "1-2-3" the first two pieces are kept.
INSTANTIATE_TEST_SUITE_P(Pages, RISPages,
                         ::testing::Values(PagesCase{"range", "12-15", "SP  - 12\nEP  - 15\n"},
                                           PagesCase{"spacedRange", " 12 -\t15 ", "SP  - 12\nEP  - 15\n"},
                                           PagesCase{"single", "12", "SP  - 12\n"},
                                           PagesCase{"trailingHyphen", "12-", "SP  - 12-\n"},
                                           PagesCase{"enDashDoesNotSplit", "12–15", "SP  - 12–15\n"},
                                           PagesCase{"extraPiecesDropped", "1-2-3", "SP  - 1\nEP  - 2\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

// RIS has no way to escape a tag, so a line break inside a value would let its next words pass for
// a tag line and could end the record early. Keeping each value on one line prevents that.
TEST(RIS, ValuesNeverStartATagLine)
{
    CSLItem item(QStringLiteral("article-journal"));
    // Each line break becomes one space, with CR LF counted as one break. Two breaks after "one."
    // give two spaces, and the space already standing after "ER  -" plus the break give two before
    // "TY".
    item.setField(QStringLiteral("Paragraph one.\r\n\r\nParagraph two.\nER  - \nTY  - BOOK"), CSLFieldKey::abstract);
    item.setField(QStringLiteral("ER  -"), CSLFieldKey::title);
    // U+2028 is the Unicode line separator, so it is treated as a line break too.
    item.setField(QStringLiteral("a\u2028b"), CSLFieldKey::note);
    const QString ris = formatRIS(item);
    // Skipping empty parts drops the empty piece after the final line break, which would not match
    // the tag pattern.
    const QStringList lines = ris.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two capitals or a capital and a digit, two spaces and a hyphen, then a space or the end of
    // the line. The second choice is there for "ER  -", which has no value.
    static const QRegularExpression tagLine(QStringLiteral("^[A-Z][A-Z0-9]  -( |$)"));
    for (const QString &line : lines)
        EXPECT_TRUE(tagLine.match(line).hasMatch()) << line.toStdString();
    // count() compares whole lines, so the "ER  -" inside the title and the abstract is not
    // counted.
    EXPECT_EQ(lines.count(QStringLiteral("ER  -")), 1);
    EXPECT_EQ(lines.first(), QStringLiteral("TY  - JOUR"));
    EXPECT_TRUE(lines.contains(QStringLiteral("AB  - Paragraph one.  Paragraph two. ER  -  TY  - BOOK")));
    EXPECT_TRUE(lines.contains(QStringLiteral("TI  - ER  -")));
    EXPECT_TRUE(lines.contains(QStringLiteral("N1  - a b")));
}

// --- CSL-JSON and lists

TEST(CSLJSONOutput, PrettySortedAndReadable)
{
    const CSLItem &item = vesk::test::referenceFixture("cyrillicAuthor").item;
    const QString text = formatCSLJSON(item);
    EXPECT_TRUE(text.contains(QLatin1Char('\n')));
    EXPECT_TRUE(text.contains(QStringLiteral("Иванов")));
    // Reading the text back gives an equal item, so nothing is lost on the way out or in.
    EXPECT_EQ(cslItemFromJsonText(text.toUtf8()), item);
    // The keys are sorted by character code, which puts capitals first: D is 68 and a is 97, so
    // DOI comes before author.
    EXPECT_LT(text.indexOf(QStringLiteral("\"DOI\"")), text.indexOf(QStringLiteral("\"author\"")));
}

TEST(Exports, SkipItemsWithoutMetadataAndKeepOrder)
{
    const CSLItem a = vesk::test::referenceFixture("journalArticle").item;
    const CSLItem b = vesk::test::referenceFixture("book").item;
    // The middle entry has a cite key but no item, so a skip that looked only at the key would
    // fail. The last one has an item but no key and gets a generated one.
    const QList<ExportEntry> entries{{a, QStringLiteral("first")}, {std::nullopt, QStringLiteral("none")}, {b, std::nullopt}};

    // A blank line separates the entries, the skipped one leaves no gap, and nothing follows the
    // last closing brace.
    EXPECT_EQ(exportBibTeX(entries), QLatin1String(kBibTeXEncodingLine) + QStringLiteral("\n\n")
                                         + formatBibTeX(a, QStringLiteral("first")) + QStringLiteral("\n\n")
                                         + formatBibTeX(b));
    // Each record already ends with a line break, so one more makes the blank line between two
    // records.
    EXPECT_EQ(exportRIS(entries), formatRIS(a) + QStringLiteral("\n") + formatRIS(b));
    EXPECT_TRUE(exportRIS(entries).endsWith(QStringLiteral("ER  -\n")));

    const QJsonDocument json = QJsonDocument::fromJson(exportCSLJSON(entries).toUtf8());
    ASSERT_TRUE(json.isArray());
    ASSERT_EQ(json.array().size(), 2);
    // The export adds an id that the fixtures' items do not have, so it is removed before the
    // comparison.
    const auto withoutId = [](QJsonValue v) {
        QJsonObject o = v.toObject();
        o.remove(QStringLiteral("id"));
        return cslItemFromJson(o);
    };
    EXPECT_EQ(withoutId(json.array().at(0)), a);
    EXPECT_EQ(withoutId(json.array().at(1)), b);

    const QList<ExportEntry> none{{std::nullopt, QStringLiteral("x")}};
    // With nothing to export the BibTeX text is empty; the encoding line is not written on its
    // own.
    EXPECT_EQ(exportBibTeX(none), QString());
    EXPECT_EQ(exportRIS(none), QString());
    EXPECT_EQ(QJsonDocument::fromJson(exportCSLJSON(none).toUtf8()).array().size(), 0);
    // isArray() is checked here because array() returns an empty array for text that failed to
    // parse too, so a size of zero alone would not prove that the output is valid.
    EXPECT_TRUE(QJsonDocument::fromJson(exportCSLJSON({}).toUtf8()).isArray());
}

namespace {
// These two hold only the members exportEntries needs. There is no id among them, so the function
// has to compile for item types that lack one.
struct FakeMetadata { CSLItem cslItem; };
struct FakeLibraryItem { std::optional<FakeMetadata> referenceMetadata; std::optional<QString> citeKey; };
} // namespace

TEST(Exports, ReadLibraryItemShapes)
{
    const QList<FakeLibraryItem> items{{FakeMetadata{vesk::test::referenceFixture("book").item}, QStringLiteral("poe")},
                                       {std::nullopt, std::nullopt}};
    const QList<ExportEntry> entries = exportEntries(items);
    // exportEntries keeps the item without metadata as an entry without an item. Leaving it out is
    // up to the export functions, which lets them still count its place in the list.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(exportBibTeX(entries).contains(QStringLiteral("\n\n@book{poe,")));
}

TEST(Exports, ReadTheLibrarysItems)
{
    LibraryItem withRecord;
    withRecord.referenceMetadata = ReferenceMetadata{vesk::test::referenceFixture("thesis").item};
    withRecord.citeKey = QStringLiteral("jansenFlowRegimes2016");
    LibraryItem withoutRecord;
    withoutRecord.citeKey = QStringLiteral("skipped");
    // The item without a record comes first, so the test also shows that skipping it leaves no gap
    // before the first entry.
    const QList<LibraryItem> items{withoutRecord, withRecord};
    EXPECT_EQ(exportBibTeX(exportEntries(items)),
              QLatin1String(kBibTeXEncodingLine) + QStringLiteral("\n\n")
                  + formatBibTeX(vesk::test::referenceFixture("thesis").item, QStringLiteral("jansenFlowRegimes2016")));
    EXPECT_EQ(exportRIS(exportEntries(items)), formatRIS(vesk::test::referenceFixture("thesis").item));
}

namespace {

// Every CSL-JSON item carries an id, as the schema requires: the cite key,
// else the library item's id, else its place; repeats get a suffix.
TEST(Exports, EveryCSLJSONItemHasAUniqueId)
{
    const CSLItem a = vesk::test::referenceFixture("journalArticle").item;
    // An entry is the item, the cite key and the library id. "  roe2021 " is trimmed and wins over
    // UUID-A. The second has no key and takes UUID-B. The third repeats roe2021 and becomes
    // roe2021-2. The fourth has no item and is skipped. The last has an empty key and no id, so it
    // is named by its place, counted from one with the skipped entry included: item-5.
    const QList<ExportEntry> entries{{a, QStringLiteral("  roe2021 "), QStringLiteral("UUID-A")},
                                     {a, std::nullopt, QStringLiteral("UUID-B")},
                                     {a, QStringLiteral("roe2021"), std::nullopt},
                                     {std::nullopt, QStringLiteral("skipped"), std::nullopt},
                                     {a, QStringLiteral(""), std::nullopt}};
    const QJsonArray items = QJsonDocument::fromJson(exportCSLJSON(entries).toUtf8()).array();
    QStringList ids;
    for (const QJsonValue &v : items)
        ids << v.toObject().value(QStringLiteral("id")).toString();
    EXPECT_EQ(ids, (QStringList{"roe2021", "UUID-B", "roe2021-2", "item-5"}));

    // One item copied as CSL-JSON: its cite key, or the key BibTeX would use.
    const auto idOf = [](const QString &text) {
        return QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("id")).toString();
    };
    // The optional can be dereferenced directly because the CSL JSON style yields a text, unlike
    // the three prose styles.
    EXPECT_EQ(idOf(*formatCitation(a, CitationStyle::cslJson, QStringLiteral("mine"))), QStringLiteral("mine"));
    EXPECT_EQ(idOf(*formatCitation(a, CitationStyle::cslJson)), bibTeXKey(a));
    // Needed for the comparison above to mean anything: a missing id reads as an empty string and
    // would equal an empty key.
    EXPECT_FALSE(bibTeXKey(a).isEmpty());
}

// Readers take a conference paper's PY as the conference's year; the
// publication date goes in DA as well.
TEST(RISOutput, AConferencePaperCarriesItsPublicationDateInDA)
{
    CSLItem paper(QStringLiteral("paper-conference"));
    paper.setField(QStringLiteral("T"), CSLFieldKey::title);
    paper.issued = CSLDate::fromParts(2022, 8);
    // DA has the form year/month/day/other. All three slashes stay when a part is missing, and the
    // month has two digits: August 2022 is 2022/08// and the year alone is 2022///.
    EXPECT_TRUE(formatRIS(paper).contains(QStringLiteral("\nPY  - 2022\nDA  - 2022/08//\n")));
    paper.issued = CSLDate::fromParts(2022);
    EXPECT_TRUE(formatRIS(paper).contains(QStringLiteral("\nDA  - 2022///\n")));
    CSLItem article(QStringLiteral("article-journal"));
    article.issued = CSLDate::fromParts(2022);
    // A date alone does not bring a DA line; the journal article has one and writes none.
    EXPECT_FALSE(formatRIS(article).contains(QStringLiteral("DA  -")));
}

// Readers take a film's AU lines as its directors: a film's directors are
// written there, so they are not lost.
TEST(RISOutput, AFilmsDirectorsAreItsAULines)
{
    CSLName director;
    director.family = QStringLiteral("Varda");
    director.given = QStringLiteral("Agnès");
    CSLName writer;
    writer.family = QStringLiteral("Ford");
    writer.given = QStringLiteral("June");
    CSLItem film(QStringLiteral("motion_picture"));
    film.setField(QStringLiteral("The Slow River"), CSLFieldKey::title);
    // Both roles are set, so they compete for the AU lines. The director gets them and the author
    // is left out of AU.
    film.setCreators(QList<CSLName>{director}, CSLCreatorRole::director);
    film.setCreators(QList<CSLName>{writer}, CSLCreatorRole::author);
    EXPECT_TRUE(formatRIS(film).contains(QStringLiteral("\nAU  - Varda, Agnès\n")));
    EXPECT_FALSE(formatRIS(film).contains(QStringLiteral("AU  - Ford")));
    // Setting no value removes the directors. The film then falls back to its authors, so AU is
    // not left empty.
    film.setCreators(std::nullopt, CSLCreatorRole::director);
    EXPECT_TRUE(formatRIS(film).contains(QStringLiteral("\nAU  - Ford, June\n")));
    // Other types keep their authors there, directors or not.
    CSLItem talk(QStringLiteral("speech"));
    // The same two roles on a talk give the opposite result, which shows that the swap depends on
    // the film type and not on a director being present.
    talk.setCreators(QList<CSLName>{writer}, CSLCreatorRole::author);
    talk.setCreators(QList<CSLName>{director}, CSLCreatorRole::director);
    EXPECT_TRUE(formatRIS(talk).contains(QStringLiteral("\nAU  - Ford, June\n")));
}

} // namespace
