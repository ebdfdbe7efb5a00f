// The provider-neutral value types: JSON values keep integers, doubles and
// booleans apart; tool arguments read leniently; records round-trip.
#include "VeskAI/JSONValue.h"
#include "VeskAI/LLMMessage.h"
#include "VeskAI/LLMProviderError.h"
#include "VeskAI/ProviderConfig.h"
#include "VeskAI/ProviderInfo.h"
#include "VeskAI/StreamChunk.h"
#include "VeskAI/ToolCall.h"
#include "VeskAI/ToolInput.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

using namespace vesk::ai;
using K = JSONValue::Kind;

namespace {

// Gives the tests a plain JSONValue in place of the optional that fromJsonText returns. Text that
// does not parse is recorded as a failure together with the text itself, and the test goes on with
// a default JSONValue, so a mistyped literal shows up here first and then in whatever comparison
// follows.
JSONValue decode(const char *text)
{
    auto v = JSONValue::fromJsonText(text);
    EXPECT_TRUE(v.has_value()) << text;
    // EXPECT_TRUE does not leave the function, so the optional may still be empty here, and
    // dereferencing it would be undefined behaviour.
    return v.value_or(JSONValue());
}

} // namespace

// One row of the decoding table. The name ends up in the test's own name through the lambda below,
// so it has to be unique in the table and made of letters and digits.
struct DecodeCase
{
    const char *name;
    const char *json;
    JSONValue expected;
};

class JSONValueDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(JSONValueDecode, KeepsTheKind)
{
    const JSONValue v = decode(GetParam().json);
    EXPECT_EQ(v, GetParam().expected);
    // The kind is compared on its own as well, so the table would still notice a 7 that came back
    // as a double even if operator== were one day made to treat 7 and 7.0 as equal.
    EXPECT_EQ(v.kind(), GetParam().expected.kind());
}

// The rows sit where kinds are easily mixed up. 9223372036854775807 is the largest 64-bit integer
// and stays an integer; one more no longer fits and becomes the double 2^63, which a double holds
// exactly. In [0,1] the elements must stay integers and not turn into false and true.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JSONValueDecode,
    ::testing::Values(DecodeCase{"True", "true", JSONValue::boolean(true)},
                      DecodeCase{"Seven", "7", JSONValue::integer(7)},
                      DecodeCase{"SevenAndAHalf", "7.5", JSONValue::number(7.5)},
                      DecodeCase{"DigitString", "\"7\"", JSONValue::string("7")},
                      DecodeCase{"Null", "null", JSONValue::null()},
                      DecodeCase{"EmptyArray", "[]", JSONValue::array({})},
                      DecodeCase{"EmptyObject", "{}", JSONValue::object({})},
                      DecodeCase{"Int64Max", "9223372036854775807", JSONValue::integer(std::numeric_limits<std::int64_t>::max())},
                      DecodeCase{"BeyondInt64", "9223372036854775808", JSONValue::number(9223372036854775808.0)},
                      DecodeCase{"ZeroAndOneStayNumbers", "[0,1]", JSONValue::array({JSONValue::integer(0), JSONValue::integer(1)})},
                      DecodeCase{"NestedListOfObjects", "[{\"a\":[false]}]",
                                 JSONValue::array({JSONValue::object({{"a", JSONValue::array({JSONValue::boolean(false)})}})})}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(JSONValue, EqualityAndHashFollowKindAndContent)
{
    // Equality looks at the kind before the amount: the integer 1, the double 1.0 and true are
    // three different values.
    EXPECT_NE(JSONValue::integer(1), JSONValue::number(1.0));
    EXPECT_NE(JSONValue::integer(1), JSONValue::boolean(true));
    const JSONValue a = decode(R"({"x":1,"y":[1,2]})");
    const JSONValue b = decode(R"({"y":[1,2],"x":1})");
    EXPECT_EQ(a, b);
    // Objects are equal whatever order their keys were written in, so the hash must not depend on
    // that order either, or equal values would land in different buckets of a hash table. Arrays
    // keep their order, as the next check shows.
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(decode("[1,2]"), decode("[2,1]"));
    // Zero and negative zero compare equal as doubles but differ in their sign bit. A hash taken
    // over the raw bits would separate them.
    EXPECT_EQ(JSONValue::number(0.0).hash(), JSONValue::number(-0.0).hash());
}

TEST(JSONValue, WritesKindsBackApart)
{
    // 9007199254740993 is the first positive integer a double cannot hold: on a path through
    // double it would come back as 9007199254740992. The other members cover the remaining scalar
    // kinds except strings, which are checked further down.
    const JSONValue v = JSONValue::object({{"i", JSONValue::integer(9007199254740993)},
                                           {"d", JSONValue::number(2.5)},
                                           {"b", JSONValue::boolean(true)},
                                           {"n", JSONValue::null()}});
    const auto reread = JSONValue::fromJsonText(v.jsonString().toUtf8());
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread, v); // the 2^53+1 integer survives exactly
    EXPECT_EQ(JSONValue::string("a\"b").jsonString(), "\"a\\\"b\"");
    // A tab has a short escape in JSON, while the control character 1 has none and needs the
    // four-digit form.
    EXPECT_EQ(JSONValue::string(QString("tab\t\x01")).jsonString(), "\"tab\\t\\u0001\"");
    // A null at the top gives empty text and not the word null, although the null inside the
    // object above survives its round trip.
    EXPECT_EQ(JSONValue::null().jsonString(), "");
    // JSON has no way to write infinity. One such element empties the text of the whole array; it
    // is neither skipped nor replaced by null.
    EXPECT_EQ(JSONValue::array({JSONValue::number(std::numeric_limits<double>::infinity())}).jsonString(), "");
}

