/*
 * Checks the exact reply of the quiz card tool and the way it describes itself. A table of raw
 * JSON inputs runs through one parameterised test, which parses the bytes, waits for the tool's
 * coroutine and compares the text and the error flag. Small helpers build both sides of that
 * comparison, so wording and card samples stay in one place. A separate test pins the name, the
 * golden description, the category and the input schema.
 */
#include "quiz/QuizCardsTool.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>

using namespace vesk;

namespace {

// Expected not just for an absent list: a string, an object or an empty array under cards, and
// input that is not JSON, get the same answer.
const QString missingCards =
    QStringLiteral("Missing required parameter: cards (an array of {\"type\",\"data\"} objects)");
// Expected when the array has entries but none of them is a valid card.
const QString noValidCard =
    QStringLiteral("cards must be objects like {\"type\":\"flashcard\",\"data\":{\"front\":\"...\",\"back\":\"...\"}}.");

QString rendered(int count, const QString &titlePart)
{
    // titlePart brings its own leading space and quotes, so an empty one leaves no gap: 3 and '
    // "Cell biology"' give 'Rendered 3 quiz card(s) "Cell biology" to the user', while 1 and an
    // empty part give 'Rendered 1 quiz card(s) to the user'.
    return QStringLiteral("Rendered %1 quiz card(s)%2 to the user as an interactive carousel. "
                          "The user can save any card to their review deck.")
        .arg(count)
        .arg(titlePart);
}

const char *flash = R"({"type":"flashcard","data":{"front":"Q","back":"A"}})";
const char *cloze = R"({"type":"cloze","data":{"text":"{{c1::x}}"}})";

struct ToolCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only characters
    // that GoogleTest accepts there.
    const char *name;
    QByteArray input;
    QString content;
    bool isError;
};

class QuizCardsToolTest : public testing::TestWithParam<ToolCase>
{
};

TEST_P(QuizCardsToolTest, AnswersWithTheExactText)
{
    const QuizCardsTool tool;
    // execute() returns a coroutine task; waitFor spins an event loop until it finishes, so the
    // checks below see the final output.
    const agent::ToolOutput out =
        QCoro::waitFor(tool.execute(ai::ToolInput::fromJsonText(GetParam().input), agent::ToolExecutionContext{}));
    EXPECT_EQ(out.content, GetParam().content);
    EXPECT_EQ(out.isError, GetParam().isError);
}

// rest goes in after the closing bracket of the array and therefore has to start with its own
// comma, as in ',"title":42'.
QByteArray cards(const QByteArray &items, const QByteArray &rest = {})
{
    return "{\"cards\":[" + items + "]" + rest + "}";
}

