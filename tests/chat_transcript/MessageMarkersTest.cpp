/*
 * Checks how a stored chat message is taken apart: leading skill markers, the block of referenced
 * documents, and the plain title made from what is left. parseSkillMarkers() and
 * parseReferencedDocuments() each return what they found together with the remaining text, and
 * plainMessageTitle() is tested on messages that hold either or both. The tests share only
 * constant inputs, so they can run in any order.
 */
#include "chat/SkillMarkers.h"

#include <gtest/gtest.h>

namespace message_markers_test {

using namespace vesk;

struct MarkerCase
{
    const char *name;
    QString text;
    // The names stand in the order of the markers, trimmed of outer spaces. A marker with a blank
    // name is consumed but adds nothing here.
    QStringList names;
    // What follows the last leading marker, without outer white space.
    QString remainder;
};

class SkillMarkerParsing : public ::testing::TestWithParam<MarkerCase>
{};

TEST_P(SkillMarkerParsing, SplitsLeadingMarkers)
{
    const SkillMarkers result = parseSkillMarkers(GetParam().text);
    EXPECT_EQ(result.names, GetParam().names);
    EXPECT_EQ(result.remainder, GetParam().remainder);
}

// Reading stops at the first thing that is not a complete marker. In "[[skill:a]] [[skill:b tail"
// the name "a" is taken, and the unclosed second marker stays in the text as typed. A marker that
// comes after words is not a leading one and stays too.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkillMarkerParsing,
    ::testing::Values(
        MarkerCase{"two_markers", QStringLiteral("[[skill:summarize]] [[skill:web-import]]\nCompare these"),
                   {QStringLiteral("summarize"), QStringLiteral("web-import")}, QStringLiteral("Compare these")},
        MarkerCase{"blank_name", QStringLiteral("[[skill:   ]] hi"), {}, QStringLiteral("hi")},
        MarkerCase{"unclosed", QStringLiteral("[[skill:a]] [[skill:b tail"), {QStringLiteral("a")},
                   QStringLiteral("[[skill:b tail")},
        MarkerCase{"after_text", QStringLiteral(" hello [[skill:a]] "), {}, QStringLiteral("hello [[skill:a]]")},
        MarkerCase{"alone", QStringLiteral("[[skill:summarize]]"), {QStringLiteral("summarize")}, QString()},
        MarkerCase{"name_trimmed", QStringLiteral("\n[[skill: x y ]]\n\n[[skill:z]]body"),
                   {QStringLiteral("x y"), QStringLiteral("z")}, QStringLiteral("body")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReferencedDocumentParsing, DocumentsComeBeforeNotesAndTitlesDecode)
{
    // The words touch the block on both sides, so the remainder shows whether anything is put in
    // its place.
    const QString text = QStringLiteral("Compare<referenced-documents>\n"
                                        "  <note title=\"My note\" path=\"n.md\" />\n"
                                        "  <doc cite-key=\"k\" title=\"A &amp; B &lt;C&gt;\" />\n"
                                        "  <doc cite-key=\"q\" title=\"&amp;quot;\" />\n"
                                        "  <doc cite-key=\"x\" />\n"
                                        "  <doc title=\"not closed\">\n"
                                        "</referenced-documents>these");
    const ReferencedDocuments result = parseReferencedDocuments(text);
    // Of the six entries three count. The one without a title and the one that ends in ">" instead
    // of "/>" are left out.
    ASSERT_EQ(result.documents.size(), 3);
    // The note stands first in the text but comes last in the result.
    EXPECT_EQ(result.documents[0], (ReferencedDocument{QStringLiteral("A & B <C>"), QStringLiteral("doc.text")}));
    // Entities are decoded exactly once: "&amp;quot;" becomes "&quot;". Decoding "&amp;" before
    // the others would turn it into a quotation mark.
    EXPECT_EQ(result.documents[1], (ReferencedDocument{QStringLiteral("&quot;"), QStringLiteral("doc.text")}));
    EXPECT_EQ(result.documents[2], (ReferencedDocument{QStringLiteral("My note"), QStringLiteral("note.text")}));
    // Joined without a separator.
    EXPECT_EQ(result.remainder, QStringLiteral("Comparethese"));
}

TEST(ReferencedDocumentParsing, IncompleteOrReversedBlockLeavesTextUntouched)
{
    // The second text holds both tags, but the closing one comes first, so a search for their mere
    // presence is not enough.
    for (const QString &text :
         {QStringLiteral(" a <referenced-documents> <doc title=\"x\" /> "),
          QStringLiteral(" </referenced-documents> <doc title=\"x\" /> <referenced-documents> "),
          QStringLiteral("no block at all ")}) {
        const ReferencedDocuments result = parseReferencedDocuments(text);
        EXPECT_TRUE(result.documents.isEmpty()) << text.toStdString();
        // The outer spaces stay as well. Without a complete block the text is handed back
        // unchanged, not trimmed.
        EXPECT_EQ(result.remainder, text);
    }
}

struct TitleCase
{
    const char *name;
    QString stored;
    QString title;
};

class PlainMessageTitle : public ::testing::TestWithParam<TitleCase>
{};

TEST_P(PlainMessageTitle, NamesTheQuestionAsTyped)
{
    // Stands in for the skill list. An empty result means that the id is unknown, and the title
    // then falls back to the id itself, as with "other".
    const auto names = [](const QString &id) {
        return id == QLatin1String("summarize") ? QStringLiteral("Summarize") : QString();
    };
    EXPECT_EQ(plainMessageTitle(GetParam().stored, names), GetParam().title);
}

// The block carries a title of its own, "A &amp; B", so a title that took words from the
// references would be noticed.
const QString kBlock = QStringLiteral("<referenced-documents>\n  <doc cite-key=\"smith2020\" title=\"A &amp; B\" "
                                      "author=\"Smith\" pages=\"3\" format=\"pdf\" link=\"vesk://cite/smith2020\" />\n"
                                      "</referenced-documents>");

// "[[skill:summarize]]\nCompare\n\n" plus the block loses the marker in front and the block with
// its blank lines behind, which leaves "Compare". The skill's name is used only when no question
// remains, and a lone "/" after the marker counts as none.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainMessageTitle,
    ::testing::Values(TitleCase{"PlainTextStays", QStringLiteral("What is new?"), QStringLiteral("What is new?")},
                      TitleCase{"SkillMarkerGoes", QStringLiteral("[[skill:summarize]]\nWhat is new?"),
                                QStringLiteral("What is new?")},
                      TitleCase{"ReferencesGo", QStringLiteral("Compare\n\n") + kBlock, QStringLiteral("Compare")},
                      TitleCase{"BothGo", QStringLiteral("[[skill:summarize]]\nCompare\n\n") + kBlock,
                                QStringLiteral("Compare")},
                      TitleCase{"AMarkerAloneGivesTheSkillsName", QStringLiteral("[[skill:summarize]]"),
                                QStringLiteral("Summarize")},
                      TitleCase{"AnUnknownSkillGivesItsId", QStringLiteral("[[skill:other]]\n/"), QStringLiteral("other")},
                      TitleCase{"OnlyReferencesGiveGo", QStringLiteral("Go\n\n") + kBlock, QStringLiteral("Go")}),
    [](const ::testing::TestParamInfo<TitleCase> &info) { return std::string(info.param.name); });

} // namespace message_markers_test