// One row for scalarString(). An expected nullopt means the value has no text form at all, which
// is a different answer from an empty string.
struct ScalarCase
{
    const char *name;
    JSONValue value;
    std::optional<QString> expected;
};

class JSONValueScalar : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(JSONValueScalar, GivesTheToolTextForm)
{
    EXPECT_EQ(GetParam().value.scalarString(), GetParam().expected);
}

// The integral double 3.0 loses its fraction and reads "3", so a whole number looks the same
// whichever kind it arrived as. Strings come without the quotes that jsonString() puts around
// them, an array falls back to its JSON text, and null has no form.
INSTANTIATE_TEST_SUITE_P(
    Forms, JSONValueScalar,
    ::testing::Values(ScalarCase{"IntegralDouble", JSONValue::number(3.0), "3"},
                      ScalarCase{"Half", JSONValue::number(0.5), "0.5"},
                      ScalarCase{"Negative", JSONValue::integer(-12), "-12"},
                      ScalarCase{"False", JSONValue::boolean(false), "false"},
                      ScalarCase{"EmptyArray", JSONValue::array({}), "[]"},
                      ScalarCase{"StringUnquoted", JSONValue::string("a b"), "a b"},
                      ScalarCase{"Null", JSONValue::null(), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ToolInput, ParsesObjectsOnly)
{
    // A well-formed array, empty text and malformed text all end as the same empty input. The
    // caller gets no error and cannot tell these cases from a real empty object.
    EXPECT_TRUE(ToolInput::fromJsonText(QByteArray("[1,2]")).isEmpty());
    EXPECT_TRUE(ToolInput::fromJsonText(QByteArray("")).isEmpty());
    EXPECT_TRUE(ToolInput::fromJsonText(QByteArray("not json")).isEmpty());
    const ToolInput in = ToolInput::fromJsonText(QByteArray(R"({"s":"x","n":5,"a":[1,"b"],"z":null})"));
    // The null member counts as a key, yet reading it below gives nullopt just like a key that is
    // absent. Code that has to tell the two apart must look at keys(), not at the subscript.
    EXPECT_EQ(in.keys().size(), 4);
    EXPECT_EQ(in["n"], "5");
    EXPECT_EQ(in.string("s"), "x");
    EXPECT_EQ(in["a"], "[1,\"b\"]");
    EXPECT_EQ(in["z"], std::nullopt);
    EXPECT_EQ(in["missing"], std::nullopt);
    EXPECT_EQ(ToolInput().jsonString(), "{}");
}

// One row for intValue(). The value is placed under a single key, so the outcome depends on its
// kind and content alone.
struct IntCase
{
    const char *name;
    JSONValue value;
    std::optional<std::int64_t> expected;
};

class ToolInputInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(ToolInputInt, ReadsIntegersLeniently)
{
    const ToolInput in{{"k", GetParam().value}};
    EXPECT_EQ(in.intValue("k"), GetParam().expected);
}

// A string must be a whole number from end to end: one sign is allowed, a space or a trailing
// letter is not. The smallest 64-bit value is a case of its own, because its digits without the
// sign exceed the largest positive one, so reading them first and negating afterwards would
// overflow. Doubles are cut toward zero, 3.9 to 3 and -3.9 to -3, and 1e300 is refused since it
// has no 64-bit counterpart.
INSTANTIATE_TEST_SUITE_P(
    Values, ToolInputInt,
    ::testing::Values(IntCase{"PlusSign", JSONValue::string("+12"), 12},
                      IntCase{"MinusSign", JSONValue::string("-7"), -7},
                      IntCase{"TrailingLetter", JSONValue::string("12a"), std::nullopt},
                      IntCase{"LeadingSpace", JSONValue::string(" 12"), std::nullopt},
                      IntCase{"SignAlone", JSONValue::string("-"), std::nullopt},
                      IntCase{"Empty", JSONValue::string(""), std::nullopt},
                      IntCase{"Int64Min", JSONValue::string("-9223372036854775808"), std::numeric_limits<std::int64_t>::min()},
                      IntCase{"BeyondInt64", JSONValue::string("9223372036854775808"), std::nullopt},
                      IntCase{"DoubleTruncated", JSONValue::number(3.9), 3},
                      IntCase{"NegativeDoubleTruncated", JSONValue::number(-3.9), -3},
                      IntCase{"HugeDouble", JSONValue::number(1e300), std::nullopt},
                      IntCase{"Bool", JSONValue::boolean(true), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ToolInput, ReadsBooleansStrictly)
{
    const ToolInput in{{"t", JSONValue::string("true")}, {"T", JSONValue::string("True")}, {"y", JSONValue::string("yes")},
                       {"one", JSONValue::integer(1)}, {"b", JSONValue::boolean(false)}};
    EXPECT_EQ(in.boolValue("t"), true);
    // The result is an optional, so this check passes for a false that was found and would fail
    // for nullopt. Testing the optional itself for truth would mix up "false" with "has a value".
    EXPECT_EQ(in.boolValue("b"), false);
    EXPECT_EQ(in.boolValue("T"), std::nullopt);
    EXPECT_EQ(in.boolValue("y"), std::nullopt);
    // The integer 1 is not taken for true, just as intValue() does not take true for 1.
    EXPECT_EQ(in.boolValue("one"), std::nullopt);
}

TEST(ToolTypes, JSONFormsHaveTheirKeysAndRequireThem)
{
    const ToolResult result{"c1", "search", "3 hits", true};
    const QJsonObject o = result.toJson();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical and says nothing
    // about the order of the fields.
    EXPECT_EQ(o.keys(), (QStringList{"content", "isError", "toolCallId", "toolName"}));
    EXPECT_EQ(ToolResult::fromJson(o), result);
    QJsonObject lacking = o;
    lacking.remove("isError");
    // A result without isError is refused and not read as a success by default.
    EXPECT_FALSE(ToolResult::fromJson(lacking));

    const ToolCall call{"c1", "f", ToolInput{{"q", JSONValue::integer(1)}}};
    EXPECT_EQ(ToolCall::fromJson(call.toJson()), call);
    // With just the id and the name the call is refused. Missing arguments are not taken to mean
    // an empty ToolInput.
    EXPECT_FALSE(ToolCall::fromJson(QJsonObject{{"id", "c1"}, {"name", "f"}}));
}

TEST(LLMMessage, TextContentJoinsTextPartsOnly)
{
    using Part = LLMMessage::ContentPart;
    const LLMMessage empty(LLMMessage::Role::User, QString());
    // A message built from a null string still holds one content part, so code that looks at the
    // first part finds one.
    EXPECT_EQ(empty.content.size(), 1);
    const LLMMessage mixed(LLMMessage::Role::User, {Part::makeText("a"), Part::makeImage("QQ==", "image/png"), Part::makeText("b")});
    // The image between the two texts leaves no trace in the joined string, neither its data nor a
    // separator.
    EXPECT_EQ(mixed.textContent(), "ab");
    EXPECT_EQ(roleFromRawValue("assistant"), LLMMessage::Role::Assistant);
    EXPECT_EQ(roleFromRawValue("Assistant"), std::nullopt);
}

// One row of the error table: the error as its factory builds it and the exact words a user gets
// to read.
struct ErrorCase
{
    const char *name;
    LLMProviderError error;
    const char *text;
};

class ProviderErrorText : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ProviderErrorText, IsTheFixedText)
{
    EXPECT_EQ(GetParam().error.userMessage(), QString::fromUtf8(GetParam().text));
    // what() has to carry the same words as userMessage(). It returns a C string, so the
    // characters are compared and not the pointers.
    EXPECT_STREQ(GetParam().error.what(), GetParam().text);
}

// invalidResponse has two wordings: the status alone gives "API returned status 429", and with a
// message the text becomes "API error 429: slow down".
INSTANTIATE_TEST_SUITE_P(
    Texts, ProviderErrorText,
    ::testing::Values(ErrorCase{"Unknown", LLMProviderError::unknownProvider("x"), "Unknown provider: x. Check AI Settings."},
                      ErrorCase{"StatusOnly", LLMProviderError::invalidResponse(429), "API returned status 429"},
                      ErrorCase{"StatusMessage", LLMProviderError::invalidResponse(429, "slow down"), "API error 429: slow down"},
                      ErrorCase{"Decoding", LLMProviderError::decodingError("d"), "Failed to decode response: d"},
                      ErrorCase{"Stream", LLMProviderError::streamError("s"), "Stream error: s"},
                      ErrorCase{"Network", LLMProviderError::networkError("n"), "Network error: n"},
                      ErrorCase{"MissingKey", LLMProviderError::missingAPIKey(), "API key not configured. Open AI Settings to add your key."},
                      ErrorCase{"Cancelled", LLMProviderError::cancelled(), "Request cancelled"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ProviderRecords, JSONFormsAndRawValues)
{
    const ProviderConfig plain{"anthropic", "m", {}, {}};
    // Optional settings that are not set leave no key behind; they are not written as null.
    // Reading the shorter object back must therefore give an equal record, which is checked below.
    EXPECT_EQ(plain.toJson().keys(), (QStringList{"model", "providerId"}));
    const ProviderConfig full{"anthropic", "m", 2048, "high"};
    EXPECT_EQ(ProviderConfig::fromJson(full.toJson()), full);
    EXPECT_EQ(ProviderConfig::fromJson(plain.toJson()), plain);
    EXPECT_FALSE(ProviderConfig::fromJson(QJsonObject{{"model", "m"}}));

    const ModelInfo model{"id", "Name", "p", 1000, 100, true, false};
    EXPECT_EQ(ModelInfo::fromJson(model.toJson()), model);
    QJsonObject noVision = model.toJson();
    noVision.remove("supportsVision");
    // Capability flags are required too: a model record without supportsVision is refused instead
    // of being read as false.
    EXPECT_FALSE(ModelInfo::fromJson(noVision));

    EXPECT_EQ(apiFormatFromRawValue("openaiResponses"), APIFormat::OpenAIResponses);
    EXPECT_EQ(apiFormatFromRawValue("openai"), std::nullopt);

    ProviderInfo a;
    a.id = "same";
    a.displayName = "A";
    ProviderInfo b = a;
    b.displayName = "B";
    // Two infos with the same id are equal even though their display names differ. qHash has to
    // follow the same rule, or a QSet or QHash could keep both.
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}

// One row for a URL rule. The rule is a plain function pointer, so one test body can drive
// chatURL, modelsURL and apiBase alike.
struct UrlCase
{
    const char *name;
    QUrl (*rule)(const QUrl &);
    const char *in;
    const char *out;
};

class LocalURLRules : public ::testing::TestWithParam<UrlCase> {};

TEST_P(LocalURLRules, Apply)
{
    EXPECT_EQ(GetParam().rule(QUrl(GetParam().in)).toString(), QString::fromUtf8(GetParam().out));
}

// A single slash at the end of the base is absorbed, so "/v1" and "/v1/" give the same chat
// address. Just one is absorbed: "/v1//" keeps its other slash and becomes "/v1//models". apiBase
// undoes chatURL by cutting the full "/chat/completions" ending and leaves "/v1/completions" as it
// is.
INSTANTIATE_TEST_SUITE_P(
    Rules, LocalURLRules,
    ::testing::Values(UrlCase{"ChatNoSlash", LocalProviderURL::chatURL, "http://localhost:8080/v1", "http://localhost:8080/v1/chat/completions"},
                      UrlCase{"ChatOneSlash", LocalProviderURL::chatURL, "http://localhost:8080/v1/", "http://localhost:8080/v1/chat/completions"},
                      UrlCase{"ModelsTwoSlashes", LocalProviderURL::modelsURL, "http://h/v1//", "http://h/v1//models"},
                      UrlCase{"Models", LocalProviderURL::modelsURL, "http://h:1/api", "http://h:1/api/models"},
                      UrlCase{"ApiBase", LocalProviderURL::apiBase, "http://h/v1/chat/completions", "http://h/v1"},
                      UrlCase{"ApiBaseOtherPath", LocalProviderURL::apiBase, "http://h/v1/completions", "http://h/v1/completions"}),
    [](const auto &info) { return std::string(info.param.name); });
