// The clip body's strict types and the strict Base64 of pdfData.
#include "clipper/protocol/ClipPayload.h"

#include <gtest/gtest.h>

namespace clip_payload_test {

using namespace vesk;

// Runs two decoders over tables of inputs: decodeClipPayload over whole JSON bodies and
// decodeStrictBase64 over short texts. A row becomes one named test, and a row of the JSON table
// says just whether the body decodes, not what it decodes to. Two plain tests then look inside a
// decoded payload: one compares field values, the other checks that a text without escapes points
// into the request body. The tests share no state, so rows can be added or reordered freely.
struct DecodeCase
{
    // Becomes the test's name through the lambda at the end of the table, so it must be unique
    // there and made of ASCII letters, digits or underscores.
    const char *name;
    // A plain literal ends at its first NUL when it turns into a QByteArray. RawNulInText
    // therefore passes its length, 27, which counts the NUL and both braces.
    QByteArray body;
    bool decodes;
};

class ClipPayloadDecodeTest : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(ClipPayloadDecodeTest, AcceptsOnlyTheListedTypes)
{
    const DecodeCase &c = GetParam();
    const auto result = decodeClipPayload(c.body);
    // The result is a variant, and std::get throws on the alternative it does not hold. The
    // message therefore asks for the error first and falls back to "decoded" when a body was
    // accepted against expectation.
    EXPECT_EQ(std::holds_alternative<ClipPayload>(result), c.decodes)
        << (std::holds_alternative<ClipDecodeError>(result) ? std::get<ClipDecodeError>(result).description.toStdString()
                                                            : std::string("decoded"));
}

// Puts the arrays under the unknown key x, so that depth is the one thing that can get the body
// refused. nested(2) ends in "x":[[]]}, and the outer object adds a level, so nested(40) is 41
// levels deep. The two rows that use it leave the exact limit between 40 and 200 open.
QByteArray nested(int depth)
{
    return R"({"type":"html","url":"u","x":)" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Types, ClipPayloadDecodeTest,
    ::testing::Values(
        DecodeCase{"RequiredOnly", R"({"type":"html","url":"x"})", true},
        DecodeCase{"ExtraKeysIgnored", R"({"type":"html","url":"x","version":3,"deep":{"a":[1,{"b":null}]}})", true},
        DecodeCase{"NullTitleIsAbsent", R"({"type":"html","url":"x","title":null})", true},
        DecodeCase{"NumberTitle", R"({"type":"html","url":"x","title":5})", false},
        DecodeCase{"IntegerDuration", R"({"type":"embed","url":"x","duration":95})", true},
        DecodeCase{"FractionDuration", R"({"type":"embed","url":"x","duration":95.5})", false},
        DecodeCase{"IntegralFractionDuration", R"({"type":"embed","url":"x","duration":2.0})", false},
        DecodeCase{"ExponentDuration", R"({"type":"embed","url":"x","duration":1e2})", false},
        DecodeCase{"TextDuration", R"({"type":"embed","url":"x","duration":"95"})", false},
        DecodeCase{"DurationPast64Bits", R"({"type":"embed","url":"x","duration":9223372036854775808})", false},
        DecodeCase{"MostNegativeDuration", R"({"type":"embed","url":"x","duration":-9223372036854775808})", true},
        DecodeCase{"NullInTagIds", R"({"type":"html","url":"x","tagOptionIds":["a",null]})", false},
        DecodeCase{"EmptyTagIds", R"({"type":"html","url":"x","tagOptionIds":[]})", true},
        DecodeCase{"TagIdsAsOneString", R"({"type":"html","url":"x","tagOptionIds":"a"})", false},
        DecodeCase{"AuthorWithFamilyOnly", R"({"type":"html","url":"x","biblio":{"authors":[{"family":"Curie"}]}})", true},
        DecodeCase{"AuthorAsText", R"({"type":"html","url":"x","biblio":{"authors":["Curie"]}})", false},
        DecodeCase{"BiblioAsArray", R"({"type":"html","url":"x","biblio":[]})", false},
        DecodeCase{"YearAsText", R"({"type":"html","url":"x","biblio":{"year":"2021"}})", false},
        DecodeCase{"CapitalT", R"({"Type":"html","url":"x"})", false},
        DecodeCase{"NullType", R"({"type":null,"url":"x"})", false},
        DecodeCase{"NoUrl", R"({"type":"html"})", false},
        DecodeCase{"Array", R"([{"type":"html","url":"x"}])", false},
        DecodeCase{"String", R"("type")", false},
        DecodeCase{"Truncated", R"({"type":"html","url":"x")", false},
        DecodeCase{"TrailingComma", R"({"type":"html","url":"x",})", false},
        DecodeCase{"TrailingData", R"({"type":"html","url":"x"} {})", false},
        DecodeCase{"DuplicateKnownKey", R"({"type":"html","type":"pdf","url":"x"})", false},
        DecodeCase{"DuplicateKeyByEscape", R"({"type":"html","\u0074ype":"pdf","url":"x"})", false},
        DecodeCase{"DuplicateUnknownKey", R"({"type":"html","url":"x","v":1,"v":2})", true},
        DecodeCase{"ByteOrderMark", "\xEF\xBB\xBF" R"({"type":"html","url":"x"})", true},
        DecodeCase{"InvalidUtf8InText", "{\"type\":\"html\",\"url\":\"x\xC3\x28\"}", false},
        DecodeCase{"OverlongUtf8", "{\"type\":\"html\",\"url\":\"x\xC0\xAF\"}", false},
        DecodeCase{"RawNulInText", QByteArray("{\"type\":\"html\",\"url\":\"a\0b\"}", 27), false},
        DecodeCase{"EscapedNulInText", R"({"type":"html","url":"a\u0000b"})", true},
        DecodeCase{"LoneSurrogateEscape", R"({"type":"html","url":"\ud800"})", false},
        DecodeCase{"SurrogatePairEscape", R"({"type":"html","url":"\ud83d\ude00"})", true},
        DecodeCase{"BadEscape", R"({"type":"html","url":"\x"})", false},
        DecodeCase{"Depth40", nested(40), true},
        DecodeCase{"Depth200", nested(200), false},
        DecodeCase{"Empty", "", false},
        DecodeCase{"OnlySpace", " \r\n", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ClipPayloadTest, DecodesEveryFieldWithItsValue)
{
    // In a raw string the backslashes reach the decoder, so html is a text with escapes, and the
    // line breaks between members are JSON whitespace.
    const QByteArray body = R"({"type":"pdf","url":"https://x.org/p.pdf","title":"T","author":"A","html":"<p>\"q\"</p>",
        "markdown":"# M","duration":7,"thumbnailURL":"t","description":"d","cookies":"c=1","pdfData":"QUJD",
        "collectionId":"C","tagOptionIds":["1","2"],"newTags":[],"embedType":"youtube",
        "biblio":{"doi":"10.1/x","issn":"i","isbn":"b","journal":"J","volume":"1","issue":"2","pages":"3-4",
                  "publisher":"P","year":2021,"authors":[{"given":"G","family":"F"},{"family":null}],"cslType":"book"}})";
    const auto result = decodeClipPayload(body);
    ASSERT_TRUE(std::holds_alternative<ClipPayload>(result));
    const ClipPayload &p = std::get<ClipPayload>(result);
    EXPECT_EQ(p.type, "pdf");
    EXPECT_EQ(p.url, "https://x.org/p.pdf");
    // The view holds the unescaped text: \"q\" in the body has become plain quotes.
    EXPECT_EQ(p.html->view(), QByteArrayView("<p>\"q\"</p>"));
    // Decoding the payload leaves pdfData as Base64 text; turning QUJD into bytes is the separate
    // step of decodeStrictBase64.
    EXPECT_EQ(p.pdfData->view(), QByteArrayView("QUJD"));
    EXPECT_EQ(p.duration, 7);
    EXPECT_EQ(p.tagOptionIds, (QStringList{"1", "2"}));
    // Must stop the test on failure, because the next line dereferences newTags.
    ASSERT_TRUE(p.newTags);
    EXPECT_TRUE(p.newTags->isEmpty()) << "an empty array is present";
    ASSERT_TRUE(p.biblio);
    EXPECT_EQ(p.biblio->year, 2021);
    ASSERT_EQ(p.biblio->authors->size(), 2);
    EXPECT_EQ(p.biblio->authors->at(0), (BiblioAuthor{QStringLiteral("G"), QStringLiteral("F")}));
    // A null family equals a default author, so null inside an author counts as absent too.
    EXPECT_EQ(p.biblio->authors->at(1), BiblioAuthor{});
    EXPECT_EQ(p.biblio->cslType, "book");
    EXPECT_FALSE(p.title->isEmpty());
}

TEST(ClipPayloadTest, AnUnescapedTextStaysASliceOfTheBody)
{
    const QByteArray body = R"({"type":"pdf","url":"u","pdfData":"QUJD"})";
    const auto result = decodeClipPayload(body);
    const ClipPayload &p = std::get<ClipPayload>(result);
    // Compares addresses, since a copy would hold the same characters and pass a comparison of
    // contents. The text starts at offset 35 of the body. Because the view points there, the body
    // has to outlive the payload.
    EXPECT_EQ(p.pdfData->view().data(), body.constData() + body.indexOf("QUJD")) << "not copied";
}

struct Base64Case
{
    const char *name;
    QByteArray text;
    // nullopt means the text is refused, which differs from an empty array: the empty text decodes
    // successfully to no bytes.
    std::optional<QByteArray> bytes;
};
class StrictBase64Test : public ::testing::TestWithParam<Base64Case>
{
};
TEST_P(StrictBase64Test, DecodesOnlyTheRfc4648Shape)
{
    EXPECT_EQ(decodeStrictBase64(GetParam().text), GetParam().bytes);
}
// The length must be a multiple of four, with padding at the very end. QUI= gives the two bytes
// AB, but QUI without its pad is refused. QQ==QUJD is made of two groups that would each decode
// alone, yet the pad sits inside. Q=== has four characters, but its single letter carries 6 bits,
// less than one byte.
INSTANTIATE_TEST_SUITE_P(
    Shapes, StrictBase64Test,
    ::testing::Values(Base64Case{"Padded", "QUI=", QByteArray("AB")}, Base64Case{"TwoPads", "QQ==", QByteArray("A")},
                      Base64Case{"NoPadding", "QUJD", QByteArray("ABC")}, Base64Case{"Empty", "", QByteArray()},
                      Base64Case{"OneCharacter", "Q", std::nullopt}, Base64Case{"Unpadded", "QUI", std::nullopt},
                      Base64Case{"Wrapped", "QUJD\nQUJD", std::nullopt}, Base64Case{"Space", "QU JD", std::nullopt},
                      Base64Case{"UrlAlphabet", "QU-_", std::nullopt}, Base64Case{"PadInside", "QQ==QUJD", std::nullopt},
                      Base64Case{"ThreePads", "Q===", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace clip_payload_test
