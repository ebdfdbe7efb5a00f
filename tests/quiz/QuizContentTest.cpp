#include "quiz/QuizCard.h"
#include "quiz/QuizContent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk;

namespace {

// ---- the content JSON: reading, and writing back what was read -------------

struct JsonCase
{
    const char *name;
    const char *input;
    // The stored text written from what was read; empty when reading fails.
    const char *written;
    std::optional<QuizContentError::Kind> error = std::nullopt;
    const char *errorText = nullptr;
};

class ContentJsonTest : public testing::TestWithParam<JsonCase>
{
};

TEST_P(ContentJsonTest, ReadsAndWritesTheStoredForm)
{
    const JsonCase &c = GetParam();
    if (c.error) {
        try {
            (void)QuizContent::fromJson(QByteArray(c.input));
            FAIL() << "decoded although it should not";
        } catch (const QuizContentError &e) {
            EXPECT_EQ(e.kind(), *c.error);
            if (c.errorText) {
                EXPECT_EQ(e.description(), QString::fromUtf8(c.errorText));
            }
        }
        return;
    }
    const QuizContent content = QuizContent::fromJson(QByteArray(c.input));
    EXPECT_EQ(content.toJson(), QByteArray(c.written));
    // What was written reads back as the same content.
    EXPECT_EQ(QuizContent::fromJson(content.toJson()), content);
}

using K = QuizContentError::Kind;

const JsonCase jsonCases[] = {
    {"Flashcard", R"({"type":"flashcard","data":{"front":"Q","back":"A"}})",
     R"({"type":"flashcard","data":{"front":"Q","back":"A"}})"},
    {"KeyOrderCarriesNoMeaning", R"({"data":{"back":"A","front":"Q"},"type":"flashcard"})",
     R"({"type":"flashcard","data":{"front":"Q","back":"A"}})"},
    {"ClozeWithoutHintWritesNoHint", R"({"type":"cloze","data":{"text":"{{c1::Paris}} is big"}})",
     R"({"type":"cloze","data":{"text":"{{c1::Paris}} is big"}})"},
    {"ClozeNullHintIsAbsent", R"({"type":"cloze","data":{"text":"t","hint":null}})",
     R"({"type":"cloze","data":{"text":"t"}})"},
    {"ClozeWithHint", R"({"type":"cloze","data":{"hint":"h","text":"t"}})",
     R"({"type":"cloze","data":{"text":"t","hint":"h"}})"},
    {"ChoiceInDeclarationOrder",
     R"({"type":"choice","data":{"explanation":"e","correctIndex":1,"choices":["a","b"],"question":"q"}})",
     R"({"type":"choice","data":{"question":"q","choices":["a","b"],"correctIndex":1,"explanation":"e"}})"},
    {"ChoiceLargeIndexKeptExactly",
     R"({"type":"choice","data":{"question":"q","choices":[],"correctIndex":1152921504606846977}})",
     R"({"type":"choice","data":{"question":"q","choices":[],"correctIndex":1152921504606846977}})"},
    {"UnknownMembersAreDropped",
     R"({"type":"flashcard","extra":1,"data":{"front":"Q","back":"A","note":"x"}})",
     R"({"type":"flashcard","data":{"front":"Q","back":"A"}})"},
    {"MaskKeepsAFifthKey",
     R"({"type":"occlusion","data":{"imageURL":"/i.png","masks":[{"x":0.1,"y":0.2,"w":0.3,"h":0.4,"r":5}],"labels":["a"]}})",
     R"({"type":"occlusion","data":{"imageURL":"/i.png","masks":[{"h":0.4,"r":5,"w":0.3,"x":0.1,"y":0.2}],"labels":["a"]}})"},
    {"Matching", R"({"type":"matching","data":{"pairs":[{"right":"1","left":"a"}]}})",
     R"({"type":"matching","data":{"pairs":[{"left":"a","right":"1"}]}})"},
    {"Ordering", R"({"type":"ordering","data":{"prompt":"p","items":["1","2"]}})",
     R"({"type":"ordering","data":{"prompt":"p","items":["1","2"]}})"},
    {"EscapesSurviveTheRoundTrip", R"({"type":"flashcard","data":{"front":"a\"b\\c\n\u00e9\u2014","back":"\/"}})",
     "{\"type\":\"flashcard\",\"data\":{\"front\":\"a\\\"b\\\\c\\n\xc3\xa9\xe2\x80\x94\",\"back\":\"/\"}}"},

    {"UnknownTypeNamesIt", R"({"type":"Flashcard","data":{"front":"Q","back":"A"}})", "", K::dataCorrupted,
     "Unknown quiz type 'Flashcard'"},
    {"TypeNotAString", R"({"type":3,"data":{}})", "", K::typeMismatch},
    {"MissingType", R"({"data":{"front":"Q","back":"A"}})", "", K::keyNotFound},
    {"MissingData", R"({"type":"flashcard"})", "", K::keyNotFound},
    {"MissingRequiredField", R"({"type":"flashcard","data":{"front":"Q"}})", "", K::keyNotFound},
    {"NullRequiredField", R"({"type":"flashcard","data":{"front":"Q","back":null}})", "", K::typeMismatch},
    {"CorrectIndexAsString",
     R"({"type":"choice","data":{"question":"q","choices":["a"],"correctIndex":"0"}})", "", K::typeMismatch},
    {"CorrectIndexWithFraction",
     R"({"type":"choice","data":{"question":"q","choices":["a"],"correctIndex":0.5}})", "", K::typeMismatch},
    {"ChoiceThatIsNotAString",
     R"({"type":"choice","data":{"question":"q","choices":["a",2],"correctIndex":0}})", "", K::typeMismatch},
    {"MaskWithTextValue",
     R"({"type":"occlusion","data":{"imageURL":"i","masks":[{"x":"0.1"}],"labels":[]}})", "", K::typeMismatch},
    {"PairMissingRight", R"({"type":"matching","data":{"pairs":[{"left":"a"}]}})", "", K::keyNotFound},
    {"EmptyObject", "{}", "", K::keyNotFound},
    {"NotJson", "flashcard: Q", "", K::dataCorrupted},
    {"TopLevelArray", R"([{"type":"flashcard"}])", "", K::typeMismatch},
};

