/*
 * Checks how an answer is cut into text, quiz and deck segments, and how one quiz element becomes
 * a card. Results are flattened to strings and JSON, so that the tables and the random test can
 * compare them with plain equality. One table feeds whole answers to parse(), the other feeds
 * single elements to parseQuiz(). The remaining tests cover the quick markup check, deck ids, very
 * long malformed input and accent colours, and compare the scanner with regular expressions on
 * random answers. That comparison builds its expected cards with parseQuiz() itself, so it tests
 * where elements begin and end; card contents rest on the table and the separate pair check.
 */
#include "quiz/QuizXMLParser.h"

#include <gtest/gtest.h>


#include <functional>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace vesk;
using Segment = QuizXMLParser::ContentSegment;

namespace {

// A segment list in a compact, comparable form; decks without their random id.
QStringList describe(const QList<Segment> &segments)
{
    // Keeps the order of the segments, so a comparison also catches swapped ones. Each value
    // accessor is dereferenced just in the branch of its own kind.
    QStringList out;
    for (const Segment &s : segments) {
        switch (s.kind()) {
        case Segment::Kind::text:
            out << QStringLiteral("text:") + *s.textValue();
            break;
        case Segment::Kind::quiz:
            out << QStringLiteral("quiz:") + QString::fromUtf8(s.quizValue()->toJson());
            break;
        case Segment::Kind::deck: {
            QStringList cards;
            for (const QuizContent &c : s.deckValue()->cards)
                cards << QString::fromUtf8(c.toJson());
            // The title comes first, followed by the cards, each behind a bar. A deck "Cells" with
            // two cards reads deck:Cells|{...}|{...}, and one without a title starts with deck:|.
            out << QStringLiteral("deck:") + s.deckValue()->title + QStringLiteral("|") + cards.join(u'|');
            break;
        }
        }
    }
    return out;
}

// The smallest valid card, used as a building block in the table below. The JSON constant after it
// must stay its exact serialisation, key order included, because rows compare whole strings.
const QString flashQA = QStringLiteral(R"(<quiz type="flashcard"><front>Q</front><back>A</back></quiz>)");
const QString flashQAJson = QStringLiteral(R"({"type":"flashcard","data":{"front":"Q","back":"A"}})");

// One answer and the segments expected from it, written in the form that describe() returns. An
// empty list means that parse() yields nothing at all.
struct ParseCase
{
    const char *name;
    QString input;
    QStringList expected;
};

class ParseTest : public testing::TestWithParam<ParseCase>
{
};

// Runs once per row of parseCases. On a mismatch gtest prints both lists, so the differing segment
// can be read straight from the output.
TEST_P(ParseTest, CutsTheAnswerIntoSegments)
{
    EXPECT_EQ(describe(QuizXMLParser::parse(GetParam().input)), GetParam().expected);
}

// Malformed markup stays as text, while a well-formed element without a usable card vanishes. In
// NestedQuizEndsAtTheFirstClose the outer quiz runs to the first </quiz>, so it takes front F,
// then back A from the inner one, and leaves tail</quiz> as text. In DeckTagInsideATitle the outer
// tag finds no </deck> after it, so the search moves on to the inner <deck>b</deck>; that has no
// cards and disappears, leaving a piece of text on either side.
const ParseCase parseCases[] = {
    {"TextCardText", QStringLiteral("  Line one\n") + flashQA + QStringLiteral("\nLast line  "),
     {QStringLiteral("text:Line one"), QStringLiteral("quiz:") + flashQAJson, QStringLiteral("text:Last line")}},
    {"WhiteSpaceBetweenElementsIsNoSegment", flashQA + QStringLiteral(" \n\t ") + flashQA,
     {QStringLiteral("quiz:") + flashQAJson, QStringLiteral("quiz:") + flashQAJson}},
    {"EmptyText", QString(), {}},
    {"DeckTitleTrimmedAndTextInsideDropped",
     QStringLiteral(R"(<deck title="  Cells  ">)") + flashQA + QStringLiteral(" a sentence ") + flashQA
         + QStringLiteral("</deck>"),
     {QStringLiteral("deck:Cells|") + flashQAJson + QStringLiteral("|") + flashQAJson}},
    {"DeckWithoutTitle", QStringLiteral("<deck>") + flashQA + QStringLiteral("</deck>"),
     {QStringLiteral("deck:|") + flashQAJson}},
    {"InvalidDeckVanishes",
     QStringLiteral("before <deck title=\"x\">kept? <quiz type=\"nope\"><front>a</front></quiz></deck> after"),
     {QStringLiteral("text:before"), QStringLiteral("text:after")}},
    {"DeckWithAnotherAttributeIsText", QStringLiteral(R"(<deck title="t" id="1">)") + flashQA + QStringLiteral("</deck>"),
     {QStringLiteral(R"(text:<deck title="t" id="1">)"), QStringLiteral("quiz:") + flashQAJson,
      QStringLiteral("text:</deck>")}},
    {"TypeMustComeFirst",
     QStringLiteral(R"(x <quiz id="1" type="flashcard"><front>Q</front><back>A</back></quiz> y)"),
     {QStringLiteral(R"(text:x <quiz id="1" type="flashcard"><front>Q</front><back>A</back></quiz> y)")}},
    {"FurtherAttributesAfterTypeAreIgnored",
     QStringLiteral(R"(<quiz type="flashcard" level="2"><front>Q</front><back>A</back></quiz>)"),
     {QStringLiteral("quiz:") + flashQAJson}},
    {"UpperCaseIsText", QStringLiteral(R"(<QUIZ type="flashcard"><front>Q</front><back>A</back></QUIZ>)"),
     {QStringLiteral(R"(text:<QUIZ type="flashcard"><front>Q</front><back>A</back></QUIZ>)")}},
    {"UnclosedQuizIsText", QStringLiteral(R"(Here: <quiz type="flashcard"><front>Q</front><back>A</back>)"),
     {QStringLiteral(R"(text:Here: <quiz type="flashcard"><front>Q</front><back>A</back>)")}},
    {"UnknownTypeIsRemoved", QStringLiteral(R"(a <quiz type="essay"><front>Q</front></quiz> b)"),
     {QStringLiteral("text:a"), QStringLiteral("text:b")}},
    {"FirstClosingTagEndsTheElement",
     QStringLiteral(R"(<quiz type="flashcard"><front>Q</front><back>A</back></quiz></quiz>)"),
     {QStringLiteral("quiz:") + flashQAJson, QStringLiteral("text:</quiz>")}},
    {"NestedQuizEndsAtTheFirstClose",
     QStringLiteral(R"(<quiz type="flashcard"><front>F</front><quiz type="flashcard"><front>Q</front><back>A</back></quiz>tail</quiz>)"),
     {QStringLiteral(R"(quiz:{"type":"flashcard","data":{"front":"F","back":"A"}})"), QStringLiteral("text:tail</quiz>")}},
    {"StrayAngleBrackets", QStringLiteral("a < b <quiz <deck x> c >"),
     {QStringLiteral("text:a < b <quiz <deck x> c >")}},
    {"EntitiesStayAsWritten",
     QStringLiteral(R"(<quiz type="flashcard"><front>A &amp; B</front><back>&lt;x&gt;</back></quiz>)"),
     {QStringLiteral(R"(quiz:{"type":"flashcard","data":{"front":"A &amp; B","back":"&lt;x&gt;"}})")}},
    {"DeckTagInsideATitle", QStringLiteral(R"(<deck title="a<deck>b</deck>c">rest)"),
     {QStringLiteral(R"(text:<deck title="a)"), QStringLiteral(R"(text:c">rest)")}},
    {"QuizInsideDeckIsACardNotASegment",
     QStringLiteral("<deck>\n") + flashQA + QStringLiteral("\n</deck>\n") + flashQA,
     {QStringLiteral("deck:|") + flashQAJson, QStringLiteral("quiz:") + flashQAJson}},
};

// The row names end up in the test names, so two rows may not share one.
INSTANTIATE_TEST_SUITE_P(Answers, ParseTest, testing::ValuesIn(parseCases),
                         [](const testing::TestParamInfo<ParseCase> &info) { return info.param.name; });

// ---- one quiz element per type ----------------------------------------------

struct QuizCase
{
    const char *name;
    // Handed to parseQuiz() as it is, without going through parse().
    QString element;
    QString json; // empty: no card
};

class ParseQuizTest : public testing::TestWithParam<QuizCase>
{
};

// An expected card is compared as exact JSON text, so the order of keys and the form of numbers
// count as well as the values.
TEST_P(ParseQuizTest, BuildsTheCard)
{
    const auto card = QuizXMLParser::parseQuiz(GetParam().element);
    // The two outcomes are kept apart: a row without JSON passes just when no card comes back, and
    // returns before card is dereferenced.
    if (GetParam().json.isEmpty()) {
        EXPECT_FALSE(card.has_value());
        return;
    }
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(QString::fromUtf8(card->toJson()), GetParam().json);
}

// ChoiceLastMarkWins marks a and c, and the zero-based index 2 of c wins. Options whose tag is
// neither <option> nor exactly <option correct="true"> are dropped, so in
// ChoiceOtherAttributeLeftOut c remains alone at index 0. In OcclusionMasks the values " 0.5" and
// "abc" both become 0 while 1e-1 is read as 0.1; the mask with y before x and the one that is not
// self-closing are skipped. Labels keep their spaces, and a mask without one gets an empty string,
// so both lists stay equally long.
const QuizCase quizCases[] = {
    {"ClozeWithHint", QStringLiteral(R"(<quiz type="cloze"><text> {{c1::Paris}} </text><hint></hint></quiz>)"),
     QStringLiteral(R"({"type":"cloze","data":{"text":"{{c1::Paris}}","hint":""}})")},
    {"ClozeBlankTextIsNoCard", QStringLiteral(R"(<quiz type="cloze"><text>   </text></quiz>)"), QString()},
    {"ChoiceLastMarkWins",
     QStringLiteral(R"(<quiz type="choice"><question></question><option correct="true">a</option><option> b </option>)"
                    R"(<option correct="true">c</option><explanation>because</explanation></quiz>)"),
     QStringLiteral(R"({"type":"choice","data":{"question":"","choices":["a","b","c"],"correctIndex":2,"explanation":"because"}})")},
    {"ChoiceNoMarkIsFirst",
     QStringLiteral(R"(<quiz type="choice"><question>q</question><option>a</option><option>b</option></quiz>)"),
     QStringLiteral(R"({"type":"choice","data":{"question":"q","choices":["a","b"],"correctIndex":0}})")},
    {"ChoiceOtherAttributeLeftOut",
     QStringLiteral(R"(<quiz type="choice"><question>q</question><option correct="false">a</option><option correct="true" >b</option><option>c</option></quiz>)"),
     QStringLiteral(R"({"type":"choice","data":{"question":"q","choices":["c"],"correctIndex":0}})")},
    {"ChoiceWithoutOptions", QStringLiteral(R"(<quiz type="choice"><question>q</question></quiz>)"), QString()},
    {"FlashcardMissingBack", QStringLiteral(R"(<quiz type="flashcard"><front>q</front></quiz>)"), QString()},
    {"FlashcardSpansLines", QStringLiteral("<quiz\ntype=\"flashcard\">\n<front>\nQ\n</front>\n<back>A\nB</back>\n</quiz>"),
     QStringLiteral(R"({"type":"flashcard","data":{"front":"Q","back":"A\nB"}})")},
    {"OcclusionWithoutMasks", QStringLiteral(R"(<quiz type="occlusion"><image> /a.png </image></quiz>)"),
     QStringLiteral(R"({"type":"occlusion","data":{"imageURL":"/a.png","masks":[],"labels":[]}})")},
    {"OcclusionMasks",
     QStringLiteral(R"(<quiz type="occlusion"><image>/a.png</image><mask x="0.1" y="0.2" w="0.3" h="0.4"/>)"
                    R"(<mask x=" 0.5" y="abc" w="1e-1" h="2" label=" L "  /><mask y="0" x="0" w="0" h="0"/>)"
                    R"(<mask x="1" y="1" w="1" h="1">)"
                    R"(</quiz>)"),
     QStringLiteral(R"({"type":"occlusion","data":{"imageURL":"/a.png","masks":[{"h":0.4,"w":0.3,"x":0.1,"y":0.2},)"
                    R"({"h":2,"w":0.1,"x":0,"y":0}],"labels":[""," L "]}})")},
    {"MatchingPairs",
     QStringLiteral("<quiz type=\"matching\"><pair> <left> a </left>\n<right>1</right> </pair><pair><left>b</left>x<right>2</right></pair></quiz>"),
     QStringLiteral(R"({"type":"matching","data":{"pairs":[{"left":"a","right":"1"}]}})")},
    {"MatchingLeftBodyStretchesToAClosingThatFits",
     QStringLiteral("<quiz type=\"matching\"><pair><left>a</left>x</left><right>1</right></pair></quiz>"),
     QStringLiteral(R"({"type":"matching","data":{"pairs":[{"left":"a</left>x","right":"1"}]}})")},
    {"MatchingWithoutPairs", QStringLiteral(R"(<quiz type="matching"><left>a</left></quiz>)"), QString()},
    {"OrderingOneItem", QStringLiteral(R"(<quiz type="ordering"><prompt>p</prompt><item>1</item></quiz>)"), QString()},
    {"OrderingTwoItems",
     QStringLiteral(R"(<quiz type="ordering"><prompt> p </prompt><item> 1 </item><item>2</item></quiz>)"),
     QStringLiteral(R"({"type":"ordering","data":{"prompt":"p","items":["1","2"]}})")},
    {"TypeWithSpaceIsNotAType", QStringLiteral(R"(<quiz type="flashcard "><front>q</front><back>a</back></quiz>)"),
     QString()},
};

INSTANTIATE_TEST_SUITE_P(Types, ParseQuizTest, testing::ValuesIn(quizCases),
                         [](const testing::TestParamInfo<QuizCase> &info) { return info.param.name; });

TEST(QuizMarkup, ContainsMarkupIsACheapCaseSensitiveCheck)
{
    // White space of some kind has to follow <quiz, here a tab, while <deck may also be followed
    // by its closing bracket. That is why <quiz>, <decks> and a <quiz at the very end do not
    // count.
    EXPECT_TRUE(QuizXMLParser::containsQuizMarkup(u"x <quiz\ttype"));
    EXPECT_TRUE(QuizXMLParser::containsQuizMarkup(u"<deck>"));
    EXPECT_TRUE(QuizXMLParser::containsQuizMarkup(u"<deck title"));
    EXPECT_FALSE(QuizXMLParser::containsQuizMarkup(u"<quiz>"));
    EXPECT_FALSE(QuizXMLParser::containsQuizMarkup(u"<QUIZ type=\"x\"> <Deck>"));
    EXPECT_FALSE(QuizXMLParser::containsQuizMarkup(u"<decks> <quiz"));
    // Passing the check without a complete element gives the whole text.
    EXPECT_EQ(describe(QuizXMLParser::parse(u"  <quiz type=\"flashcard\"> cut short ")),
              QStringList{QStringLiteral("text:<quiz type=\"flashcard\"> cut short")});
}

// Two parses of the same text must agree in everything but the deck id. The size checks come first
// because a[0] and b[0] need an element.
TEST(QuizMarkup, DecksGetAFreshIdEachParse)
{
    const QString text = QStringLiteral("<deck>") + flashQA + QStringLiteral("</deck>");
    const auto a = QuizXMLParser::parse(text);
    const auto b = QuizXMLParser::parse(text);
    ASSERT_EQ(a.size(), 1);
    ASSERT_EQ(b.size(), 1);
    EXPECT_NE(a[0].deckValue()->id, b[0].deckValue()->id);
    EXPECT_EQ(describe(a), describe(b));
}

// Large and hostile answers: text, never a hang (the scanner does not
// backtrack; bench_quiz measures how the time grows).
TEST(QuizMarkup, LongMalformedAnswersAreText)
{
    // Each unit opens something that its repetition does not complete, so a scanner that searched
    // to the end again from every opening would need time that grows with the square of the
    // length.
    const QString unit[] = {
        QStringLiteral("<quiz type=\"flashcard\">"), QStringLiteral("<deck title=\"<deck>"),
        QStringLiteral("<pair><left>a</left> <right>"), QStringLiteral("<mask x=\"1\" y=\"1\" "),
        QStringLiteral("<option correct=\"true\""), QStringLiteral("< <<"),
    };
    for (const QString &u : unit) {
        QString text;
        while (text.size() < 1'000'000)
            text += u;
        // At least a million characters without one complete element must come back as a single
        // trimmed text, not as many small pieces.
        const auto segments = QuizXMLParser::parse(text);
        ASSERT_EQ(segments.size(), 1) << qPrintable(u);
        EXPECT_EQ(*segments[0].textValue(), text.trimmed());
        // Real closing tags now surround the same text, so the inner scan has to run over all of
        // it: it finds no complete pair for the matching card and no complete quiz for the deck.
        EXPECT_FALSE(QuizXMLParser::parseQuiz(QStringLiteral("<quiz type=\"matching\">") + text
                                              + QStringLiteral("</quiz>")));
        EXPECT_FALSE(QuizXMLParser::parseDeck(QStringLiteral("<deck>") + text + QStringLiteral("</deck>")));
    }
}

// The scanner against the regular expressions that define the markup, on
// many small random answers built from the markup's own pieces.
TEST(QuizMarkup, MatchesTheDefiningPatterns)
{
    // The first option lets a dot match line breaks, so bodies may span lines; the second makes \s
    // and \w follow Unicode instead of ASCII.
    const QRegularExpression::PatternOptions dotAll =
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::UseUnicodePropertiesOption;
    // The lazy body ends at the first </quiz>. Anything but a closing bracket may follow the type,
    // which lets further attributes through.
    const QRegularExpression quizPattern(QStringLiteral(R"re(<quiz\s+type="(\w+)"[^>]*>(.*?)</quiz>)re"), dotAll);
    // Just white space may stand between the optional title and the bracket, so <deck title="T" x>
    // does not match. Without a title group 1 is empty.
    const QRegularExpression deckPattern(QStringLiteral(R"re(<deck(?:\s+title="([^"]*)")?\s*>(.*?)</deck>)re"), dotAll);
    // Lazy groups still stretch when the rest would not fit otherwise: in
    // <left>a</left>x</left><right>1</right> the left side becomes a</left>x, since <right> has to
    // follow its closing tag.
    const QRegularExpression pairPattern(
        QStringLiteral(R"(<pair>\s*<left>(.*?)</left>\s*<right>(.*?)</right>\s*</pair>)"), dotAll);

    // The fixed seed makes every run produce the same answers, so a failure can be repeated.
    // Adding, removing or reordering draws changes all the texts that come after.
    QRandomGenerator random(20251216);
    auto pick = [&random](const QStringList &from) { return from[int(random.bounded(from.size()))]; };
    // Loose halves of tags and near misses. Inserted at random places, they break, close or extend
    // elements that were complete before.
    const QStringList fragments = {
        QStringLiteral("<quiz"), QStringLiteral("<deck"), QStringLiteral("type=\""), QStringLiteral("\""),
        QStringLiteral(">"), QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("<"), QStringLiteral("</quiz>"),
        QStringLiteral("</deck>"), QStringLiteral("</left>"), QStringLiteral("<right>"), QStringLiteral("</pair>"),
        QStringLiteral("<deck title=\"T\" x>"), QStringLiteral("<quiz type=\"essay\">"),
    };
    // Mostly well-formed answers, then a few random cuts and insertions.
    std::function<QString(int)> block = [&](int depth) -> QString {
        // Blocks at depth 2 draw from four cases and cannot become a deck, which ends the
        // recursion. A deck can therefore hold a deck, but no third level.
        switch (random.bounded(depth > 1 ? 4 : 5)) {
        case 0: return QStringLiteral(" some text\n");
        case 1: return QStringLiteral("<quiz type=\"flashcard\"><front>Q</front><back>A</back></quiz>");
        case 2: {
            // One to three pairs, with a line break before the type and an extra attribute after
            // it, both of which the quiz pattern accepts.
            QString q = QStringLiteral("<quiz\ntype=\"matching\" n=\"1\">");
            for (int i = 0, n = 1 + int(random.bounded(3)); i < n; ++i)
                q += QStringLiteral("<pair> <left>a%1</left>\n<right>b</right></pair>").arg(i);
            return q + QStringLiteral("</quiz>");
        }
        case 3: return QStringLiteral("<quiz type=\"essay\"><front>Q</front></quiz>");
        default: {
            // The spaces in the second title make sure that trimming is compared as well. A nested
            // deck's closing tag also ends the outer deck, so the remainder falls outside it.
            QString d = random.bounded(2) ? QStringLiteral("<deck>") : QStringLiteral("<deck title=\" T \">");
            for (int i = 0, n = 1 + int(random.bounded(3)); i < n; ++i)
                d += block(depth + 1);
            return d + QStringLiteral("</deck>");
        }
        }
    };
    // Counts the rounds that produced at least one quiz or deck, since agreement on plain text
    // alone would prove little.
    int withCards = 0;
    for (int round = 0; round < 4000; ++round) {
        QString text;
        for (int i = 0, n = 1 + int(random.bounded(4)); i < n; ++i)
            text += block(0);
        // Zero to three edits, each cutting one to eight characters or inserting a fragment.
        for (int i = 0, n = int(random.bounded(4)); i < n; ++i) {
            // The extra 1 allows a position at the very end and keeps the bound above zero when
            // earlier cuts have emptied the text.
            const int at = int(random.bounded(text.size() + 1));
            if (random.bounded(2))
                text.remove(at, 1 + int(random.bounded(8)));
            else
                text.insert(at, pick(fragments));
        }

        // Expected: the regex segmentation, rebuilt with the same steps.
        QStringList expected;
        // Blank stretches give no segment, so white space between two elements leaves no trace.
        auto appendText = [&expected](QStringView s) {
            const QString t = s.trimmed().toString();
            if (!t.isEmpty())
                expected << QStringLiteral("text:") + t;
        };
        // Works in two modes. Outside a deck it adds text and cards to expected in their order;
        // inside one it collects the cards in deckCards and drops the text. deckCards may be null
        // just when asDeck is false.
        auto quizzes = [&](QStringView stretch, bool asDeck, QStringList *deckCards) {
            const QString s = stretch.toString();
            qsizetype cursor = 0;
            auto it = quizPattern.globalMatch(s);
            while (it.hasNext()) {
                const auto m = it.next();
                if (!asDeck && m.capturedStart() > cursor)
                    appendText(QStringView(s).sliced(cursor, m.capturedStart() - cursor));
                // An element that matches but gives no card adds nothing, yet the cursor still
                // moves past it, so it vanishes and does not turn into text.
                if (auto card = QuizXMLParser::parseQuiz(m.captured(0))) {
                    if (asDeck)
                        *deckCards << QString::fromUtf8(card->toJson());
                    else
                        expected << QStringLiteral("quiz:") + QString::fromUtf8(card->toJson());
                }
                cursor = m.capturedEnd();
            }
            if (!asDeck && cursor < s.size())
                appendText(QStringView(s).sliced(cursor));
        };
        // Decks are cut out first and quizzes are then searched in the stretches between them. The
        // order matters: a <quiz opened before a deck cannot find its closing tag inside or behind
        // that deck.
        qsizetype cursor = 0;
        auto decks = deckPattern.globalMatch(text);
        while (decks.hasNext()) {
            const auto m = decks.next();
            if (m.capturedStart() > cursor)
                quizzes(QStringView(text).sliced(cursor, m.capturedStart() - cursor), false, nullptr);
            // A deck without a single valid card is left out, and its text goes with it because
            // the cursor moves on in either case.
            QStringList cards;
            quizzes(m.capturedView(2), true, &cards);
            if (!cards.isEmpty())
                expected << QStringLiteral("deck:") + m.capturedView(1).trimmed().toString() + QStringLiteral("|")
                        + cards.join(u'|');
            cursor = m.capturedEnd();
        }
        if (cursor < text.size())
            quizzes(QStringView(text).sliced(cursor), false, nullptr);

        // Stops at the first difference and prints the answer that caused it, ready to become a
        // row in parseCases.
        ASSERT_EQ(describe(QuizXMLParser::parse(text)), expected) << qPrintable(text);

        withCards += expected.filter(QRegularExpression(QStringLiteral("^(quiz|deck):"))).isEmpty() ? 0 : 1;
    }

    // Pair bodies against the pair pattern directly.
    const QStringList pairPieces = {
        QStringLiteral("<pair>"), QStringLiteral("</pair>"), QStringLiteral("<left>"), QStringLiteral("</left>"),
        QStringLiteral("<right>"), QStringLiteral("</right>"), QStringLiteral("a"), QStringLiteral(" "),
        QStringLiteral("\n"), QStringLiteral("<pair><left>a</left> <right>b</right></pair>"),
    };
    int withPairs = 0;
    // Random sequences of one to fourteen pieces rarely form a pair by chance, so the pieces
    // include a complete one; the loose tags around it test how far each side stretches.
    for (int round = 0; round < 4000; ++round) {
        QString body;
        for (int i = 0, n = 1 + int(random.bounded(14)); i < n; ++i)
            body += pick(pairPieces);
        QStringList expectedPairs;
        auto pit = pairPattern.globalMatch(body);
        while (pit.hasNext()) {
            // Both sides are trimmed, as on the card. A pair with two blank sides still counts and
            // is written as a lone equals sign.
            const auto m = pit.next();
            expectedPairs << m.capturedView(1).trimmed().toString() + QStringLiteral("=")
                    + m.capturedView(2).trimmed().toString();
        }
        // None of the pieces contains </quiz>, so the element ends at the tag added here and the
        // whole body is scanned.
        const auto card = QuizXMLParser::parseQuiz(QStringLiteral("<quiz type=\"matching\">") + body
                                                   + QStringLiteral("</quiz>"));
        QStringList gotPairs;
        // Without a pair there is no card, and gotPairs stays empty just like expectedPairs, so
        // one comparison covers both outcomes.
        if (card) {
            for (const auto &pair : card->as<MatchingContent>()->pairs)
                gotPairs << pair.left + QStringLiteral("=") + pair.right;
        }
        ASSERT_EQ(gotPairs, expectedPairs) << qPrintable(body);
        withPairs += gotPairs.isEmpty() ? 0 : 1;
    }
    // How much of the table the generator reached, for whoever tunes it.
    RecordProperty("answersWithCards", withCards);
    // Both counts go into gtest's report as information; neither has a minimum that could fail the
    // test.
    RecordProperty("answersWithPairs", withPairs);
}

// Samples two of the quiz types; changing either colour means changing it here too.
TEST(QuizMarkup, AccentColours)
{
    EXPECT_EQ(accentColor(QuizType::cloze), (QuizAccentColor{0.16, 0.68, 0.63}));
    EXPECT_EQ(accentColor(QuizType::ordering), (QuizAccentColor{0.58, 0.40, 0.92}));
}

} // namespace
