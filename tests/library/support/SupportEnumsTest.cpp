// Raw values of the enumerations the preferences read.

#include "library/support/AgentPermissionLevel.h"
#include "library/support/AppExtension.h"
#include "library/support/TranslationLanguage.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Pins the texts under which three enumerations are stored, going through fromRawValue, toRawValue
// and allCases. Cases are turned to text and text back to cases, and a text that matches no case
// must give std::nullopt, not a default. The language test also compares the whole table with a
// golden file.
TEST(SupportEnums, AppExtensionKeepsItsEarlierQuizRawValue)
{
    // The stored text differs from the enumerator's name, and that name is not accepted as a
    // second spelling.
    EXPECT_EQ(fromRawValue<AppExtension>("flashcards"), AppExtension::quizCards);
    EXPECT_EQ(fromRawValue<AppExtension>("quizCards"), std::nullopt);
    EXPECT_EQ(toRawValue(AppExtension::quizCards), "flashcards");
    EXPECT_EQ(allCases<AppExtension>(),
              (QList<AppExtension>{AppExtension::notes, AppExtension::translation, AppExtension::quizCards}));
    EXPECT_EQ(title(AppExtension::quizCards), "Quiz Cards");
}

TEST(SupportEnums, PermissionLevelsInOrder)
{
    QStringList raws;
    for (AgentPermissionLevel l : allCases<AgentPermissionLevel>())
        raws << toRawValue(l);
    EXPECT_EQ(raws, (QStringList{"full", "smart", "restricted"}));
    // Matching is case-sensitive: "smart" is a level, "Smart" is not.
    EXPECT_EQ(fromRawValue<AgentPermissionLevel>("Smart"), std::nullopt);
}

TEST(SupportEnums, TranslationLanguagesMatchExactly)
{
    EXPECT_EQ(fromRawValue<TranslationLanguage>("zh-Hans"), TranslationLanguage::zhHans);
    EXPECT_EQ(fromRawValue<TranslationLanguage>("auto"), TranslationLanguage::autoDetect);
    // The near misses differ by letter case, a missing script part or a leading space; the empty
    // text is refused too.
    for (const char *bad : {"zh-hans", "ZH-HANS", "zh", "EN", "", " en"})
        EXPECT_EQ(fromRawValue<TranslationLanguage>(QString::fromLatin1(bad)), std::nullopt) << bad;
    QStringList raw;
    // Lines follow allCases order, so moving, renaming or adding a language changes the golden
    // comparison.
    for (TranslationLanguage l : allCases<TranslationLanguage>())
        raw << toRawValue(l) + u'\t' + englishName(l);
    test::expectGolden(QStringLiteral("library/support/golden/translation-languages.tsv"), test::lines(raw));
    for (TranslationLanguage l : allCases<TranslationLanguage>())
        EXPECT_EQ(fromRawValue<TranslationLanguage>(toRawValue(l)), l);
    const auto targets = targetLanguages();
    // Every language but automatic detection is a target, once.
    ASSERT_EQ(targets.size(), allCases<TranslationLanguage>().size() - 1);
    // A set drops duplicates, so equal sizes mean that no target is repeated.
    EXPECT_EQ(QSet<TranslationLanguage>(targets.cbegin(), targets.cend()).size(), targets.size());
    EXPECT_EQ(targets.first(), TranslationLanguage::en);
    EXPECT_EQ(targets.last(), TranslationLanguage::lzh);
    EXPECT_FALSE(targets.contains(TranslationLanguage::autoDetect));
    EXPECT_EQ(englishName(TranslationLanguage::autoDetect), displayName(TranslationLanguage::autoDetect));
    EXPECT_EQ(displayName(TranslationLanguage::ja), QString::fromUtf8("日本語"));
}

} // namespace
