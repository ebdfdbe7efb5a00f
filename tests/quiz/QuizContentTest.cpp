/*
 * Checks how quiz content is read from JSON and written back, and what a card derives from its
 * content: the preview text and the linked source page. Three readers are compared: fromJson on
 * UTF-8 bytes is the reference, fromPlainJsonText may decline a text, and fromJsonText must give
 * the reference result for every text tried. Fixed tables cover the known edge cases, and a seeded
 * generator then runs thousands of card texts through the same comparison. Errors are compared as
 * values, by kind and coding path, so a rejected text has to be rejected alike by both full
 * readers.
 */
#include "quiz/QuizCard.h"
#include "quiz/QuizContent.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

using namespace Qt::StringLiterals;

using namespace vesk;

namespace {

// ---- the content JSON: reading, and writing back what was read -------------

struct JsonCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores only.
    const char *name;
    const char *input;
    // The stored text written from what was read; empty when reading fails.
    const char *written;
    // When set, reading must throw this kind and the written text is not looked at.
    std::optional<QuizContentError::Kind> error = std::nullopt;
    // Null leaves the description unchecked; the kind alone is then compared.
    const char *errorText = nullptr;
};

// Two tests run over this suite, so a row added to its table is also read through fromJsonText
// further down.
class ContentJsonTest : public testing::TestWithParam<JsonCase>
{
};

TEST_P(ContentJsonTest, ReadsAndWritesTheStoredForm)
{
    const JsonCase &c = GetParam();
    // An exception of another type is not caught here and fails the test, as does a read that
    // succeeds.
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
    // Compared byte for byte, so the order of members and the lack of spaces are part of the
    // stored form.
    EXPECT_EQ(content.toJson(), QByteArray(c.written));
    // What was written reads back as the same content.
    EXPECT_EQ(QuizContent::fromJson(content.toJson()), content);
}

using K = QuizContentError::Kind;

// A missing required member is keyNotFound, but one that is present as null is typeMismatch; an
// optional member may be null and is then not written back. Members come out in a fixed order,
// except inside a mask, where the keys are sorted: x, y, w, h, r is written as h, r, w, x, y. The
// index 1152921504606846977 is 2^60 + 1, which a double would round to 1152921504606846976, so
// this row fails if the index ever passes through one.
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

// The instantiation covers every TEST_P of the suite, including the one defined after it.
INSTANTIATE_TEST_SUITE_P(Cases, ContentJsonTest, testing::ValuesIn(jsonCases),
                         [](const testing::TestParamInfo<JsonCase> &info) { return info.param.name; });

// JSON has no spelling for these numbers, and Qt's own writer would put null in their place. A
// mask value of null could not be told from a real one gone missing, so writing has to throw.
TEST(ContentJson, ANonFiniteMaskCannotBeWritten)
{
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        OcclusionContent c;
        c.imageURL = QStringLiteral("/i.png");
        c.masks.append({{QStringLiteral("x"), bad}});
        // One label for the one mask keeps the two lists equally long, leaving the number as the
        // odd part of the content.
        c.labels.append(QString());
        EXPECT_THROW((void)QuizContent(c).toJson(), QuizContentError);
    }
}

// Raw values must survive the trip to text and back, and the match is case-sensitive: an
// upper-case name gives no type.
TEST(ContentJson, EveryTypeNamesItsCase)
{
    for (QuizType type : allQuizTypes) {
        EXPECT_EQ(quizTypeFromRawValue(toRawValue(type)), type);
        EXPECT_FALSE(quizTypeFromRawValue(toRawValue(type).toUpper()).has_value());
    }
    // The type follows from which alternative is held, even when its fields are all empty.
    EXPECT_EQ(QuizContent(OrderingContent{}).type(), QuizType::ordering);
    EXPECT_EQ(QuizContent(ClozeContent{}).type(), QuizType::cloze);
}

// The two masks get their keys in opposite order. Equal contents must also hash alike, or a QHash
// or QSet would keep them as two entries.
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

// ---- reading from text: the same as reading its UTF-8 through Qt -----------

} // namespace

