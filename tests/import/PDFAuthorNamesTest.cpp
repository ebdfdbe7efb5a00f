// The author line of a PDF's metadata as the import reads it into the CSL
// names of the item's fallback record: written into a real PDF's
// information dictionary, read back through the PDF layer.
#include "import/ImportService.h"

#include "../platform/pdf/TestPDFBuilder.h"

#include "platform/pdf/PDFDocument.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace pdf_author_names_test {

using namespace vesk;

// A null particle leaves its field unset rather than empty. The non-dropping particle comes before
// the dropping one: person("Jean", "Fontaine", "La", "de") is Jean Fontaine with the non-dropping
// "La" and the dropping "de".
CSLName person(const char *given, const char *family, const char *particle = nullptr,
               const char *droppingParticle = nullptr)
{
    CSLName name;
    name.given = QString::fromUtf8(given);
    name.family = QString::fromUtf8(family);
    if (particle)
        name.nonDroppingParticle = QString::fromUtf8(particle);
    if (droppingParticle)
        name.droppingParticle = QString::fromUtf8(droppingParticle);
    return name;
}

// A name kept in one piece: given and family stay unset, which is how the cases expect an
// organisation such as "LaTeX Project" to come back.
CSLName literal(const char *text)
{
    CSLName name;
    name.literal = QString::fromUtf8(text);
    return name;
}

struct AuthorCase
{
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char *name;
    const char *author; // the PDF's /Author
    // In the order in which the line names them; the lists are compared position by position.
    QList<CSLName> people;
};

void PrintTo(const CSLName &n, std::ostream *os)
{
    // An unset part prints as "-" and an empty one as nothing, so a failure message shows which of
    // the two it was.
    auto part = [](const std::optional<QString> &p) { return p ? p->toStdString() : std::string("-"); };
    *os << "{given=" << part(n.given) << " dropping=" << part(n.droppingParticle)
        << " particle=" << part(n.nonDroppingParticle) << " family=" << part(n.family)
        << " literal=" << part(n.literal) << "}";
}

// GoogleTest finds this through the type's namespace and prints the author line for a failing case
// instead of the struct's raw bytes.
void PrintTo(const AuthorCase &c, std::ostream *os) { *os << c.author; }

class PDFAuthorNames : public ::testing::TestWithParam<AuthorCase>
{
};

TEST_P(PDFAuthorNames, BecomeThePeopleTheLineNames)
{
    const AuthorCase &c = GetParam();
    // Declared before the document, so the folder is removed only after the local handle to the
    // document in it is gone.
    QTemporaryDir dir;
    pdf::test::TestPDF spec;
    spec.author = QString::fromUtf8(c.author);
    spec.pages.push_back(pdf::test::textPage({QStringLiteral("Body text")}));
    const QString path = dir.filePath(QStringLiteral("paper.pdf"));
    pdf::test::writePDF(path, spec);
    const auto document = pdf::PDFDocument::open(path, pdf::PDFOpenMode::readOnly);
    const std::optional<QString> author = document->attributes().author;
    // An absent author also differs from the expected text, and the assertion then ends the test
    // before the optional is dereferenced below.
    ASSERT_EQ(author, QString::fromUtf8(c.author)) << "the PDF keeps the line as written";

    const CSLItem record = ImportService::fallbackReferenceItem(QStringLiteral("Paper"), *author, std::nullopt);
    // A record without authors counts as an empty list, so it fails as a difference from the
    // expected people.
    EXPECT_EQ(record.authors().value_or(QList<CSLName>()), c.people);
}

// The literals pass through C++ escaping first: four backslashes reach the PDF as two, TeX's line
// break, and \xc3\xad is the UTF-8 form of one letter. A hexadecimal escape takes in all hex
// digits that follow, so a letter from a to f right after one needs a split literal.
INSTANTIATE_TEST_SUITE_P(
    MetadataLines, PDFAuthorNames,
    ::testing::Values(
        AuthorCase{"CapitalisedParticleStaysWithTheFamily", "Bruno Le Floch", {person("Bruno", "Floch", "Le")}},
        AuthorCase{"ItalianParticle", "Roberto Di Cosmo", {person("Roberto", "Cosmo", "Di")}},
        AuthorCase{"LowerCaseParticle", "Fulano de Tal", {person("Fulano", "Tal", "de")}},
        AuthorCase{"DroppingAndNonDroppingParticles", "Jean de La Fontaine", {person("Jean", "Fontaine", "La", "de")}},
        AuthorCase{"FamilyGivenPairsHoldingDigits", "Last5, First5 and Last6, First6",
                   {person("First5", "Last5"), person("First6", "Last6")}},
        AuthorCase{"AffiliationAfterTheName", "Robert Mar\xc3\xadk Dpt. of Mathematics Mendel University in Brno",
                   {person("Robert", "Mar\xc3\xadk")}},
        AuthorCase{"AffiliationAfterAComma", "Robert Mar\xc3\xadk, Dpt. of Mathematics, Mendel University in Brno",
                   {person("Robert", "Mar\xc3\xadk")}},
        AuthorCase{"AffiliationAfterASpacingLeftover",
                   "W. Burger and W. Hochleitner[10pt] University of Applied Sciences Upper Austria Department of "
                   "Digital Media, Hagenberg (Austria)",
                   {person("W.", "Burger"), person("W.", "Hochleitner")}},
        AuthorCase{"LineBreakStartsTheAffiliation", "Ada Lune\\\\[-.25ex]Instant Textual Gratification Division",
                   {person("Ada", "Lune")}},
        AuthorCase{"LeftoverAloneIsNoPerson", "[-.25ex]Instant Textual Gratification Division",
                   {literal("Instant Textual Gratification Division")}},
        AuthorCase{"TeXAndSeparatesPeople", "Frank Mittelbach \\and Rainer Sch\\\"opf",
                   {person("Frank", "Mittelbach"), person("Rainer", "Sch\xc3\xb6pf")}},
        AuthorCase{"AffiliationLinesOfEachPerson", "Ada Lune\\\\Cambridge, Ben Roe\\\\Oxford",
                   {person("Ada", "Lune"), person("Ben", "Roe")}},
        AuthorCase{"ThanksDropped", "Ada Lune\\thanks{Supported by the Fund} and Ben Roe",
                   {person("Ada", "Lune"), person("Ben", "Roe")}},
        // Kept as they were read before.
        AuthorCase{"OrganisationStaysWhole", "American Mathematical Society and Boris Veytsman",
                   {literal("American Mathematical Society"), person("Boris", "Veytsman")}},
        AuthorCase{"PersonAndProject", "Frank Mittelbach, LaTeX Project",
                   {person("Frank", "Mittelbach"), literal("LaTeX Project")}},
        AuthorCase{"SpacingBetweenListItems", "Equipe abnTeX2 , [0.5cm] Lauro C\xc3\xa9sar Araujo",
                   {literal("Equipe abnTeX2"), person("Lauro C\xc3\xa9sar", "Araujo")}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace pdf_author_names_test
