/*
 * Builds a fixed list of named reference items in code and gives read access to it. build()
 * assembles each item through a chained Builder, and the result is kept in one static list that
 * referenceFixtures() returns. referenceFixture() searches that same list by name and throws when
 * nothing matches. person() and institution() make the names for the fixtures and are exported
 * too, so a test's own items are put together the same way.
 */
#include "ReferenceFixtures.h"

#include <stdexcept>

namespace vesk::test {

// A null given leaves that part untouched, which is how a name with a family part alone is made,
// as in person("王", nullptr). An empty string differs from null here: it is still assigned. Both
// parts are decoded as UTF-8, so the source literals must be UTF-8 too.
CSLName person(const char *family, const char *given)
{
    CSLName n;
    n.family = QString::fromUtf8(family);
    if (given)
        n.given = QString::fromUtf8(given);
    return n;
}

// Fills the literal part alone and leaves family and given untouched, so the name stays one unit
// with nothing to invert or abbreviate.
CSLName institution(const char *literal)
{
    CSLName n;
    n.literal = QString::fromUtf8(literal);
    return n;
}

namespace {

// Takes the name by value, so it changes its own copy and hands that back. With "Jr." and "van",
// the name Dam, Ada keeps both parts and gains a suffix and a non-dropping particle; a null
// particle leaves that part as it was.
CSLName suffixed(CSLName n, const char *suffix, const char *particle)
{
    n.suffix = QString::fromUtf8(suffix);
    if (particle)
        n.nonDroppingParticle = QString::fromUtf8(particle);
    return n;
}

// Each setter returns the builder itself, so a whole item can be written as one expression on a
// temporary. The closing .item names a member of that temporary, which dies at the end of the
// statement; the fixture being appended takes a copy before then. Do not keep a reference to it.
struct Builder
{
    CSLItem item;
    // The type strings are plain ASCII, so Latin-1 decoding is enough here. The values in set()
    // hold other scripts and need UTF-8.
    explicit Builder(const char *type) : item(QString::fromLatin1(type)) {}
    // The key comes first here so that the chains read well, while setField wants the value first.
    Builder &set(CSLFieldKey key, const char *value)
    {
        item.setField(QString::fromUtf8(value), key);
        return *this;
    }
    // Give all names of a role in one call, in the order they are to be printed. Different roles
    // take separate calls, as the book fixture does for its author and its editor.
    Builder &names(CSLCreatorRole role, QList<CSLName> list)
    {
        item.setCreators(list, role);
        return *this;
    }
    // Parts left out stay absent and are not filled with a default month or day: year(2018) holds
    // a year alone, year(2023, 5, 17) a full date. An item whose chain skips this call has no
    // issued date at all.
    Builder &year(qint64 y, std::optional<qint64> m = std::nullopt, std::optional<qint64> d = std::nullopt)
    {
        item.issued = CSLDate::fromParts(y, m, d);
        return *this;
    }
};

// Every entry needs a name of its own: the lookup returns the first match, so a second entry under
// the same name could not be reached by it. The formatter tests also use these names as test
// names, so keep to letters and digits.
QList<ReferenceFixture> build()
{
    using K = CSLFieldKey;
    using R = CSLCreatorRole;
    QList<ReferenceFixture> out;
    // The month is stored, yet the formatter tests expect the bare year, "(2021)", in all three
    // styles.
    out.append({"journalArticle",
                Builder("article-journal")
                    .set(K::title, "The Structure of Quiet Rivers")
                    .set(K::containerTitle, "Journal of Hydrology")
                    .set(K::volume, "12").set(K::issue, "3").set(K::page, "101-119")
                    .set(K::DOI, "10.1234/jh.2021.0042")
                    .names(R::author, {person("Roe", "Ann"), person("Dam", "Ada")})
                    .year(2021, 3)
                    .item});
    // Holds more than the styles print: editor, edition and ISBN appear in none of the expected
    // texts, and the place "Leeds" only in the Chicago one.
    out.append({"book",
                Builder("book")
                    .set(K::title, "Rivers and Their Banks")
                    .set(K::publisher, "Quiet Press").set(K::publisherPlace, "Leeds")
                    .set(K::ISBN, "9780000000002").set(K::edition, "2")
                    .set(K::DOI, "10.5555/rivers.book")
                    .names(R::author, {person("Poe", "Max")})
                    .names(R::editor, {person("Lune", "Ada")})
                    .year(2018)
                    .item});
    out.append({"chapter",
                Builder("chapter")
                    .set(K::title, "Sediment in Slow Water")
                    .set(K::containerTitle, "Handbook of River Science")
                    .set(K::page, "45-67").set(K::publisher, "Delta Books")
                    .set(K::DOI, "10.5555/handbook.ch3")
                    .names(R::author, {person("Okafor", "Chidi"), person("Berg", "Lena"), person("Silva", "Ana")})
                    .year(2019)
                    .item});
    out.append({"thesis",
                Builder("thesis")
                    .set(K::title, "Flow Regimes of Lowland Streams")
                    .set(K::publisher, "University of Utrecht").set(K::genre, "PhD thesis")
                    .names(R::author, {person("Jansen", "Pieter")})
                    .year(2016)
                    .item});
    // Four authors are one more than MLA lists in full, so this entry brings out "et al." there,
    // while the chapter with three authors does not.
    out.append({"conferencePaper",
                Builder("paper-conference")
                    .set(K::title, "Measuring Quiet Water with Cheap Sensors")
                    .set(K::containerTitle, "Proceedings of the River Sensing Workshop")
                    .set(K::page, "1-8").set(K::DOI, "10.1109/rsw.2022.0001")
                    .names(R::author, {person("Kim", "Soo"), person("Lee", "Jae"), person("Park", "Min"),
                                        person("Cho", "Hana")})
                    .year(2022)
                    .item});
    out.append({"webPage",
                Builder("webpage")
                    .set(K::title, "How Rivers Sleep")
                    .set(K::containerTitle, "River Notes")
                    .set(K::URL, "https://example.org/rivers/sleep")
                    .names(R::author, {person("Vale", "Iris")})
                    .year(2023, 5, 17)
                    .item});
    // Author and publisher are the same body on purpose of the data: the expected texts print the
    // name in both places.
    out.append({"organisationReport",
                Builder("report")
                    .set(K::title, "State of the World's Rivers")
                    .set(K::publisher, "World Water Organization").set(K::number, "WWO-7")
                    .names(R::author, {institution("World Water Organization")})
                    .year(2020)
                    .item});
    // BibTeX writes a suffix in second place; a reader taking the RIS order
    // would make "III" the given name.
    out.append({"suffixedAuthors",
                Builder("article-journal")
                    .set(K::title, "Remembering Rivers")
                    .set(K::containerTitle, "Journal of River Memory")
                    .set(K::volume, "9")
                    .set(K::DOI, "10.1234/jrm.2017.9")
                    .names(R::author, {suffixed(person("Harlow", "Ezra J."), "III", nullptr),
                                        suffixed(person("Dam", "Ada"), "Jr.", "van")})
                    .year(2017)
                    .item});
    out.append({"cyrillicAuthor",
                Builder("article-journal")
                    .set(K::title, "Реки и озёра")
                    .set(K::containerTitle, "Вестник гидрологии")
                    .set(K::volume, "4")
                    .set(K::DOI, "10.4321/vg.2015.4")
                    .names(R::author, {person("Иванов", "Пётр")})
                    .year(2015)
                    .item});
    // Family and given are stored apart as for any other person; joining them without a space is
    // left to the formatter.
    out.append({"cjkAuthor",
                Builder("book")
                    .set(K::title, "河川の研究")
                    .set(K::publisher, "東京出版")
                    .names(R::author, {person("山田", "太郎")})
                    .year(2010)
                    .item});
    // No year() call, so the date is missing, and the styles are expected to leave it out without
    // a placeholder.
    out.append({"accentedAuthorNoDate",
                Builder("article-journal")
                    .set(K::title, "Über die Ruhe der Flüsse")
                    .set(K::containerTitle, "Annalen der Hydrologie")
                    .set(K::DOI, "10.7777/adh.nodate")
                    .names(R::author, {person("Müller", "Jürgen")})
                    .item});
    out.append({"preprint",
                Builder("article")
                    .set(K::title, "A Preprint on Still Water")
                    .set(K::containerTitle, "arXiv")
                    .set(K::DOI, "10.48550/arXiv.2101.00001")
                    .names(R::author, {person("Nakamura", "Yui")})
                    .year(2021)
                    .item});
    out.append({"dataset",
                Builder("dataset")
                    .set(K::title, "River Gauge Readings 1990-2020")
                    .set(K::publisher, "Zenodo").set(K::DOI, "10.5281/zenodo.1234567")
                    .names(R::author, {person("Roe", "Ann")})
                    .year(2020)
                    .item});
    out.append({"motionPicture",
                Builder("motion_picture")
                    .set(K::title, "The Slow River")
                    .set(K::publisher, "Delta Films")
                    .names(R::author, {person("Ford", "June")})
                    .year(1999)
                    .item});
    // The smallest entry, with a title and an author but no container, publisher or date.
    out.append({"untypedDocument",
                Builder("document")
                    .set(K::title, "Field Notes")
                    .names(R::author, {person("Quill", "Tom")})
                    .item});
    // Values that would break the formats if written raw: an unpaired brace
    // (BibTeX) and line breaks that look like tag lines (RIS).
    out.append({"bracesAndBreaks",
                Builder("article-journal")
                    .set(K::title, "Rivers } and { Lakes")
                    .set(K::containerTitle, "Journal of Odd Values")
                    .set(K::abstract, "First paragraph.\n\nER  - \nTY  - BOOK\r\nAU  - Intruder, Ivan")
                    .set(K::note, "Kept at C:\\rivers\\ with a \\{ brace\\")
                    .set(K::DOI, "10.1234/odd.1")
                    .names(R::author, {person("Brace", "Bea")})
                    .year(2024)
                    .item});
    // Texts that LaTeX reads as commands unless they are escaped, and the
    // entry types and names that the styles read from their own fields.
    CSLName laFontaine = person("La Fontaine", "Jean");
    // Set directly because suffixed() always writes a suffix and has no way to set a dropping
    // particle.
    laFontaine.droppingParticle = QStringLiteral("de");
    CSLName vanDerWaals = person("Waals", "Johannes Diderik");
    // This name is used twice, here and in doctoralDissertation further down, so a change affects
    // both entries.
    vanDerWaals.nonDroppingParticle = QStringLiteral("van der");
    // The DOI carries "_" and "#" as well, so the special characters also reach a field that
    // serves as an identifier.
    out.append({"hashInTitle",
                Builder("article-journal")
                    .set(K::title, "C# and F# in Practice")
                    .set(K::containerTitle, "Journal of Programming & Design")
                    .set(K::volume, "7").set(K::page, "1-20")
                    .set(K::DOI, "10.1234/cs_fs.2019#7")
                    .names(R::author, {laFontaine, vanDerWaals})
                    .year(2019)
                    .item});
    // An unescaped percent sign starts a comment in LaTeX, which would swallow the rest of the
    // line, a closing brace included.
    out.append({"percentInTitle",
                Builder("book")
                    .set(K::title, "100% of cases")
                    .set(K::publisher, "Smith & Sons")
                    .names(R::author, {institution("World Health Organization")})
                    .year(2020)
                    .item});
    // Outside math mode LaTeX rejects a bare "_" or "^" and turns "~" into a space. The URL adds
    // "&", "#" and "%25", a percent sign that is already encoded for URLs.
    out.append({"underscoreInTitle",
                Builder("paper-conference")
                    .set(K::title, "snake_case identifiers")
                    .set(K::containerTitle, "Proceedings of the ~Tilde^ Workshop")
                    .set(K::URL, "https://example.org/snake_case?x=1&y=100%25#top")
                    .names(R::author, {person("Ng", "Wei")})
                    .year(2021)
                    .item});
    // A single dollar sign opens math mode in LaTeX and nothing here closes it. The family name
    // has two words, so it also shows whether a reader splits it at the space.
    out.append({"dollarInTitle",
                Builder("chapter")
                    .set(K::title, "$1 y más")
                    .set(K::containerTitle, "Economía de los ríos")
                    .set(K::publisher, "Editorial Río")
                    .names(R::author, {person("García Márquez", "Gabriel")})
                    .year(2018)
                    .item});
    // These braces are paired, unlike those in bracesAndBreaks, so raw output would still parse in
    // BibTeX but lose them as grouping. The note ends in one backslash, which written raw would
    // stand right before the closing brace of the field.
    out.append({"setBuilderTitle",
                Builder("article-journal")
                    .set(K::title, "The Set {x | x > 0}")
                    .set(K::containerTitle, "Annals of Sets")
                    .set(K::note, "Kept at C:\\sets\\")
                    .names(R::author, {person("Cantor", "Georg")})
                    .year(1895)
                    .item});
    out.append({"mastersThesis",
                Builder("thesis")
                    .set(K::title, "Eddies in Canals")
                    .set(K::publisher, "University of Leeds").set(K::genre, "Master's thesis")
                    .names(R::author, {person("Okoro", "Ada")})
                    .year(2022)
                    .item});
    // The genre is in Spanish, so matching English words such as "Master's" or "PhD" finds nothing
    // in it.
    out.append({"foreignThesis",
                Builder("thesis")
                    .set(K::title, "Ríos de montaña")
                    .set(K::publisher, "Universidad de Chile").set(K::genre, "Tesis de maestría")
                    .names(R::author, {person("Rojas", "Camila")})
                    .year(2014)
                    .item});
    // Same CSL type as the other theses; only the genre text tells the degree, here without the
    // word "PhD".
    out.append({"doctoralDissertation",
                Builder("thesis")
                    .set(K::title, "Floods and Memory")
                    .set(K::publisher, "Utrecht University").set(K::genre, "Doctoral dissertation")
                    .names(R::author, {vanDerWaals})
                    .year(2011)
                    .item});
    // Mixes an institution and a person in one author list, and unlike organisationReport has a
    // genre beside its number.
    out.append({"numberedReport",
                Builder("report")
                    .set(K::title, "Water Quality Survey 2019")
                    .set(K::publisher, "Quiet Rivers Institute").set(K::number, "QRI-TR-42")
                    .set(K::genre, "Technical report")
                    .names(R::author, {institution("Quiet Rivers Institute"), person("Roe", "Ann")})
                    .year(2019)
                    .item});
    return out;
}

} // namespace

const QList<ReferenceFixture> &referenceFixtures()
{
    // Built once, on the first call, and kept until the program ends, so references handed out
    // stay valid between tests. The list is const, so no test can change what another one sees.
    static const QList<ReferenceFixture> all = build();
    return all;
}

// The match is exact and case-sensitive. The name must not be null, since the exception is built
// from it.
const ReferenceFixture &referenceFixture(const char *name)
{
    // The loop variable has to be a reference: the function returns it, and a copy would be gone
    // by then.
    for (const ReferenceFixture &f : referenceFixtures())
        if (qstrcmp(f.name, name) == 0)
            return f;
    // The message is the name that was asked for, so a misspelt fixture name shows up in the test
    // failure.
    throw std::out_of_range(name);
}

} // namespace vesk::test