namespace vesk {
// Failures show the content as its stored text.
void PrintTo(const QuizContent &content, std::ostream *out)
{
    *out << content.toJson().toStdString();
}
} // namespace vesk

namespace {

// What a read gives: the content, or the error's kind and place.
using ReadOutcome = std::variant<QuizContent, std::pair<QuizContentError::Kind, QStringList>>;

// Turns a throwing read into a value, so two reads can be compared with one EXPECT_EQ whether they
// succeed or fail. Exceptions other than QuizContentError pass through and fail the test.
template <class Read>
ReadOutcome readOutcome(const Read &read)
{
    try {
        return read();
    } catch (const QuizContentError &e) {
        // The description is left out, so readers may word an error differently as long as its
        // kind and place agree.
        return std::pair{e.kind(), e.codingPath()};
    }
}

// The reference result that the text readers are measured against.
ReadOutcome readThroughQt(const QString &text)
{
    return readOutcome([&] { return QuizContent::fromJson(text.toUtf8()); });
}

// Runs the rows of jsonCases, good and bad, through the text reader; the expected columns are not
// used, as the UTF-8 reader sets the answer.
TEST_P(ContentJsonTest, ReadFromTextAsFromItsUtf8)
{
    const QString text = QString::fromUtf8(GetParam().input);
    EXPECT_EQ(readOutcome([&] { return QuizContent::fromJsonText(text); }), readThroughQt(text));
}

struct PlainTextCase
{
    const char *name;
    QString text;
    // False does not mean the text is invalid: DataBeforeType is a good card that the direct
    // reader leaves to the full one.
    bool plain; // read straight from the text
};

class PlainTextTest : public testing::TestWithParam<PlainTextCase>
{
};

// An empty result from fromPlainJsonText means that it declines, not that the card is bad. What it
// does read must equal the reference, and fromJsonText must equal it in both cases.
TEST_P(PlainTextTest, ReadsWhatItCanAsQtDoes)
{
    const PlainTextCase &c = GetParam();
    const std::optional<QuizContent> plain = QuizContent::fromPlainJsonText(c.text);
    EXPECT_EQ(plain.has_value(), c.plain);
    const ReadOutcome qt = readThroughQt(c.text);
    if (plain)
        EXPECT_EQ(ReadOutcome(*plain), qt);
    EXPECT_EQ(readOutcome([&] { return QuizContent::fromJsonText(c.text); }), qt);
}

const PlainTextCase plainTextCases[] = {
    {"ChoiceWithSpacesAndNullExplanation",
     uR"( { "type" : "choice" , "data" : { "question" : "q", "choices" : [ "a" , "b" ], "correctIndex" : 1, "explanation" : null } } )"_s,
     true},
    {"EveryShortEscape", uR"({"type":"flashcard","data":{"front":"\"\\\/\b\f\n\r\t","back":"\u00e9\u00E9\u2028\u0001"}})"_s, true},
    {"NonAsciiAndEmojiRaw", u"{\"type\":\"cloze\",\"data\":{\"text\":\"caf\u00e9 \u4e2d\u6587 \U0001F600 \u202e\",\"hint\":\"\U0001F9E0\"}}"_s, true},
    {"NegativeIndex", uR"({"type":"choice","data":{"question":"q","choices":[],"correctIndex":-3}})"_s, true},
    {"MatchingPairsInEitherOrder", uR"({"type":"matching","data":{"pairs":[{"right":"1","left":"a"},{"left":"b","right":"2"}]}})"_s, true},
    {"EmptyLists", uR"({"type":"ordering","data":{"prompt":"","items":[]}})"_s, true},

    {"DataBeforeType", uR"({"data":{"front":"Q","back":"A"},"type":"flashcard"})"_s, false},
    {"UnknownMember", uR"({"type":"flashcard","data":{"front":"Q","back":"A","note":"x"}})"_s, false},
    {"RepeatedMember", uR"({"type":"flashcard","data":{"front":"Q","back":"A","back":"B"}})"_s, false},
    {"RepeatedType", uR"({"type":"cloze","type":"flashcard","data":{"front":"Q","back":"A"}})"_s, false},
    {"EscapedKey", uR"({"type":"flashcard","data":{"fr\u006fnt":"Q","back":"A"}})"_s, false},
    {"MissingRequired", uR"({"type":"flashcard","data":{"front":"Q"}})"_s, false},
    {"NullRequired", uR"({"type":"flashcard","data":{"front":null,"back":"A"}})"_s, false},
    {"IndexWithFraction", uR"({"type":"choice","data":{"question":"q","choices":[],"correctIndex":1.0}})"_s, false},
    {"IndexWithExponent", uR"({"type":"choice","data":{"question":"q","choices":[],"correctIndex":1e0}})"_s, false},
    {"IndexWithLeadingZero", uR"({"type":"choice","data":{"question":"q","choices":[],"correctIndex":01}})"_s, false},
    {"IndexMinusZero", uR"({"type":"choice","data":{"question":"q","choices":[],"correctIndex":-0}})"_s, false},
    {"IndexOfSixteenDigits", uR"({"type":"choice","data":{"question":"q","choices":[],"correctIndex":1234567890123456}})"_s, false},
    {"SurrogatePairEscaped", uR"({"type":"flashcard","data":{"front":"\ud83d\ude00","back":"A"}})"_s, false},
    {"LoneSurrogateEscaped", uR"({"type":"flashcard","data":{"front":"\ud83d","back":"A"}})"_s, false},
    {"LoneSurrogateRaw", QStringLiteral("{\"type\":\"flashcard\",\"data\":{\"front\":\"") + QChar(0xD83D) + u"\",\"back\":\"A\"}}"_s, false},
    {"NoncharacterRaw", u"{\"type\":\"flashcard\",\"data\":{\"front\":\"\ufffe\",\"back\":\"A\"}}"_s, false},
    {"ByteOrderMarkRaw", u"{\"type\":\"flashcard\",\"data\":{\"front\":\"\ufeffQ\",\"back\":\"A\ufeff\"}}"_s, false},
    {"ByteOrderMarkEscaped", uR"({"type":"flashcard","data":{"front":"\ufeffQ","back":"A"}})"_s, true},
    {"NulEscaped", uR"({"type":"flashcard","data":{"front":"\u0000","back":"A"}})"_s, false},
    {"RawTab", u"{\"type\":\"flashcard\",\"data\":{\"front\":\"a\tb\",\"back\":\"A\"}}"_s, false},
    {"UnknownEscape", uR"({"type":"flashcard","data":{"front":"\x","back":"A"}})"_s, false},
    {"UnknownType", uR"({"type":"Flashcard","data":{"front":"Q","back":"A"}})"_s, false},
    {"Occlusion", uR"({"type":"occlusion","data":{"imageURL":"i","masks":[],"labels":[]}})"_s, false},
    {"TrailingComma", uR"({"type":"flashcard","data":{"front":"Q","back":"A",}})"_s, false},
    {"UnterminatedString", uR"({"type":"flashcard","data":{"front":"Q})"_s, false},
    {"TextAfterTheObject", uR"({"type":"flashcard","data":{"front":"Q","back":"A"}} x)"_s, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlainTextTest, testing::ValuesIn(plainTextCases),
                         [](const testing::TestParamInfo<PlainTextCase> &info) { return info.param.name; });

