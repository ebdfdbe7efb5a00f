/*
 * Checks two sets of tables: the fields, creators and dates that editorSpecs lays out for each
 * item type, and the labels, raw values and formatters of the citation styles. The layout tests
 * look the tables' plain strings up in the CSL enums, so a key or role with no enum value behind
 * it fails here. The style tests go from value to label and raw string and back, then through
 * formatCitation, which hands BibTeX and CSL JSON to their own formatters. The last tests derive a
 * style's shown name from a short name and a declared title. No test relies on state left by
 * another.
 */
#include "citations/EditorSpecs.h"

#include "citations/CitationStyle.h"
#include "citations/InterchangeFormats.h"
#include "citations/ReferenceProcessor.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace vesk;

// Every row of the three tables, for all 35 types.
TEST(EditorSpecs, EveryTypeHasAResolvableLayout)
{
    // One test body covers all types, so the trace is what names the type in a failure message.
    for (CSLItemType type : allCSLItemTypes()) {
        SCOPED_TRACE(toRawValue(type).toStdString());
        const EditorSpecs specs = editorSpecs(type);
        // An assertion, because front() on an empty list is undefined. It leaves the whole test,
        // so the types after a failing one are not checked in that run.
        ASSERT_FALSE(specs.fields.empty());
        EXPECT_EQ(specs.fields.front(), (CSLFieldSpec{QLatin1String("title"), QLatin1String("Title"), false}));
        QSet<QString> keys;
        bool hasAbstract = false;
        for (const CSLFieldSpec &f : specs.fields) {
            EXPECT_TRUE(fromRawValue<CSLFieldKey>(f.key).has_value()) << f.key.data();
            EXPECT_FALSE(f.label.isEmpty());
            keys.insert(f.key);
            // Only the abstract and, for the document type, the note get a multi-line editor. A
            // note row in another type's layout has to be single-line.
            const bool multiline = f.key == QLatin1String("abstract")
                                || (f.key == QLatin1String("note") && type == CSLItemType::document);
            EXPECT_EQ(f.isMultiline, multiline) << f.key.data();
            hasAbstract = hasAbstract || f.key == QLatin1String("abstract");
        }
        // The set collapses repeats: ten rows with one key used twice would leave nine keys.
        EXPECT_EQ(keys.size(), qsizetype(specs.fields.size())) << "a field appears twice";
        EXPECT_TRUE(hasAbstract);
        ASSERT_FALSE(specs.creators.empty());
        for (const CSLCreatorSpec &c : specs.creators)
            EXPECT_TRUE(cslCreatorRoleByCSLName(c.role).has_value()) << c.role.data();
        for (const CSLDateSpec &d : specs.dates)
            EXPECT_TRUE(d.key == QLatin1String("eventDate") || d.key == QLatin1String("submitted"));
        // Exactly these three types have one date row; the others have none.
        const bool hasDate = type == CSLItemType::paperConference || type == CSLItemType::speech
                          || type == CSLItemType::article;
        EXPECT_EQ(specs.dates.size(), hasDate ? 1u : 0u);
    }
}

TEST(EditorSpecs, TypeSpecificLabelsAndOrder)
{
    // The loop over all types accepts either date key, so the pairing of type, key and label is
    // fixed here.
    EXPECT_EQ(editorSpecs(CSLItemType::article).dates.front(),
              (CSLDateSpec{QLatin1String("submitted"), QLatin1String("Submitted")}));
    EXPECT_EQ(editorSpecs(CSLItemType::speech).dates.front(),
              (CSLDateSpec{QLatin1String("eventDate"), QLatin1String("Event Date")}));
    EXPECT_EQ(editorSpecs(CSLItemType::patent).creators.front().label, QLatin1String("Inventor"));
    // The shown label and the stored role differ here: the row called Producer edits the author
    // role, and it comes after the director.
    for (CSLItemType t : {CSLItemType::motionPicture, CSLItemType::broadcast}) {
        const auto creators = editorSpecs(t).creators;
        EXPECT_EQ(creators[0], (CSLCreatorSpec{QLatin1String("director"), QLatin1String("Director")}));
        EXPECT_EQ(creators[1], (CSLCreatorSpec{QLatin1String("author"), QLatin1String("Producer")}));
    }
    const auto legal = editorSpecs(CSLItemType::legalCase).fields;
    // Index 0 is the title for every type, so the rows specific to a type start at 1.
    EXPECT_EQ(legal[1].key, QLatin1String("number"));
    EXPECT_EQ(legal[1].label, QLatin1String("Docket No."));
    EXPECT_EQ(legal[2].label, QLatin1String("Reporter Volume"));
    EXPECT_EQ(legal[3].label, QLatin1String("Reporter"));
    const auto document = editorSpecs(CSLItemType::document).fields;
    EXPECT_EQ(document.back(), (CSLFieldSpec{QLatin1String("note"), QLatin1String("Note"), true}));
    EXPECT_EQ(editorSpecs(CSLItemType::thesis).fields[2].label, QLatin1String("University"));
    EXPECT_EQ(editorSpecs(CSLItemType::book).creators.back().role, QLatin1String("collection-editor"));
}


