// The SKILL.md front matter, the name rule, "order" values, the strict
// UTF-8 reading of skill files and the skill.json decoder and encoder.
#include "QtPrinters.h"
#include "VeskAgent/skills/BuiltInSkillLoader.h"
#include "VeskAgent/skills/FrontmatterParser.h"
#include "VeskAgent/skills/SkillFiles.h"
#include "VeskAgent/skills/SkillLoader.h"
#include "VeskAgent/skills/SkillManifest.h"
#include "platform/core/Text.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace vesk::agent {
// Readable front matter in failure messages.
inline void PrintTo(const FrontmatterResult &result, std::ostream *out)
{
    *out << "{";
    // QMap iterates in key order, so two failure messages list the same fields in the same order
    // and can be compared by eye. The comma after each pair also parts the last field from the
    // body, and an empty map prints just the body.
    for (auto it = result.frontmatter.cbegin(); it != result.frontmatter.cend(); ++it)
        *out << '"' << it.key().toStdString() << "\": \"" << it.value().toStdString() << "\", ";
    *out << "body: \"" << result.body.toStdString() << "\"}";
}
} // namespace vesk::agent

namespace skill_format_test_suite {

using namespace vesk::agent;
using Fields = QMap<QString, QString>;

// ---- front matter ---------------------------------------------------------

struct FrontmatterCase
{
    // Ends up as the last part of the test's name through the lambda under the table, so it must
    // be unique within the table and made of letters, digits or underscores, as GoogleTest
    // demands.
    const char *name;
    // Text that is already decoded: line breaks such as U+0085 arrive here as characters, not as
    // bytes.
    QString content;
    // No value means that the text has no front matter at all. That differs from front matter
    // without fields: two delimiters in a row give an empty map and a body.
    std::optional<FrontmatterResult> expected;
};

// The body defaults to empty, which is what a text ending at its closing delimiter gives. Both
// arguments are taken by value so that they can be moved into the result.
FrontmatterResult fm(Fields fields, QString body = {})
{
    return FrontmatterResult{std::move(fields), std::move(body)};
}

// Holds no state, since parsing is a static call on a string. The class exists to tie the table of
// cases to the test.
class FrontmatterTest : public ::testing::TestWithParam<FrontmatterCase>
{
};

// Compares the whole optional, so one check covers "no front matter" as well as the exact set of
// keys, their values and the body. A key too many fails just as a missing one does.
TEST_P(FrontmatterTest, Parses)
{
    EXPECT_EQ(FrontmatterParser::parse(GetParam().content), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FrontmatterTest,
    ::testing::Values(
        FrontmatterCase{"Plain", "---\nname: pdf\ndescription: Work with PDFs\n---\n# PDF\n\nSteps.",
                        fm({{"name", "pdf"}, {"description", "Work with PDFs"}}, "# PDF\n\nSteps.")},
        FrontmatterCase{"TrailingBlanksOnDelimiters", "---  \nname: a\n---\t \nBody",
                        fm({{"name", "a"}}, "Body")},
        FrontmatterCase{"UnicodeSpacesTrimmed", QString::fromUtf8("\u00a0---\nname:\u3000a\u2003\n---"),
                        fm({{"name", "a"}})},
        FrontmatterCase{"FourHyphensDoNotOpen", "----\nname: a\n---\nx", std::nullopt},
        FrontmatterCase{"FourHyphensDoNotClose", "---\nname: a\n----\nb: c\n---\nbody",
                        fm({{"name", "a"}, {"b", "c"}}, "body")},
        FrontmatterCase{"NoClosingLine", "---\nname: a\ndescription: b\ntitle: c\n", std::nullopt},
        FrontmatterCase{"EmptyFirstLine", "\n---\nname: a\n---\nbody", std::nullopt},
        // Built by hand: QString::fromUtf8 would drop the mark.
        FrontmatterCase{"ByteOrderMarkBeforeDelimiter", QChar(0xFEFF) + QStringLiteral("---\nname: a\n---\nbody"),
                        std::nullopt},
        FrontmatterCase{"EmptyText", "", std::nullopt},
        FrontmatterCase{"TwoDelimitersInARow", "---\n---\nThe body\nmore", fm({}, "The body\nmore")},
        FrontmatterCase{"CapitalKey", "---\nDescription: d\n---\n", fm({{"description", "d"}})},
        FrontmatterCase{"NestedMapping", "---\nmetadata:\n  author: me\n---\n",
                        fm({{"metadata", ""}, {"author", "me"}})},
        FrontmatterCase{"ListItemsDropped", "---\ntags:\n  - one\n  - two\n---\n", fm({{"tags", ""}})},
        FrontmatterCase{"BlockScalar", "---\ndescription: |\n  first line\n  second: with colon\n---\n",
                        fm({{"description", "|"}, {"second", "with colon"}})},
        FrontmatterCase{"DoubleQuoted", "---\nd: \"say \\\"hi\\\" \\\\ and \\n\"\n---",
                        fm({{"d", "say \"hi\" \\ and \\n"}})},
        FrontmatterCase{"SingleQuoted", "---\nd: 'it''s'\n---", fm({{"d", "it's"}})},
        FrontmatterCase{"LoneQuoteUnchanged", "---\nd: \"\n---", fm({{"d", "\""}})},
        FrontmatterCase{"UnmatchedQuoteUnchanged", "---\nd: \"abc\n---", fm({{"d", "\"abc"}})},
        FrontmatterCase{"EmptyQuotes", "---\nd: \"\"\n---", fm({{"d", ""}})},
        FrontmatterCase{"HashInValueKept", "---\nd: a # b\n---", fm({{"d", "a # b"}})},
        FrontmatterCase{"CommentLine", "---\n# name: x\n  # also: this\n---", fm({})},
        FrontmatterCase{"ColonsInValueNoBlank", "---\nurl:http://h:80/x\n---", fm({{"url", "http://h:80/x"}})},
        FrontmatterCase{"EmptyKeySkipped", "---\n : v\n---", fm({})},
        FrontmatterCase{"LaterKeyWins", "---\nname: one\nNAME: two\n---", fm({{"name", "two"}})},
        FrontmatterCase{"CrLf", "---\r\nname: a\r\n---\r\nline one\r\nline two\r\n",
                        fm({{"name", "a"}}, "line one\n\nline two")},
        FrontmatterCase{"NextLineBreaks", QString::fromUtf8("---\u0085name: a\u0085---\u0085body"),
                        fm({{"name", "a"}}, "body")},
        FrontmatterCase{"LineAndParagraphSeparators", QString::fromUtf8("---\u2028name: a\u2029---\u2028x\u2029y"),
                        fm({{"name", "a"}}, "x\ny")},
        FrontmatterCase{"VerticalTabAndFormFeed", "---\vname: a\f---\nbody", fm({{"name", "a"}}, "body")},
        FrontmatterCase{"OtherBreaksAfterLineFeedsInBody", QString::fromUtf8("---\n---\nab\ncd\vef\u0085g\rh"),
                        fm({}, "ab\ncd\nef\ng\nh")},
        FrontmatterCase{"BodyTrimmed", "---\n---\n\n \t body text \n\n", fm({}, "body text")}),
    [](const auto &info) { return std::string(info.param.name); });

// Calls the helper directly, because these inputs are about quote characters alone and need no
// delimiters or keys around them.
TEST(FrontmatterUnquoteTest, OnlyWholeQuotesAndTheirEscapes)
{
    // A single character cannot be both the opening and the closing quote. Checking just the first
    // and last character would strip it, so the length matters too.
    EXPECT_EQ(FrontmatterParser::unquote(QStringLiteral("'")), QStringLiteral("'"));
    // Two quotes hold nothing between them. The comparison with a null QString passes for any
    // empty string, as Qt treats null and empty as equal here.
    EXPECT_EQ(FrontmatterParser::unquote(QStringLiteral("''")), QString());
    // The closing quote must be of the same kind as the opening one, otherwise the text stays as
    // it is, both marks included.
    EXPECT_EQ(FrontmatterParser::unquote(QStringLiteral("'a\"")), QStringLiteral("'a\""));
    // Backslash-quote first, then backslash-backslash: \\" stays \" after both.
    EXPECT_EQ(FrontmatterParser::unquote(QStringLiteral("\"\\\\\"\"")), QStringLiteral("\\\""));
}

// ---- names ----------------------------------------------------------------

struct NameCase
{
    // Used as the suffix of the test's name, hence the words for cases whose input could not
    // appear in one, such as a blank or a dot.
    const char *name;
    // The name under test is passed straight to the check, with no front matter and no folder
    // involved.
    QString skillName;
    bool valid;
};

// Needs no set-up because the rule is a static function of the name alone.
class SkillNameTest : public ::testing::TestWithParam<NameCase>
{
};

// Asks just for yes or no. The message that the recursive loader gives for a refused name is
// covered with the loader's own cases.
TEST_P(SkillNameTest, FollowsTheRule)
{
    EXPECT_EQ(SkillLoader::isValidSkillName(GetParam().skillName), GetParam().valid);
}

// The limit of 64 counts characters, not UTF-16 units: U+1D41A takes two units, so 64 of them make
// 128 units and still pass, while 65 fail. Letters must be lowercase, which leaves out scripts
// without case, yet decimal digits of other scripts are accepted and a superscript two is not. A
// hyphen may stand only singly and between other characters.
INSTANTIATE_TEST_SUITE_P(
    Names, SkillNameTest,
    ::testing::Values(NameCase{"SixtyFourLetters", QString(64, QLatin1Char('a')), true},
                      NameCase{"SixtyFiveLetters", QString(65, QLatin1Char('a')), false},
                      NameCase{"SixtyFourAccented", QString(64, QChar(0xE9)), true},
                      NameCase{"SixtyFiveAccented", QString(65, QChar(0xE9)), false},
                      // Two UTF-16 units each, one character each.
                      NameCase{"SixtyFourOutsideTheBasicPlane", QString::fromUtf8("\U0001D41A").repeated(64), true},
                      NameCase{"SixtyFiveOutsideTheBasicPlane", QString::fromUtf8("\U0001D41A").repeated(65), false},
                      NameCase{"InnerHyphen", "pdf-tools", true},
                      NameCase{"Digits", "web2pdf", true},
                      NameCase{"PrecomposedAccent", QString::fromUtf8("résumé"), true},
                      NameCase{"LettersWithoutCase", QString::fromUtf8("كتب"), false},
                      NameCase{"ArabicIndicDigit", QString::fromUtf8("a٣"), true},
                      NameCase{"LowercaseOutsideTheBasicPlane", QString::fromUtf8("\U0001D41A\U0001D41B"), true},
                      NameCase{"SuperscriptDigit", QString::fromUtf8("a²"), false},
                      NameCase{"Empty", "", false},
                      NameCase{"LeadingHyphen", "-pdf", false},
                      NameCase{"TrailingHyphen", "pdf-", false},
                      NameCase{"DoubleHyphen", "pdf--tools", false},
                      NameCase{"Capital", "Summarize", false},
                      NameCase{"Underscore", "pdf_tools", false},
                      NameCase{"Blank", "pdf tools", false},
                      NameCase{"Dot", "pdf.tools", false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- order ----------------------------------------------------------------

struct OrderCase
{
    const char *name;
    // The value as front matter would hand it over, always text, with no number type in between.
    QString text;
    // For text that is no whole number in range this is 99, the same place a skill without an
    // order gets.
    qint64 order;
};

// Stateless like the other tables' classes, as the conversion depends on nothing but its text.
class SkillOrderTest : public ::testing::TestWithParam<OrderCase>
{
};

// The conversion has no failure result: a bad value gives 99 and cannot be told from a written
// "99".
TEST_P(SkillOrderTest, ReadsWholeNumbersOnly)
{
    EXPECT_EQ(BuiltInSkillLoader::orderValue(GetParam().text), GetParam().order);
}

// Covers both ends of the 64-bit range. 9223372036854775807 is kept, and one more gives 99 instead
// of being clamped to the largest value. The smallest value is taken from numeric_limits because
// C++ reads -9223372036854775808 as a minus sign before a number that does not fit in a signed
// 64-bit type. Only ASCII digits count here, unlike in skill names.
INSTANTIATE_TEST_SUITE_P(
    Values, SkillOrderTest,
    ::testing::Values(OrderCase{"Three", "3", 3}, OrderCase{"Ten", "10", 10}, OrderCase{"MinusOne", "-1", -1},
                      OrderCase{"PlusSign", "+7", 7}, OrderCase{"Fraction", "2.5", 99},
                      OrderCase{"Word", "two", 99}, OrderCase{"Empty", "", 99}, OrderCase{"SignAlone", "-", 99},
                      OrderCase{"InnerBlank", "1 2", 99}, OrderCase{"Hex", "0x10", 99},
                      OrderCase{"NonAsciiDigit", QString::fromUtf8("٣"), 99},
                      OrderCase{"Largest", "9223372036854775807", 9223372036854775807LL},
                      OrderCase{"TooLarge", "9223372036854775808", 99},
                      OrderCase{"Smallest", "-9223372036854775808", std::numeric_limits<qint64>::min()}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- lines and text -------------------------------------------------------

TEST(SkillTextTest, SevenNewlineCharactersEachEndALine)
{
    EXPECT_EQ(vesk::text::splitLines(QString::fromUtf8("a\nb\vc\fd\re\u0085f\u2028g\u2029h")),
              QStringList({"a", "b", "c", "d", "e", "f", "g", "h"}));
    // CR LF is not joined into one break: CR ends "a", then LF ends an empty line. The front
    // matter table relies on this where its CRLF body gains an empty line.
    EXPECT_EQ(vesk::text::splitLines(QStringLiteral("a\r\nb")), QStringList({"a", "", "b"}));
    // Empty text is one empty line, not an empty list, so a caller can look at the first line
    // without a check for length.
    EXPECT_EQ(vesk::text::splitLines(QString()), QStringList({""}));
    // A break at the very end opens one more line, which is empty. Splitting therefore gives one
    // part more than there are breaks.
    EXPECT_EQ(vesk::text::splitLines(QStringLiteral("a\n")), QStringList({"a", ""}));
}

// Strict means that one bad sequence makes the whole text unreadable, where QString::fromUtf8
// would put in a replacement character and carry on.
TEST(SkillTextTest, StrictUtf8KeepsTheByteOrderMark)
{
    // The mark survives as U+FEFF, so the front matter parser sees it before the hyphens and finds
    // no opening delimiter. Dropping it here would make such files load.
    EXPECT_EQ(skillfiles::decodeUtf8(QByteArray("\xEF\xBB\xBF---")), QChar(0xFEFF) + QStringLiteral("---"));
    EXPECT_EQ(skillfiles::decodeUtf8(QByteArray("caf\xC3\xA9")), QString::fromUtf8("café"));
    // The length must be given, since a constructor that measures the literal itself would stop at
    // the zero byte: 3 letters, 1 zero and 6 letters make 10.
    EXPECT_EQ(skillfiles::decodeUtf8(QByteArray("nul\0inside", 10)), QString::fromLatin1("nul\0inside", 10));
    // The byte 0xFF occurs nowhere in valid UTF-8, so the sound text around it cannot save the
    // result.
    EXPECT_FALSE(skillfiles::decodeUtf8(QByteArray("bad \xFF byte")));
    EXPECT_FALSE(skillfiles::decodeUtf8(QByteArray("cut off \xC3")));    // a sequence cut at the end
    // Read loosely, these two bytes would give U+002F, a slash, which has to be written as a
    // single byte.
    EXPECT_FALSE(skillfiles::decodeUtf8(QByteArray("\xC0\xAF")));        // overlong
    EXPECT_FALSE(skillfiles::decodeUtf8(QByteArray("\xED\xA0\x80")));    // an encoded surrogate
}

// ---- manifest -------------------------------------------------------------

using Decoded = std::variant<SkillManifest, QString>;

// One table serves both outcomes of decoding, so a faulty manifest sits next to a good one of the
// same shape.
struct ManifestCase
{
    const char *name;
    // Raw bytes as they would stand in the file, so the JSON parser's own failures are covered
    // along with those of the fields.
    QByteArray json;
    // Holds either the manifest to get or the exact message. Which of the two it holds also tells
    // the test which outcome to demand.
    Decoded expected;
};

// Sets a single field and leaves the others absent, so a decoder that filled in a default
// elsewhere would fail the comparison.
SkillManifest withEnabled(bool enabled)
{
    SkillManifest manifest;
    manifest.enabled = enabled;
    return manifest;
}

// Takes an optional because a missing "required" must stay missing after decoding and must not
// turn into true.
SkillManifest withEnv(std::optional<bool> required)
{
    SkillManifest manifest;
    // The empty braces leave the bins absent, which is not the same as an empty list of bins. The
    // middle slot is the description, absent as well.
    manifest.requirements = SkillRequirements{std::vector<EnvRequirement>{{"API_KEY", std::nullopt, required}}, {}};
    return manifest;
}

// Names an executable whose only way to be installed is npm. The other three ways stay absent
// instead of becoming empty strings.
SkillManifest withNpmOnly()
{
    BinRequirement bin;
    bin.name = QStringLiteral("tool");
    bin.install = InstallMethod{std::nullopt, QStringLiteral("tool-pkg"), std::nullopt, std::nullopt};
    SkillManifest manifest;
    manifest.requirements = SkillRequirements{std::nullopt, std::vector<BinRequirement>{bin}};
    return manifest;
}

// The result expected from JSON with extra keys at several levels: they vanish without a message
// and leave the known fields intact.
SkillManifest withUnknownKeys()
{
    SkillManifest manifest;
    manifest.icon = SkillIcon{SkillIcon::Kind::url, QStringLiteral("https://x/i.png")};
    // The links are present but empty. The JSON has a "links" object, so the value exists, while
    // the one key inside it is unknown and dropped.
    manifest.author = SkillAuthor{QStringLiteral("Ann"), std::nullopt, SkillAuthorLinks{}};
    return manifest;
}

class ManifestDecodeTest : public ::testing::TestWithParam<ManifestCase>
{
};

// Checks first which alternative came back and only then its content, as std::get throws when the
// variant holds the other one.
TEST_P(ManifestDecodeTest, Decodes)
{
    const Decoded decoded = SkillManifest::decode(GetParam().json);
    // Gives a null pointer when the case expects a manifest, which is how the test picks its
    // branch.
    if (const auto *fault = std::get_if<QString>(&GetParam().expected)) {
        // Has to stop the test on failure, or the next line would ask for a message that is not
        // there.
        ASSERT_TRUE(std::holds_alternative<QString>(decoded));
        EXPECT_EQ(std::get<QString>(decoded), *fault);
    } else {
        // The streamed text is evaluated only when the assertion fails. At that point the variant
        // does hold the message, so the std::get on the right cannot throw.
        ASSERT_TRUE(std::holds_alternative<SkillManifest>(decoded)) << std::get<QString>(decoded).toStdString();
        // Compared through a plain truth check, so no printer is needed for the manifest. A
        // failure then says that the two differ, not in which field.
        EXPECT_TRUE(std::get<SkillManifest>(decoded) == std::get<SkillManifest>(GetParam().expected));
    }
}

// Messages name the faulty place by its path, with list positions counted from zero: the second
// bin without a name is "requires.bins[1].name". A null member counts as absent, so it is an error
// only where the member is required, but a null inside a list is an element of the wrong type.
// Unknown keys are ignored, whereas a known key of the wrong type makes the whole manifest fail.
INSTANTIATE_TEST_SUITE_P(
    Files, ManifestDecodeTest,
    ::testing::Values(
        ManifestCase{"EmptyObjectHasEveryFieldAbsent", "{}", SkillManifest{}},
        ManifestCase{"EnabledFalse", R"({"enabled": false})", withEnabled(false)},
        ManifestCase{"EnabledAsText", R"({"enabled": "no"})", QStringLiteral("'enabled' must be a boolean")},
        ManifestCase{"NullsCountAsAbsent",
                     R"({"name": null, "icon": null, "enabled": null, "requires": {"env": null}, "author": null})",
                     [] {
                         // The "requires" object itself is there, so the requirements exist with
                         // nothing in them, although its "env" is null. The lambda is called on
                         // the spot because a table entry needs a finished value.
                         SkillManifest m;
                         m.requirements = SkillRequirements{};
                         return m;
                     }()},
        ManifestCase{"NullForARequiredName", R"({"author": {"name": null}})",
                     QStringLiteral("'author.name' is missing")},
        ManifestCase{"NullElement", R"({"requires": {"bins": [null]}})",
                     QStringLiteral("'requires.bins[0]' must be an object")},
        ManifestCase{"IconTypeWithCapital", R"({"name": "x", "icon": {"type": "Symbol", "value": "star"}})",
                     QStringLiteral("Unknown icon type 'Symbol'. Expected symbol, url, or file.")},
        ManifestCase{"IconWithoutValue", R"({"icon": {"type": "symbol"}})", QStringLiteral("'icon.value' is missing")},
        ManifestCase{"EnvWithoutRequiredCountsAsRequired", R"({"requires": {"env": [{"name": "API_KEY"}]}})",
                     withEnv(std::nullopt)},
        ManifestCase{"EnvNotRequired", R"({"requires": {"env": [{"name": "API_KEY", "required": false}]}})",
                     withEnv(false)},
        ManifestCase{"EnvWithoutName", R"({"requires": {"env": [{"description": "d"}]}})",
                     QStringLiteral("'requires.env[0].name' is missing")},
        ManifestCase{"BinWithoutName", R"({"requires": {"bins": [{"name": "a"}, {"description": "no name"}]}})",
                     QStringLiteral("'requires.bins[1].name' is missing")},
        ManifestCase{"NpmOnlyInstall", R"({"requires": {"bins": [{"name": "tool", "install": {"npm": "tool-pkg"}}]}})",
                     withNpmOnly()},
        ManifestCase{"SearchPathsHoldText", R"({"requires": {"bins": [{"name": "t", "searchPaths": ["~/bin/t", 3]}]}})",
                     QStringLiteral("'requires.bins[0].searchPaths[1]' must be a string")},
        ManifestCase{"UnknownKeysAtEveryLevel",
                     R"({"extra": 1, "icon": {"type": "url", "value": "https://x/i.png", "size": 3},
                         "author": {"name": "Ann", "age": 3, "links": {"mastodon": "@a"}}})",
                     withUnknownKeys()},
        ManifestCase{"VersionAsNumber", R"({"version": 2})", QStringLiteral("'version' must be a string")},
        ManifestCase{"RequiresAsArray", R"({"requires": []})", QStringLiteral("'requires' must be an object")},
        ManifestCase{"TopLevelArray", R"([{"name": "x"}])", QStringLiteral("the top level must be an object")},
        ManifestCase{"NotJson", "name: x", QStringLiteral("not valid JSON (illegal value at offset 1)")},
        ManifestCase{"Empty", "", QStringLiteral("not valid JSON (illegal value at offset 0)")}),
    [](const auto &info) { return std::string(info.param.name); });

// A round trip cannot notice a key that encoder and decoder both misname, so a few keys are also
// checked by their literal names.
TEST(ManifestEncodeTest, RoundTripsEveryFieldAndLeavesOutAbsentOnes)
{
    SkillManifest full;
    full.name = QStringLiteral("pdf");
    full.description = QStringLiteral("Work with PDFs");
    full.icon = SkillIcon{SkillIcon::Kind::file, QStringLiteral("icon.png")};
    // Mixes present and absent links, so that the trip also shows that an absent one does not come
    // back as an empty string.
    full.author = SkillAuthor{QStringLiteral("Ann"), QStringLiteral("Writes tools"),
                              SkillAuthorLinks{QStringLiteral("@ann"), QStringLiteral("ann"), std::nullopt,
                                               std::nullopt, QStringLiteral("@annyt")}};
    // Plain text at this level. Turning it into a context mode, or into nothing when it is
    // unknown, is left to the loaders.
    full.contextMode = QStringLiteral("selectedText");
    full.disableModelInvocation = true;
    BinRequirement bin{QStringLiteral("pdftool"), QStringLiteral("Converts"),
                       std::vector<QString>{QStringLiteral("~/bin/pdftool"), QStringLiteral("/opt/pdftool")},
                       InstallMethod{QStringLiteral("pdftool"), std::nullopt, QStringLiteral("pdftool"),
                                     QStringLiteral("https://example.org/pdftool.tar.gz")},
                       std::vector<QString>{QStringLiteral("--version")}};
    // Here both lists are present, while the sparse manifest further down has only one of them.
    full.requirements = SkillRequirements{
        std::vector<EnvRequirement>{{QStringLiteral("KEY"), QStringLiteral("the key"), false}},
        std::vector<BinRequirement>{bin}};
    full.version = QStringLiteral("1.2.0");
    // An explicit false must be written out. If it were left out like an absent value, the skill
    // would come back enabled.
    full.enabled = false;

    // Goes through bytes instead of handing the object over, so the decoder reads just what a file
    // would contain.
    const QByteArray json = QJsonDocument(full.toJson()).toJson();
    const Decoded back = SkillManifest::decode(json);
    ASSERT_TRUE(std::holds_alternative<SkillManifest>(back)) << std::get<QString>(back).toStdString();
    EXPECT_TRUE(std::get<SkillManifest>(back) == full);
    // The member is called requirements but the key is "requires", a word that C++20 reserves and
    // that cannot name a member.
    EXPECT_TRUE(full.toJson().contains(QStringLiteral("requires")));
    EXPECT_EQ(full.toJson().value(QStringLiteral("icon")).toObject().value(QStringLiteral("type")),
              QStringLiteral("file"));

    // Absent fields get no key at all. Writing them as null would decode the same way but would
    // clutter the file.
    EXPECT_TRUE(SkillManifest{}.toJson().isEmpty());
    SkillManifest sparse;
    sparse.requirements = SkillRequirements{std::nullopt, std::vector<BinRequirement>{{QStringLiteral("t")}}};
    // Compares the exact text, so a stray "env": null or an empty "install" object would show.
    // Only the bin's name was given, hence a single key inside it.
    EXPECT_EQ(QJsonDocument(sparse.toJson()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"requires":{"bins":[{"name":"t"}]}})"));
}

} // namespace skill_format_test_suite