// Cards written in many ways: spacing, member order, each character raw or
// escaped in any valid way, from an alphabet with quotes, backslashes,
// control characters, accents, CJK, emoji and (for the hard texts) lone
// surrogates and noncharacters; then some texts cut or changed at random.
class CardTextWriter
{
public:
    // A fixed seed gives the same random numbers on each run, so a failing text can be produced
    // again.
    explicit CardTextWriter(quint32 seed) : m_random(seed) {}

    // With hard false the text must stay within what fromPlainJsonText accepts, since the test
    // below fails on a plain text that is declined. Anything that reader may refuse belongs behind
    // hard.
    QString text(bool hard)
    {
        // Set before any piece is written, because string() and integer() choose their alphabet
        // and number forms by it.
        m_hard = hard;
        // The sixth type, occlusion, is drawn for hard texts only, as the direct reader declines
        // it.
        const int type = int(m_random.bounded(hard ? 6 : 5));
        QList<std::pair<QString, QString>> data;
        switch (type) {
        case 0:
            data = {{u"text"_s, string()}};
            optional(data, u"hint"_s);
            break;
        case 1:
            data = {{u"question"_s, string()}, {u"choices"_s, list()}, {u"correctIndex"_s, integer()}};
            optional(data, u"explanation"_s);
            break;
        case 2: data = {{u"front"_s, string()}, {u"back"_s, string()}}; break;
        case 3: {
            QStringList pairs;
            // Zero to two pairs; the count is drawn once, before the loop starts.
            for (int i = 0, n = int(m_random.bounded(3)); i < n; ++i)
                pairs.append(object({{u"left"_s, string()}, {u"right"_s, string()}}));
            data = {{u"pairs"_s, u"["_s + pairs.join(space() + u',' + space()) + u']'}};
            break;
        }
        case 4: data = {{u"prompt"_s, string()}, {u"items"_s, list()}}; break;
        default:
            data = {{u"imageURL"_s, string()}, {u"masks"_s, u"[{\"x\":0.25}]"_s}, {u"labels"_s, list()}};
            break;
        }
        // Indexed by the number drawn for the switch, so both must keep the same order: case 2
        // writes front and back, and types[2] is flashcard.
        static const char16_t *const types[] = {u"cloze", u"choice", u"flashcard", u"matching", u"ordering", u"occlusion"};
        // One hard text in four gets an unknown member, and one in six repeats its first member.
        if (hard && m_random.bounded(4) == 0)
            data.append({u"extra"_s, string()});
        if (hard && m_random.bounded(6) == 0)
            data.append(data.front());
        // Members inside the data may come in any order even in plain texts; only the order of
        // type and data matters to the direct reader.
        std::shuffle(data.begin(), data.end(), m_random);
        QList<std::pair<QString, QString>> top = {{u"type"_s, quoted(QString::fromUtf16(types[type]))},
                                                  {u"data"_s, object(data)}};
        // Puts the data before the type, which the direct reader declines although the card is
        // valid.
        if (hard && m_random.bounded(4) == 0)
            std::swap(top[0], top[1]);
        QString text = space() + object(top) + space();
        // A third of the hard texts get one or two random edits, most of which break the JSON
        // somewhere.
        if (hard && m_random.bounded(3) == 0) {
            // A truncation at position 0 leaves nothing, and the emptiness check then stops the
            // loop before a position is drawn from an empty range.
            for (int edits = 1 + int(m_random.bounded(2)); edits > 0 && !text.isEmpty(); --edits) {
                const qsizetype at = m_random.bounded(int(text.size()));
                switch (m_random.bounded(3)) {
                case 0: text.remove(at, 1); break;
                // The literal holds 12 characters, so the bound keeps its terminating zero from
                // being picked.
                case 1: text.insert(at, QChar(u"\"\\{}[],:0nu "[m_random.bounded(12)])); break;
                default: text.truncate(at); break;
                }
            }
        }
        return text;
    }

private:
    // Three of the seven entries are empty, so about 43 percent of the gaps have no space; the
    // others use the whitespace JSON allows.
    QString space()
    {
        static const char16_t *const spaces[] = {u"", u"", u"", u" ", u"\n  ", u"\t", u"\r\n"};
        return QString::fromUtf16(spaces[m_random.bounded(7)]);
    }
    // The values are finished JSON text and go in as they are. Keys are not escaped either, so
    // they must not contain quotes or backslashes.
    QString object(const QList<std::pair<QString, QString>> &members)
    {
        QString s = u"{"_s;
        for (qsizetype i = 0; i < members.size(); ++i) {
            if (i)
                s += u',';
            s += space() + u'"' + members[i].first + u'"' + space() + u':' + space() + members[i].second + space();
        }
        return s + u'}';
    }
    // Absent, null and a string are equally likely; the first two must read as the same content.
    void optional(QList<std::pair<QString, QString>> &members, const QString &key)
    {
        switch (m_random.bounded(3)) {
        case 0: break;
        case 1: members.append({key, u"null"_s}); break;
        default: members.append({key, string()}); break;
        }
    }
    // Zero to three strings, so empty lists turn up as well.
    QString list()
    {
        QStringList items;
        for (int i = 0, n = int(m_random.bounded(4)); i < n; ++i)
            items.append(string());
        return u"["_s + items.join(space() + u',' + space()) + u']';
    }
    // A plain text gets an index of at most 15 digits. Half of the hard ones draw from forms the
    // direct reader may not take: fractions, exponents, a leading zero, minus zero, a large
    // number, a string or null.
    QString integer()
    {
        static const char16_t *const plain[] = {u"0", u"2", u"-3", u"123456789012345"};
        static const char16_t *const hard[] = {u"2.0", u"2e0", u"02", u"-0", u"1152921504606846977", u"\"1\"", u"null", u"0.5"};
        if (m_hard && m_random.bounded(2) == 0)
            return QString::fromUtf16(hard[m_random.bounded(8)]);
        return QString::fromUtf16(plain[m_random.bounded(4)]);
    }
    // Only adds the quotes; the caller must have escaped the text already.
    QString quoted(const QString &raw) { return u'"' + raw + u'"'; }
    QString string()
    {
        // Code points: plain ones, then the hard ones.
        static const char32_t alphabet[] = {
            U'a', U'Z', U'7', U' ', U'"', U'\\', U'/', U'\n', U'\t', U'\b', U'\x1f', U'{', U'}', U'[', U']',
            U',', U':', U'\u00e9', U'\u4e2d', U'\u2028', U'\ue000', U'\U0001F600', U'\U0001F9E0',
            // hard
            0xFEFF, 0xD83D, 0xDE00, 0xFFFE, 0xFDD0, 0x1FFFF, 0,
        };
        // The number of entries above the hard mark. It must change with them, or hard characters
        // get into the plain texts or plain ones are never drawn there.
        const int plainCount = 23;
        QString s;
        for (int i = 0, n = int(m_random.bounded(12)); i < n; ++i) {
            const char32_t c = alphabet[m_random.bounded(m_hard ? int(std::size(alphabet)) : plainCount)];
            const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
            const bool mustEscape = c == U'"' || c == U'\\' || c < 0x20;
            const quint32 form = m_random.bounded(4);
            if (c == U'"' && form < 2) {
                s += u"\\\""_s;
            } else if (c == U'\\' && form < 2) {
                s += u"\\\\"_s;
            } else if (c == U'/' && form == 0) {
                s += u"\\/"_s;
            } else if ((c == U'\n' || c == U'\t' || c == U'\b') && form < 2) {
                s += c == U'\n' ? u"\\n"_s : c == U'\t' ? u"\\t"_s : u"\\b"_s;
            } else if (c > 0xFFFF) {
                if (m_hard && form == 3) // a pair written as two escapes
                    s += QStringLiteral("\\u%1\\u%2").arg(uint(QChar::highSurrogate(c)), 4, 16, QChar(u'0')).arg(uint(QChar::lowSurrogate(c)), 4, 16, QChar(u'0'));
                else
                    s += QString::fromUcs4(&c, 1);
            } else if (m_hard && c < 0x20 && form == 2) {
                s += QChar(char16_t(c)); // raw, which only Qt reads
            } else if (mustEscape || form == 3 || (surrogate && m_random.bounded(2))) {
                QString hex = QStringLiteral("\\u%1").arg(uint(c), 4, 16, QChar(u'0'));
                s += m_random.bounded(2) ? hex.toUpper().replace(u"\\U"_s, u"\\u"_s) : hex;
            } else {
                s += QChar(char16_t(c));
            }
        }
        return quoted(s);
    }

