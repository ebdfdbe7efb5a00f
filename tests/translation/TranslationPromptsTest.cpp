// The prompt texts against the fixture copied from the prompt document by
// scripts/copy-translation-prompts, byte for byte, one row per case.

#include "library/model/LibraryItem.h"
#include "support/TempHome.h"
#include "translation/TranslationPrompts.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::translation;

namespace {

const QJsonObject &fixture()
{
    // Read once, on the first call, and shared by all tests of the process. If the file does not
    // open, the expectation fails without stopping the test; the object is then empty and expand()
    // reports each row it misses by name.
    static const QJsonObject object = [] {
        QFile file(test::sourceDir() + QStringLiteral("/tests/fixtures/translation/prompt-texts.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    return object;
}

// The fixture row `name` with its values put in.
QString expand(const QString &name, const QHash<QString, QString> &values)
{
    // A row is a list of tokens: one with "text" is copied as it stands, one with "var" is
    // replaced from `values`. A misspelt row name gives an empty list, which fails here by name
    // instead of passing as an empty text. Inserted values are not expanded in turn.
    const QJsonArray tokens = fixture().value(name).toArray();
    EXPECT_FALSE(tokens.isEmpty()) << name.toStdString();
    QString out;
    for (const QJsonValue &token : tokens) {
        const QJsonObject t = token.toObject();
        if (t.contains(QStringLiteral("text")))
            out += t.value(QStringLiteral("text")).toString();
        else {
            const QString var = t.value(QStringLiteral("var")).toString();
            // Without this check a forgotten variable would turn into an empty string unnoticed.
            // Values a row does not use are not reported, so one map can serve several rows.
            EXPECT_TRUE(values.contains(var)) << name.toStdString() << " needs " << var.toStdString();
            out += values.value(var);
        }
    }
    return out;
}

QString suffix(const QString &context)
{
    // With no context the variable K becomes empty and the contextSuffix row is not read, so its
    // fixed wording cannot end up around nothing.
    return context.isEmpty() ? QString() : expand(QStringLiteral("contextSuffix"), {{QStringLiteral("C"), context}});
}

// `name` becomes part of the test's name through the generator at the end of the table, so it must
// be unique there and made of letters and digits, as googletest demands of parameter names.
struct PromptCase
{
    const char *name;
    TranslationLanguage source;
    TranslationLanguage target;
    QString text;
    QString context;
    const char *variant; // fixture row prefix
};

// Googletest finds this by the argument's namespace and shows the case name in a failure; without
// it, it would print the raw bytes of the struct.
void PrintTo(const PromptCase &c, std::ostream *os) { *os << c.name; }

class PromptTable : public ::testing::TestWithParam<PromptCase>
{
};

TEST_P(PromptTable, MatchesTheCopiedTextsByteForByte)
{
    const PromptCase &c = GetParam();
    // The label for an automatic source is a fixture text of its own, because englishName() gives
    // just "Auto" for it.
    const QString s = c.source == TranslationLanguage::autoDetect
                          ? expand(QStringLiteral("sourceLabelAuto"), {})
                          : englishName(c.source);
    const QHash<QString, QString> values{{QStringLiteral("T"), englishName(c.target)},
                                         {QStringLiteral("S"), s},
                                         {QStringLiteral("X"), c.text},
                                         {QStringLiteral("K"), suffix(c.context)}};
    const TranslationPrompt prompt = translationPrompt(c.source, c.target, c.text, c.context);
    const QString variant = QString::fromUtf8(c.variant);
    // The variant is the expected choice: with "word" the rows compared are "word.system" and
    // "word.user". If the code under test picks another variant, the texts differ and the case
    // fails.
    EXPECT_EQ(prompt.systemPrompt, expand(variant + QStringLiteral(".system"), values));
    EXPECT_EQ(prompt.userMessage, expand(variant + QStringLiteral(".user"), values));
    // contains() is true for an empty string, so the check makes sense only when there is a
    // context.
    if (!c.context.isEmpty())
        EXPECT_FALSE(prompt.systemPrompt.contains(c.context)) << "the document line is the user message's only";
}

using L = TranslationLanguage;
// The two sides of the one-word limit: 30 letters are still a word, 31 are not.
const QString thirty = QString(30, u'a');
const QString thirtyOne = QString(31, u'a');

// The rows pin how the variant is chosen. The same language on both sides polishes, even for
// Chinese, but Auto to Auto translates. Otherwise a single word and longer text differ, and
// Chinese targets, the classical one included, have wording of their own. In the last row the
// emoji is three code points joined into one visible character: 29 letters plus it make 34 UTF-16
// units and 32 code points, but 30 characters as a reader counts them, so "word" is right only if
// the length is counted that way.
INSTANTIATE_TEST_SUITE_P(
    Prompts, PromptTable,
    ::testing::Values(
        PromptCase{"EnglishToEnglishPolishes", L::en, L::en, QStringLiteral("Hello there"), {}, "polish"},
        PromptCase{"ChinesePairPolishesInEnglish", L::zhHans, L::zhHans, QStringLiteral("你好世界"), {}, "polish"},
        PromptCase{"AutoToAutoIsNoPolish", L::autoDetect, L::autoDetect, QStringLiteral("Hello there"), {},
                   "translation"},
        PromptCase{"OneWordIntoFrench", L::en, L::fr, QStringLiteral("serendipity"), {}, "word"},
        PromptCase{"TwoWordsIntoFrench", L::autoDetect, L::fr, QStringLiteral("two words"), {}, "translation"},
        PromptCase{"ThirtyCharactersAreOneWord", L::en, L::de, thirty, {}, "word"},
        PromptCase{"ThirtyOneCharactersAreNot", L::en, L::de, thirtyOne, {}, "translation"},
        PromptCase{"LineBreakWithoutSpaceIsOneWord", L::en, L::fr, QStringLiteral("line\nbreak"), {}, "word"},
        PromptCase{"WordIntoChinese", L::en, L::zhHant, QStringLiteral("ubiquitous"), {}, "wordChinese"},
        PromptCase{"ClassicalChineseSentence", L::en, L::lzh, QStringLiteral("The rain falls softly."), {},
                   "translationChinese"},
        PromptCase{"AutoSourceIntoChinese", L::autoDetect, L::zhHans, QStringLiteral("The rain falls."),
                   QStringLiteral("Document: Field Notes | Type: pdf"), "translationChinese"},
        PromptCase{"ContextOfOnlyTheType", L::en, L::fr, QStringLiteral("a sentence here"),
                   QStringLiteral("Type: pdf"), "translation"},
        PromptCase{"EmojiAndCombiningMarksAtTheLimit", L::en, L::fr,
                   QString(29, u'e') + QStringLiteral("\U0001F469\u200D\U0001F52C"), {}, "word"}),
    [](const ::testing::TestParamInfo<PromptCase> &info) { return std::string(info.param.name); });

TEST(Prompts, NoContextLeavesNoBracketedLine)
{
    const TranslationPrompt prompt = translationPrompt(L::en, L::fr, QStringLiteral("two words"), {});
    // The text follows the colon and one blank line directly, so a leftover context line or stray
    // space between them would fail.
    EXPECT_TRUE(prompt.userMessage.endsWith(QStringLiteral(":\n\ntwo words")));
}

// This holds independently of the fixture: wrong punctuation in both the code and the copied texts
// would still fail. The escapes keep lookalikes apart, since U+FF1A is the full-width colon and
// not the ASCII one, while the quotes around the two Han characters are plain ASCII.
TEST(Prompts, ChineseWordingUsesFullWidthColonsAndAsciiQuotes)
{
    const TranslationPrompt prompt = translationPrompt(L::en, L::zhHans, QStringLiteral("two words"), {});
    EXPECT_TRUE(prompt.systemPrompt.contains(QStringLiteral("\"\u91CD\u5851\"")));
    EXPECT_TRUE(prompt.userMessage.contains(QStringLiteral("\uFF1A\n\n")));
}

// The space character is what separates words here. A whole Han sentence without one counts as a
// word, and so does text with a tab inside, just as the line break does in the prompt table.
TEST(Prompts, HanPhraseWithoutSpacesCountsAsOneWord)
{
    EXPECT_TRUE(isSingleWord(QStringLiteral("这是一个没有空格的句子")));
    EXPECT_FALSE(isSingleWord(QStringLiteral("two  words")));
    EXPECT_TRUE(isSingleWord(QStringLiteral("tab\tinside")));
}

struct ContextCase
{
    const char *name;
    // Empty when there is no document; the expected text is then empty too, and a null QString
    // compares equal to an empty one.
    std::optional<LibraryItem> item;
    QString expected;
};

void PrintTo(const ContextCase &c, std::ostream *os) { *os << c.name; }

LibraryItem item(const QString &title, const QString &author, std::optional<ContentType> type)
{
    LibraryItem i;
    i.title = title;
    i.author = author;
    // The primary attachment is put second, behind an audio one, so code that simply took the
    // first would report audio. Without a type no attachment is added, which exercises the default
    // type.
    if (type) {
        Attachment other;
        other.contentType = ContentType::audio;
        Attachment primary;
        primary.contentType = *type;
        primary.isPrimary = true;
        i.attachments = {other, primary};
    }
    return i;
}

class ContextTable : public ::testing::TestWithParam<ContextCase>
{
};

TEST_P(ContextTable, DescribesTheDocument)
{
    EXPECT_EQ(documentContext(GetParam().item), GetParam().expected);
}

// Parts are joined by " | ", and a missing title or author drops out along with its label and
// separator. With no attachment the type reads "pdf", as OnlyTheType expects.
INSTANTIATE_TEST_SUITE_P(
    Prompts, ContextTable,
    ::testing::Values(ContextCase{"NoItem", std::nullopt, {}},
                      ContextCase{"OnlyTheType", item({}, {}, std::nullopt), QStringLiteral("Type: pdf")},
                      ContextCase{"TitleWithoutAuthor", item(QStringLiteral("Field Notes"), {}, ContentType::pdf),
                                  QStringLiteral("Document: Field Notes | Type: pdf")},
                      ContextCase{"PrimaryAttachmentGivesTheType",
                                  item(QStringLiteral("Notes"), QStringLiteral("Ada"), ContentType::markdown),
                                  QStringLiteral("Document: Notes | Author: Ada | Type: markdown")}),
    [](const ::testing::TestParamInfo<ContextCase> &info) { return std::string(info.param.name); });

// Only the accent and the sentence vary; the test itself fixes the word and the target language.
// An empty sentence stands for a word looked up without one.
struct ExplanationCase
{
    const char *name;
    PronunciationAccent accent;
    QString sentence;
};

void PrintTo(const ExplanationCase &c, std::ostream *os) { *os << c.name; }

class ExplanationTable : public ::testing::TestWithParam<ExplanationCase>
{
};

TEST_P(ExplanationTable, MatchesTheCopiedTexts)
{
    const ExplanationCase &c = GetParam();
    // The accent wording is a fixture row too. It has to be expanded first, because it goes into
    // the system row as the value of A.
    const QString accent = expand(c.accent == PronunciationAccent::american ? QStringLiteral("explanation.accentAmerican")
                                                                            : QStringLiteral("explanation.accentBritish"),
                                  {});
    const QHash<QString, QString> values{{QStringLiteral("T"), englishName(L::ja)},
                                         {QStringLiteral("A"), accent},
                                         {QStringLiteral("W"), QStringLiteral("incubate")},
                                         {QStringLiteral("N"), c.sentence}};
    EXPECT_EQ(wordExplanationSystemPrompt(L::ja, c.accent), expand(QStringLiteral("explanation.system"), values));
    // The user message is spread over three rows since the middle one carries the sentence. With
    // an empty sentence the expected text is user1 directly followed by user3.
    QString user = expand(QStringLiteral("explanation.user1"), values);
    if (!c.sentence.isEmpty())
        user += expand(QStringLiteral("explanation.user2"), values);
    user += expand(QStringLiteral("explanation.user3"), values);
    EXPECT_EQ(wordExplanationUserPrompt(L::ja, QStringLiteral("incubate"), c.sentence), user);
    // This looks at the expected text, not at the code's output: it makes sure that the heading
    // sits in the optional row and nowhere else, so that the comparison above really proves it is
    // left out.
    EXPECT_EQ(user.contains(QStringLiteral("**Sentence context:**")), !c.sentence.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, ExplanationTable,
    ::testing::Values(ExplanationCase{"BritishWithSentence", PronunciationAccent::british,
                                      QStringLiteral("Birds incubate eggs.")},
                      ExplanationCase{"AmericanWithSentence", PronunciationAccent::american,
                                      QStringLiteral("Birds incubate eggs.")},
                      ExplanationCase{"EmptySentenceHasNoContextLine", PronunciationAccent::british, QString()}),
    [](const ::testing::TestParamInfo<ExplanationCase> &info) { return std::string(info.param.name); });

// --- Languages ----------------------------------------------------------------------

struct RawCase
{
    const char *name;
    QString raw;
    // No value means the raw text must be turned down, not mapped to some nearest language.
    std::optional<TranslationLanguage> expected;
};

void PrintTo(const RawCase &c, std::ostream *os) { *os << c.name; }

class LanguageFromRaw : public ::testing::TestWithParam<RawCase>
{
};

TEST_P(LanguageFromRaw, MatchesExactly)
{
    EXPECT_EQ(fromRawValue<TranslationLanguage>(GetParam().raw), GetParam().expected);
}

// The lookup neither folds case nor trims, and "zh" alone is not taken for one of the script
// variants. "auto" does parse, although targetLanguages() leaves it out.
INSTANTIATE_TEST_SUITE_P(
    Languages, LanguageFromRaw,
    ::testing::Values(RawCase{"ScriptCode", QStringLiteral("zh-Hans"), L::zhHans},
                      RawCase{"OtherLetterCase", QStringLiteral("zh-hans"), std::nullopt},
                      RawCase{"BareLanguage", QStringLiteral("zh"), std::nullopt},
                      RawCase{"UpperCase", QStringLiteral("EN"), std::nullopt},
                      RawCase{"Empty", QString(), std::nullopt},
                      RawCase{"Padded", QStringLiteral(" en"), std::nullopt},
                      RawCase{"AutoIsAValue", QStringLiteral("auto"), L::autoDetect}),
    [](const ::testing::TestParamInfo<RawCase> &info) { return std::string(info.param.name); });

TEST(Languages, IdAndHashFollowTheRawValue)
{
    QSet<TranslationLanguage> seen;
    for (TranslationLanguage language : allCases<TranslationLanguage>()) {
        EXPECT_EQ(id(language), toRawValue(language));
        // Both sides get the same seed, and not the default of 0, so a hash that ignored its seed
        // argument would show up here.
        EXPECT_EQ(qHash(language, 7), qHash(toRawValue(language), 7));
        seen.insert(language);
    }
    // The set swallows duplicates, so equal sizes prove that the languages are all distinct.
    EXPECT_EQ(seen.size(), allCases<TranslationLanguage>().size()) << "no language twice";
}

TEST(Languages, AutoAndTheTargetList)
{
    EXPECT_EQ(englishName(L::autoDetect), QStringLiteral("Auto"));
    EXPECT_EQ(displayName(L::autoDetect), QStringLiteral("Auto"));
    const QList<TranslationLanguage> targets = targetLanguages();
    // Fatal, unlike the checks around it, because first() and last() below must not be called on
    // an empty list.
    ASSERT_EQ(targets.size(), allCases<TranslationLanguage>().size() - 1) << "every language but Auto";
    // The order counts as well: English leads the list and Classical Chinese closes it.
    EXPECT_EQ(targets.first(), L::en);
    EXPECT_EQ(targets.last(), L::lzh);
    EXPECT_FALSE(targets.contains(L::autoDetect));
}

} // namespace