TEST(CitationStyles, MenuOrderLabelsAndDispatch)
{
    // The formatted styles by the edition the packed styles declare.
    const QStringList labels{QStringLiteral("APA 7th edition"), QStringLiteral("MLA 9th edition"),
                             QStringLiteral("Chicago 17th edition (note)"), QStringLiteral("BibTeX"),
                             QStringLiteral("RIS"), QStringLiteral("CSL JSON")};
    const QStringList raw{QStringLiteral("apa"),    QStringLiteral("mla"), QStringLiteral("chicago"),
                          QStringLiteral("bibtex"), QStringLiteral("ris"), QStringLiteral("cslJson")};
    // Both lists are indexed by the loop below, so a different length has to stop the test first.
    ASSERT_EQ(allCitationStyles().size(), labels.size());
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const CitationStyle s = allCitationStyles()[i];
        EXPECT_EQ(displayName(s), labels[i]);
        EXPECT_EQ(toRawValue(s), raw[i]);
        // The named function and the generic template have to find the same style for a raw value.
        EXPECT_EQ(citationStyleFromRawValue(raw[i]), s);
        EXPECT_EQ(fromRawValue<CitationStyle>(raw[i]), s);
    }
    // The lookup is case-sensitive: "apa" is a raw value, "APA" is not.
    EXPECT_FALSE(citationStyleFromRawValue(QStringLiteral("APA")));

    CSLItem item(QStringLiteral("book"));
    item.setField(QStringLiteral("T"), CSLFieldKey::title);
    // The formatted styles are the reference processor's, never a recipe.
    for (CitationStyle formatted : {CitationStyle::apa, CitationStyle::mla, CitationStyle::chicago})
        EXPECT_EQ(formatCitation(item, formatted), std::nullopt);
    EXPECT_EQ(formatCitation(item, CitationStyle::bibtex, QStringLiteral("k")), formatBibTeX(item, QStringLiteral("k")));
    // With no key passed, the CSL JSON gets the generated BibTeX key as its id.
    EXPECT_EQ(formatCitation(item, CitationStyle::cslJson), formatCSLJSON(item, bibTeXKey(item)));
}

// --- the styles' names from their declared titles

struct StyleNameCase
{
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    const char *shortName;
    const char *title;
    const char *shown;
};

class StyleNames : public ::testing::TestWithParam<StyleNameCase> {};

// The shown name joins the short name with the edition and the bracketed variant found in the
// title. "Chicago" with a title of "... 18th edition (notes and bibliography)" gives "Chicago 18th
// edition (notes and bibliography)"; an empty title leaves the short name alone.
TEST_P(StyleNames, SayTheEditionTheStyleDeclares)
{
    const auto &c = GetParam();
    EXPECT_EQ(styleDisplayName(QString::fromUtf8(c.shortName), QString::fromUtf8(c.title)), QString::fromUtf8(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Titles, StyleNames,
    ::testing::Values(
        StyleNameCase{"apa", "APA", "American Psychological Association 7th edition", "APA 7th edition"},
        StyleNameCase{"chicagoVariant", "Chicago", "Chicago Manual of Style 17th edition (author-date)",
                      "Chicago 17th edition (author-date)"},
        // A style that names no edition is not given one.
        StyleNameCase{"noEdition", "Chicago", "Chicago Manual of Style (author-date)", "Chicago (author-date)"},
        StyleNameCase{"nothingDeclared", "MLA", "", "MLA"},
        StyleNameCase{"newerEdition", "Chicago", "Chicago Manual of Style 18th edition (notes and bibliography)",
                      "Chicago 18th edition (notes and bibliography)"}),
    [](const auto &info) { return std::string(info.param.name); });

// The packed styles are the 2023 snapshot: Chicago is its 17th edition.
TEST(StyleNames, ThePackedStylesNameTheirEditions)
{
    EXPECT_EQ(styleTitle(ReferenceStyle::apa), QStringLiteral("American Psychological Association 7th edition"));
    EXPECT_EQ(styleTitle(ReferenceStyle::chicagoNotesBibliography),
              QStringLiteral("Chicago Manual of Style 17th edition (note)"));
    QStringList shown;
    for (ReferenceStyle s : allReferenceStyles())
        shown << displayName(s);
    // The order is that of allReferenceStyles(). Two styles share the short name and edition, so
    // only the bracketed part tells them apart.
    EXPECT_EQ(shown, (QStringList{"APA 7th edition", "MLA 9th edition", "Chicago 17th edition (author-date)",
                                  "Chicago 17th edition (note)"}));
}