    // One generator feeds every choice, so adding or removing a draw anywhere changes all the
    // texts that follow.
    QRandomGenerator m_random;
    bool m_hard = false;
};

TEST(ContentJsonText, WrittenAnyWayReadsAsQtReadsIt)
{
    CardTextWriter writer(46);
    int plainRead = 0;
    for (int i = 0; i < 4000; ++i) {
        // Plain and hard texts alternate, 2000 of each.
        const bool hard = i % 2;
        const QString text = writer.text(hard);
        const std::optional<QuizContent> plain = QuizContent::fromPlainJsonText(text);
        const ReadOutcome qt = readThroughQt(text);
        if (plain) {
            ++plainRead;
            // Shown as a JSON array so that control characters in the text appear as escapes in
            // the failure message.
            ASSERT_EQ(ReadOutcome(*plain), qt) << QJsonDocument(QJsonArray{text}).toJson().toStdString();
        } else {
            // Every card of the plain alphabet, written in order, is read
            // straight from its text.
            ASSERT_TRUE(hard) << qPrintable(text);
        }
        ASSERT_EQ(readOutcome([&] { return QuizContent::fromJsonText(text); }), qt) << qPrintable(text);
    }
    // The 2000 plain texts are all read directly or the test has already stopped, so passing this
    // takes at least one hard text read directly too.
    EXPECT_GT(plainRead, 2000);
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

// Only the content is set on the card, so the preview must not need any other field.
TEST_P(PreviewTest, ShowsTheCardInShort)
{
    QuizCard card;
    card.content = GetParam().content;
    EXPECT_EQ(card.previewText(), GetParam().preview);
}

// A well-formed gap becomes three underscores with its hint left out, and the line break stays. A
// gap without a number after the c, or with one closing brace, is kept as written. The content's
// own hint h does not show in the preview.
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

namespace {

struct SourcePageCase
{
    const char *name;
    vesk::QuizContent content;
    // Holds both the full link and its page number; nullopt means that the card names no page.
    std::optional<vesk::QuizCard::SourcePage> expected;
};

class SourcePages : public testing::TestWithParam<SourcePageCase>
{
};

// Again only the content is filled in, so the page has to be found in the card's own texts.
TEST_P(SourcePages, TheFirstLinkToAPageNamesIt)
{
    vesk::QuizCard card;
    card.content = GetParam().content;
    EXPECT_EQ(card.sourcePage(), GetParam().expected);
}

using vesk::QuizCard;
// The page comes from the page parameter of a cite link, wherever it stands in the query, or from
// the path of a page link. The link ends before the closing parenthesis, so the first case keeps
// &text=x but drops the bracket and full stop. Front, back and a choice's explanation are all
// searched. Page 0 gives no result, nor does a web address that merely has /page/3 in its path.
INSTANTIATE_TEST_SUITE_P(
    QuizCards, SourcePages,
    testing::Values(
        SourcePageCase{"CitationWithPage",
                       vesk::FlashcardContent{QStringLiteral("See [p. 4](vesk://cite/smith2020?page=4&text=x)."), QStringLiteral("b")},
                       QuizCard::SourcePage{QStringLiteral("vesk://cite/smith2020?page=4&text=x"), 4}},
        SourcePageCase{"OwnDocumentPage", vesk::FlashcardContent{QStringLiteral("q"), QStringLiteral("[here](vesk://page/12)")},
                       QuizCard::SourcePage{QStringLiteral("vesk://page/12"), 12}},
        SourcePageCase{"ChoiceExplanation",
                       vesk::ChoiceContent{QStringLiteral("q"), {QStringLiteral("a")}, 0, QStringLiteral("vesk://cite/k?heading=Intro&page=2")},
                       QuizCard::SourcePage{QStringLiteral("vesk://cite/k?heading=Intro&page=2"), 2}},
        SourcePageCase{"CitationWithoutPage", vesk::FlashcardContent{QStringLiteral("[x](vesk://cite/k?heading=Intro)"), QStringLiteral("b")},
                       std::nullopt},
        SourcePageCase{"PageZeroIsNoPage", vesk::FlashcardContent{QStringLiteral("vesk://page/0"), QStringLiteral("b")}, std::nullopt},
        SourcePageCase{"WebLinksAreNotPages", vesk::FlashcardContent{QStringLiteral("https://example.org/page/3"), QStringLiteral("b")},
                       std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