INSTANTIATE_TEST_SUITE_P(Cases, ContentJsonTest, testing::ValuesIn(jsonCases),
                         [](const testing::TestParamInfo<JsonCase> &info) { return info.param.name; });

TEST(ContentJson, ANonFiniteMaskCannotBeWritten)
{
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        OcclusionContent c;
        c.imageURL = QStringLiteral("/i.png");
        c.masks.append({{QStringLiteral("x"), bad}});
        c.labels.append(QString());
        EXPECT_THROW((void)QuizContent(c).toJson(), QuizContentError);
    }
}

TEST(ContentJson, EveryTypeNamesItsCase)
{
    for (QuizType type : allQuizTypes) {
        EXPECT_EQ(quizTypeFromRawValue(toRawValue(type)), type);
        EXPECT_FALSE(quizTypeFromRawValue(toRawValue(type).toUpper()).has_value());
    }
    EXPECT_EQ(QuizContent(OrderingContent{}).type(), QuizType::ordering);
    EXPECT_EQ(QuizContent(ClozeContent{}).type(), QuizType::cloze);
}

TEST(ContentEquality, MaskMapsCompareAsMapsAndHashAlike)
{
    OcclusionContent a;
    a.masks.append({{QStringLiteral("x"), 0.1}, {QStringLiteral("y"), 0.2}});
    OcclusionContent b;
    QMap<QString, double> mask;
    mask.insert(QStringLiteral("y"), 0.2);
    mask.insert(QStringLiteral("x"), 0.1);
    b.masks.append(mask);
    EXPECT_EQ(QuizContent(a), QuizContent(b));
    EXPECT_EQ(qHash(QuizContent(a)), qHash(QuizContent(b)));
    // Same fields, different case: unequal.
    EXPECT_NE(QuizContent(FlashcardContent{QStringLiteral("a"), QStringLiteral("b")}),
              QuizContent(ClozeContent{QStringLiteral("a"), QStringLiteral("b")}));
}

// ---- preview text ----------------------------------------------------------

struct PreviewCase
{
    const char *name;
    QuizContent content;
    QString preview;
};

class PreviewTest : public testing::TestWithParam<PreviewCase>
{
};

TEST_P(PreviewTest, ShowsTheCardInShort)
{
    QuizCard card;
    card.content = GetParam().content;
    EXPECT_EQ(card.previewText(), GetParam().preview);
}

const PreviewCase previewCases[] = {
    {"ClozeGapsWithAndWithoutHint",
     ClozeContent{QStringLiteral("{{c1::Paris}} is in {{c2::France::a country}}.\nYes"), QStringLiteral("h")},
     QStringLiteral("___ is in ___.\nYes")},
    {"ClozeMalformedGapStays", ClozeContent{QStringLiteral("{{c::x}} and {{c1::y}"), std::nullopt},
     QStringLiteral("{{c::x}} and {{c1::y}")},
    {"Choice", ChoiceContent{QStringLiteral("Why?"), {QStringLiteral("a")}, 0, std::nullopt}, QStringLiteral("Why?")},
    {"Flashcard", FlashcardContent{QStringLiteral("Front"), QStringLiteral("Back")}, QStringLiteral("Front")},
    {"Occlusion", OcclusionContent{QStringLiteral("/a.png"), {}, {}}, QStringLiteral("Image Occlusion")},
    {"MatchingWithoutPairs", MatchingContent{}, QStringLiteral("Match: \u2026")},
    {"MatchingFirstLeft",
     MatchingContent{{{QStringLiteral("H2O"), QStringLiteral("water")}, {QStringLiteral("b"), QStringLiteral("c")}}},
     QStringLiteral("Match: H2O\u2026")},
    {"Ordering", OrderingContent{QStringLiteral("Sort"), {QStringLiteral("1")}}, QStringLiteral("Sort")},
};

INSTANTIATE_TEST_SUITE_P(Cases, PreviewTest, testing::ValuesIn(previewCases),
                         [](const testing::TestParamInfo<PreviewCase> &info) { return info.param.name; });

} // namespace
