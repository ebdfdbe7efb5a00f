// Author texts as PDFs and pages carry them, read as people, and the cite
// key piece each gives.

#include "library/support/CiteKeyText.h"
#include "library/support/PersonNames.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace person_names_test {

using namespace vesk;

PersonName person(const char *given, const char *family, const char *particle = "", const char *suffix = "")
{
    return PersonName{QString::fromUtf8(given), QString::fromUtf8(particle), QString::fromUtf8(family),
                      QString::fromUtf8(suffix), QString()};
}

PersonName literal(const QString &text) { return PersonName{{}, {}, {}, {}, text}; }

struct NamesCase
{
    const char *name;
    QString text;
    QList<PersonName> people;
    QString keyPart;
};

void PrintTo(const PersonName &n, std::ostream *os)
{
    *os << "{given=" << n.given.toStdString() << " particle=" << n.particle.toStdString()
        << " family=" << n.family.toStdString() << " suffix=" << n.suffix.toStdString()
        << " literal=" << n.literal.toStdString() << "}";
}

class AuthorTexts : public ::testing::TestWithParam<NamesCase>
{
};

TEST_P(AuthorTexts, GiveOneNamePerPersonAndTheFirstFamilyAsKey)
{
    const NamesCase &c = GetParam();
    EXPECT_EQ(splitPersonNames(c.text), c.people);
    EXPECT_EQ(citeKeyAuthorTextPart(c.text), c.keyPart);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AuthorTexts,
    ::testing::Values(
        NamesCase{"AndList", "Ada Lune and Ben Roe", {person("Ada", "Lune"), person("Ben", "Roe")}, "lune"},
        NamesCase{"AmpersandList", "A. B. Smith & C. Jones", {person("A. B.", "Smith"), person("C.", "Jones")}, "smith"},
        NamesCase{"SemicolonsOfFamilyGiven", "Lune, Ada; Roe, Ben;", {person("Ada", "Lune"), person("Ben", "Roe")}, "lune"},
        NamesCase{"CommasBetweenMultiWordNames",
                  "Lidia del Rio, Christian Gogolin, Marcus Huber and Cassandra Granade",
                  {person("Lidia", "Rio", "del"), person("Christian", "Gogolin"), person("Marcus", "Huber"),
                   person("Cassandra", "Granade")},
                  "delrio"},
        NamesCase{"FamilyCommaGivenKept", "Knuth, Donald E.", {person("Donald E.", "Knuth")}, "knuth"},
        NamesCase{"FamilyWithParticleFirst", "van Beethoven, Ludwig", {person("Ludwig", "Beethoven", "van")}, "vanbeethoven"},
        NamesCase{"TwoWordFamilyBeforeComma", "Brinch Hansen, Per", {person("Per", "Brinch Hansen")}, "brinchhansen"},
        NamesCase{"PairsOfFamilyAndInitials", "Roe, J., Doe, A.", {person("J.", "Roe"), person("A.", "Doe")}, "roe"},
        NamesCase{"SuffixAfterComma", "Ada Lune, Jr.", {person("Ada", "Lune", "", "Jr.")}, "lune"},
        NamesCase{"FamilySuffixGiven", "Stoner, Jr, Winifred Sackville", {person("Winifred Sackville", "Stoner", "", "Jr")}, "stoner"},
        NamesCase{"EmailsDropped", "Ada Lune <ada@example.org>, Ben Roe (ben.roe@mail.example.org)",
                  {person("Ada", "Lune"), person("Ben", "Roe")}, "lune"},
        NamesCase{"BareEmailOnly", "ada@example.org", {}, ""},
        NamesCase{"PathDropped", "Ada Lune /home/ada/papers/draft.tex", {person("Ada", "Lune")}, "lune"},
        NamesCase{"PathOnly", "C:\\Users\\ada\\thesis.docx", {}, ""},
        NamesCase{"EtAlDropped", "Ada Lune et al.", {person("Ada", "Lune")}, "lune"},
        NamesCase{"OneOrganisation", "The LaTeX3 Project Team", {literal("The LaTeX3 Project Team")}, "latex3"},
        NamesCase{"OrganisationWithAndStaysWhole", "Barnes and Noble, Inc.", {literal("Barnes and Noble, Inc.")},
                  "barnes"},
        NamesCase{"Acronym", "UNESCO", {literal("UNESCO")}, "unesco"},
        NamesCase{"OrganisationAndPerson", "American Mathematical Society and Boris Veytsman",
                  {literal("American Mathematical Society"), person("Boris", "Veytsman")}, "american"},
        NamesCase{"SingleName", "Plato", {PersonName{{}, {}, QStringLiteral("Plato"), {}, {}}}, "plato"},
        NamesCase{"PersonAndOrganisation", "Frank Mittelbach, LaTeX Project",
                  {person("Frank", "Mittelbach"), literal("LaTeX Project")}, "mittelbach"},
        NamesCase{"ObfuscatedAddressInAngles", "Heiko Oberdiek <ho-tex at tug.org>", {person("Heiko", "Oberdiek")}, "oberdiek"},
        NamesCase{"TypesettingLeftovers", QStringLiteral("Qi Fei, [5pt] fred.qi@ieee.org"), {person("Qi", "Fei")}, "fei"},
        NamesCase{"RemarkInParentheses", "Marei Peischl (peiTeX)", {person("Marei", "Peischl")}, "peischl"},
        NamesCase{"ListGoesOnInParentheses", "Kresten Krab Thorup, Frank Jensen (and Chris Rowley)",
                  {person("Kresten Krab", "Thorup"), person("Frank", "Jensen"), person("Chris", "Rowley")}, "thorup"},
        NamesCase{"Empty", "", {}, ""},
        NamesCase{"OnlySpaces", "  \t ", {}, ""},
        NamesCase{"ControlCharacters", QStringLiteral("Ada\x01Lune\x7f and\x1b Ben\tRoe"),
                  {person("Ada", "Lune"), person("Ben", "Roe")}, "lune"},
        NamesCase{"UnreadableStaysLiteral", "lower case words 42", {literal("lower case words 42")}, "lower"},
        NamesCase{"Diacritics", QStringLiteral("Jürgen Müller; Zoë Łukasiewicz"),
                  {PersonName{QStringLiteral("Jürgen"), {}, QStringLiteral("Müller"), {}, {}},
                   PersonName{QStringLiteral("Zoë"), {}, QStringLiteral("Łukasiewicz"), {}, {}}},
                  "muller"}),
    [](const auto &info) { return std::string(info.param.name); });

// Outside input at its worst: bounded, one clear answer.
TEST(AuthorTextsAtScale, LongAndManyStayBounded)
{
    QStringList many;
    for (int i = 0; i < 500; ++i)
        many << QStringLiteral("Given%1 Family").arg(QChar(u'A' + i % 26));
    QElapsedTimer clock;
    clock.start();
    const QList<PersonName> people = splitPersonNames(many.join(QStringLiteral(" and ")));
    EXPECT_EQ(people.size(), 500);
    EXPECT_EQ(people.front(), person("GivenA", "Family"));

    const QString wall(10000, QLatin1Char('x'));
    const QList<PersonName> one = splitPersonNames(wall);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.front().literal, wall) << "not a person: kept whole, as a literal";
    EXPECT_EQ(citeKeyAuthorTextPart(wall).size(), kCiteKeyNameLength);
    EXPECT_TRUE(splitPersonNames(QString(10000, QChar(u'\x02'))).isEmpty());
}

} // namespace person_names_test