// Must stay below the strings it uses, because globals of one source file are initialised in order
// of definition. The skipping case sends five entries of which one is valid, and expects a count
// of 1 without an error. Type names are case-sensitive: "Flashcard" is refused where "flashcard"
// passes.
const ToolCase toolCases[] = {
    {"ThreeCardsWithATitle", cards(QByteArray(flash) + "," + cloze + "," + flash, R"(,"title":"Cell biology")"),
     rendered(3, QStringLiteral(" \"Cell biology\"")), false},
    {"TwoCardsWithoutTitle", cards(QByteArray(flash) + "," + cloze), rendered(2, QString()), false},
    {"EmptyTitleIsNoTitle", cards(flash, R"(,"title":"")"), rendered(1, QString()), false},
    {"NullTitleIsNoTitle", cards(flash, R"(,"title":null)"), rendered(1, QString()), false},
    {"NumericTitleInDecimal", cards(flash, R"(,"title":42)"), rendered(1, QStringLiteral(" \"42\"")), false},
    {"InvalidCardsAreSkipped",
     cards(QByteArray(flash) + R"(,{"type":"essay","data":{}},{"type":"cloze","data":{"hint":"h"}},[1],"x")"),
     rendered(1, QString()), false},
    {"EveryTypeIsAccepted",
     cards(R"({"type":"choice","data":{"question":"q","choices":["a","b"],"correctIndex":1}},)"
           R"({"type":"matching","data":{"pairs":[{"left":"a","right":"b"}]}},)"
           R"({"type":"ordering","data":{"prompt":"p","items":["1","2"]}},)"
           R"({"type":"occlusion","data":{"imageURL":"/i.png","masks":[],"labels":[]}})"),
     rendered(4, QString()), false},
    {"CardsMissing", R"({"title":"t"})", missingCards, true},
    {"CardsAString", R"({"cards":"[{\"type\":\"flashcard\"}]"})", missingCards, true},
    {"CardsAnObject", QByteArray(R"({"cards":)") + flash + "}", missingCards, true},
    {"CardsEmpty", R"({"cards":[]})", missingCards, true},
    {"InputNotJson", "cards: all", missingCards, true},
    {"OnlyStrings", R"({"cards":["front","back"]})", noValidCard, true},
    {"OnlyInvalidObjects", R"({"cards":[{"type":"Flashcard","data":{"front":"Q","back":"A"}}]})", noValidCard, true},
};

INSTANTIATE_TEST_SUITE_P(Inputs, QuizCardsToolTest, testing::ValuesIn(toolCases),
                         [](const testing::TestParamInfo<ToolCase> &info) { return info.param.name; });

TEST(QuizCardsTool, NameDescriptionCategoryAndSchema)
{
    const QuizCardsTool tool;
    EXPECT_EQ(tool.name(), QStringLiteral("quiz_cards"));
    test::expectGolden(QStringLiteral("quiz/golden/quiz-cards-tool-description.txt"), tool.description());
    EXPECT_EQ(tool.description().count(QChar(0x2014)), 1);
    EXPECT_TRUE(tool.description().startsWith(QStringLiteral("Render quiz cards for the user")));
    EXPECT_TRUE(tool.description().endsWith(QStringLiteral("All text fields are Markdown.")));
    EXPECT_EQ(agent::toRawValue(tool.category()), QStringLiteral("readOnly"));

    const QJsonObject schema = tool.inputSchema();
    // QJsonObject keeps its keys sorted, so the compact text is stable and the expected keys are
    // written in alphabetical order.
    const QByteArray expected = R"({"properties":{"cards":{"description":"X","items":{"properties":)"
                                R"({"data":{"type":"object"},"type":{"type":"string"}},"required":["type","data"],)"
                                R"("type":"object"},"type":"array"},"title":{"description":)"
                                R"("Optional short title for the card group.","type":"string"}},)"
                                R"("required":["cards"],"type":"object"})";
    // toObject() returns copies, so the changed description has to be written back level by level,
    // from the cards schema to the properties to the root. The real text is kept in cardsText and
    // checked line by line below.
    QJsonObject withoutText = schema;
    QJsonObject properties = withoutText[QStringLiteral("properties")].toObject();
    QJsonObject cardsSchema = properties[QStringLiteral("cards")].toObject();
    const QString cardsText = cardsSchema[QStringLiteral("description")].toString();
    cardsSchema[QStringLiteral("description")] = QStringLiteral("X");
    properties[QStringLiteral("cards")] = cardsSchema;
    withoutText[QStringLiteral("properties")] = properties;
    EXPECT_EQ(QJsonDocument(withoutText).toJson(QJsonDocument::Compact), expected);

    // Comparing the whole list also fixes the number of lines: the schema text names flashcard and
    // cloze only, although the table above shows other types being accepted too.
    EXPECT_EQ(cardsText.split(u'\n'),
              (QStringList{
                  QStringLiteral("The cards. Each item is {\"type\":\"<type>\",\"data\":{...}} where <type> and its "
                                 "data are one of:"),
                  QStringLiteral("\u2022 flashcard \u2014 {\"front\": md, \"back\": md}"),
                  QStringLiteral("\u2022 cloze \u2014 {\"text\": \"... {{c1::answer}} ...\", \"hint\": md?}  (use "
                                 "{{c1::...}}, {{c2::...}} for blanks)"),
              }));
    EXPECT_EQ(tool.toolDefinition().name, QStringLiteral("quiz_cards"));
}

} // namespace
