// The preferences store over a real INI file: registered defaults, typed
// reads of wrong-typed values, the one-time key migrations, the named
// accessors and the change signal.

#include "library/support/Preferences.h"
#include "platform/core/WorkerPool.h"
#include "support/Golden.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace vesk;

namespace {

class PreferencesTest : public ::testing::Test
{
protected:
    test::TempHome home;

    QString file() const { return Preferences::defaultFilePath(); }
    // What an earlier run (or the user) left in the file.
    void storeRaw(const QString &key, const QVariant &value)
    {
        QSettings s(file(), QSettings::IniFormat);
        s.setValue(key, value);
    }
    // The INI text written directly, as a hand-edited or foreign file.
    void writeIni(const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(file()).absolutePath());
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    std::unique_ptr<Preferences> open() { return std::make_unique<Preferences>(file()); }
    // What is on the disk, past any cache of this process.
    QString fileText() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(PreferencesTest, FileLivesInTheUsersConfigFolder)
{
    EXPECT_EQ(file(), home.path() + "/.config/Vesklore/Vesklore.conf");
}

TEST_F(PreferencesTest, NewUserSeesEveryRegisteredDefault)
{
    auto prefs = open();
    const auto &defaults = Preferences::registeredDefaults();
    // The table itself, key, type and value a line.
    QStringList rows;
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        rows << it.key() + u'\t' + QString::fromLatin1(it.value().typeName()) + u'\t' + it.value().toString();
    rows.sort();
    test::expectGolden(QStringLiteral("library/support/golden/registered-defaults.tsv"), test::lines(rows));
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        if (it.key() == prefkeys::agentPermissionLevel)
            continue; // migrated on first use, below
        EXPECT_EQ(prefs->value(it.key()), it.value()) << qPrintable(it.key());
    }
    EXPECT_EQ(prefs->doubleValue(prefkeys::defaultZoomLevel), 1.0);
    EXPECT_EQ(prefs->intValue(prefkeys::displayMode), 1);
    EXPECT_EQ(prefs->intValue(prefkeys::thinkingBudget), 10000);
    EXPECT_EQ(prefs->stringValue(prefkeys::noteEditorAccentColor), "#0CA69A");
    EXPECT_EQ(prefs->stringValue(prefkeys::aiModel, "fallback"), "");
    EXPECT_DOUBLE_EQ(prefs->doubleValue(prefkeys::noteEditorLineHeight), 1.3);
    EXPECT_FALSE(prefs->boolValue(prefkeys::noteEditorShowLineNumbers, true));
    // The first start stores "restricted" although "smart" is registered.
    EXPECT_EQ(prefs->agentPermissionLevel(), AgentPermissionLevel::restricted);
    EXPECT_EQ(prefs->stringValue(prefkeys::agentPermissionLevel), "restricted");
    EXPECT_FALSE(prefs->boolValue(prefkeys::noteEditorFontOverridden));
}

TEST_F(PreferencesTest, StoredValuesWinAndPersist)
{
    {
        auto prefs = open();
        prefs->setValue(prefkeys::defaultZoomLevel, 1.75);
        prefs->setValue(prefkeys::sidebarMode, "outline");
        prefs->setValue(prefkeys::showSidebar, false);
        prefs->sync();
    }
    auto prefs = open();
    EXPECT_EQ(prefs->doubleValue(prefkeys::defaultZoomLevel), 1.75);
    EXPECT_EQ(prefs->stringValue(prefkeys::sidebarMode), "outline");
    EXPECT_FALSE(prefs->boolValue(prefkeys::showSidebar, true));
    prefs->remove(prefkeys::sidebarMode);
    EXPECT_EQ(prefs->stringValue(prefkeys::sidebarMode), "thumbnails");
}

struct WrongType
{
    const char *name;
    const char *iniLine;
    const char *key;
};

class PreferencesWrongType : public PreferencesTest, public ::testing::WithParamInterface<WrongType>
{};

TEST_P(PreferencesWrongType, ReadsAsTheRegisteredDefault)
{
    writeIni(QByteArray("[General]\n") + GetParam().iniLine + "\n");
    auto prefs = open();
    const QString key = QString::fromLatin1(GetParam().key);
    const QVariant registered = Preferences::registeredDefaults().value(key);
    switch (registered.metaType().id()) {
    case QMetaType::Bool: EXPECT_EQ(prefs->boolValue(key, !registered.toBool()), registered.toBool()); break;
    case QMetaType::Double: EXPECT_EQ(prefs->doubleValue(key, -1), registered.toDouble()); break;
    case QMetaType::LongLong: EXPECT_EQ(prefs->intValue(key, -1), registered.toLongLong()); break;
    default: EXPECT_EQ(prefs->stringValue(key, "fallback"), registered.toString()); break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, PreferencesWrongType,
    ::testing::Values(WrongType{"WordForBool", "showSidebar=maybe", "showSidebar"},
                      WrongType{"NumberTwoForBool", "autoSave=2", "autoSave"},
                      WrongType{"WordForDouble", "defaultZoomLevel=huge", "defaultZoomLevel"},
                      WrongType{"InfinityForDouble", "globalFontSize=inf", "globalFontSize"},
                      WrongType{"FractionForInteger", "displayMode=1.5", "displayMode"},
                      WrongType{"WordForInteger", "thinkingBudget=lots", "thinkingBudget"},
                      WrongType{"ListForText", "sidebarMode=outline, search", "sidebarMode"},
                      WrongType{"SerialisedSizeForText", "aiProvider=@Size(1 2)", "aiProvider"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PreferencesTest, HandWrittenValuesOfTheRightTypeAreRead)
{
    writeIni("[General]\nshowSidebar=false\ndefaultFontSize=13.5\nthinkingBudget=2048\nsidebarMode=search\n");
    auto prefs = open();
    EXPECT_FALSE(prefs->boolValue(prefkeys::showSidebar, true));
    EXPECT_EQ(prefs->doubleValue(prefkeys::defaultFontSize), 13.5);
    EXPECT_EQ(prefs->intValue(prefkeys::thinkingBudget), 2048);
    EXPECT_EQ(prefs->stringValue(prefkeys::sidebarMode), "search");
}

// --- Migrations

struct LevelCase
{
    const char *name;
    const char *stored;
    AgentPermissionLevel expected;
};

class PreferencesPermissionLevel : public PreferencesTest, public ::testing::WithParamInterface<LevelCase>
{};

TEST_P(PreferencesPermissionLevel, StoredTextReadsAsLevel)
{
    storeRaw(prefkeys::agentPermissionLevelMigrated, true);
    storeRaw(prefkeys::agentPermissionLevel, QString::fromLatin1(GetParam().stored));
    EXPECT_EQ(open()->agentPermissionLevel(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, PreferencesPermissionLevel,
                         ::testing::Values(LevelCase{"Full", "full", AgentPermissionLevel::full},
                                           LevelCase{"Smart", "smart", AgentPermissionLevel::smart},
                                           LevelCase{"Restricted", "restricted", AgentPermissionLevel::restricted},
                                           LevelCase{"EarlierAuto", "auto", AgentPermissionLevel::full},
                                           LevelCase{"CapitalFull", "FULL", AgentPermissionLevel::smart},
                                           LevelCase{"Empty", "", AgentPermissionLevel::smart}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PreferencesTest, ConfirmationOffBeforeMigrationGivesFullOnce)
{
    storeRaw(prefkeys::agentRequireConfirmation, false);
    {
        auto prefs = open();
        EXPECT_EQ(prefs->agentPermissionLevel(), AgentPermissionLevel::full);
        EXPECT_FALSE(prefs->boolValue(prefkeys::agentRequireConfirmation, true)); // the old key stays
        prefs->setValue(prefkeys::agentRequireConfirmation, true);
        prefs->sync();
    }
    EXPECT_EQ(open()->agentPermissionLevel(), AgentPermissionLevel::full);
}

TEST_F(PreferencesTest, FontOverrideMigrationRunsOnce)
{
    storeRaw(prefkeys::noteEditorFontSize, 17);
    {
        auto prefs = open();
        EXPECT_TRUE(prefs->boolValue(prefkeys::noteEditorFontOverridden));
        prefs->setValue(prefkeys::noteEditorFontOverridden, false);
        prefs->sync();
    }
    EXPECT_FALSE(open()->boolValue(prefkeys::noteEditorFontOverridden));
}

TEST_F(PreferencesTest, FontOverrideNotSetForTheDefaultFontAtSizeZeroOrSixteen)
{
    for (double size : {0.0, 16.0}) {
        test::TempHome fresh;
        storeRaw(prefkeys::noteEditorFontSize, size);
        EXPECT_FALSE(open()->boolValue(prefkeys::noteEditorFontOverridden)) << size;
    }
    test::TempHome fresh;
    storeRaw(prefkeys::noteEditorFontFamily, "Charter");
    EXPECT_TRUE(open()->boolValue(prefkeys::noteEditorFontOverridden));
}

TEST_F(PreferencesTest, QuizKeysMoveOnceAndNeverOverwrite)
{
    storeRaw("flashcard_maxInterval", 180);
    storeRaw("flashcard_targetRetention", 0.85);
    storeRaw("quizCard_targetRetention", 0.9);
    auto prefs = open();
    prefs->migrateQuizCardKeysIfNeeded();
    EXPECT_EQ(prefs->intValue("quizCard_maxInterval"), 180);
    EXPECT_FALSE(prefs->hasStoredValue("flashcard_maxInterval"));
    EXPECT_EQ(prefs->doubleValue("quizCard_targetRetention"), 0.9);
    EXPECT_EQ(prefs->doubleValue("flashcard_targetRetention"), 0.85);
    EXPECT_FALSE(prefs->hasStoredValue("quizCard_dailyNewLimit"));
    EXPECT_TRUE(prefs->boolValue(prefkeys::quizCardKeysMigrated));

    prefs->setValue("flashcard_dailyNewLimit", 5);
    prefs->migrateQuizCardKeysIfNeeded();
    EXPECT_FALSE(prefs->hasStoredValue("quizCard_dailyNewLimit"));
}

// --- Named accessors

TEST_F(PreferencesTest, PluginEnabledOnlyHonoursExplicitChoices)
{
    auto prefs = open();
    storeRaw(prefkeys::disabledPlugins, QStringList{"translation"});
    EXPECT_TRUE(prefs->isPluginEnabled(AppExtension::translation));

    QSignalSpy toggled(prefs.get(), &Preferences::pluginToggled);
    prefs->setPluginEnabled(AppExtension::quizCards, false);
    EXPECT_FALSE(prefs->isPluginEnabled(AppExtension::quizCards));
    EXPECT_TRUE(prefs->stringListValue(prefkeys::disabledPlugins).contains("flashcards"));
    prefs->setPluginEnabled(AppExtension::quizCards, true);
    EXPECT_TRUE(prefs->isPluginEnabled(AppExtension::quizCards));
    EXPECT_EQ(toggled.count(), 2);
    EXPECT_EQ(prefs->stringListValue(prefkeys::explicitlyToggledPlugins), QStringList{"flashcards"});
}

TEST_F(PreferencesTest, ModelDisabledSetSurvivesAReopen)
{
    {
        auto prefs = open();
        prefs->setModelDisabled("gpt-x", false);
        prefs->setModelDisabled("claude-y", false);
        prefs->setModelDisabled("gpt-x", true);
        prefs->setModelDisabled("only-one", false);
        prefs->setModelDisabled("only-one", true);
        prefs->setModelDisabled("claude-y", true);
        prefs->setModelDisabled("solo", false);
        prefs->sync();
    }
    EXPECT_EQ(open()->disabledModelIds(), QSet<QString>{"solo"});
}

TEST_F(PreferencesTest, HiddenSystemCollectionsKeepOnlyUuids)
{
    storeRaw(prefkeys::hiddenSystemCollectionIds,
             QStringList{"00000000-0000-0000-0000-00000000000A", "duplicates", ""});
    const QSet<QUuid> ids = open()->hiddenSystemCollectionIds();
    EXPECT_EQ(ids, QSet<QUuid>{QUuid(QStringLiteral("00000000-0000-0000-0000-00000000000A"))});
}

TEST_F(PreferencesTest, TextAccessorsFallBack)
{
    auto prefs = open();
    EXPECT_EQ(prefs->elevenLabsTTSModelId(), "eleven_turbo_v2_5");
    EXPECT_EQ(prefs->noteEditorFontFamily(), ".AppleSystemUIFont");
    EXPECT_EQ(prefs->translationSourceLang(), TranslationLanguage::autoDetect);
    EXPECT_EQ(prefs->translationTargetLang(), TranslationLanguage::zhHans);
    EXPECT_EQ(prefs->pronunciationAccent(), PronunciationAccent::british);
    prefs->setValue(prefkeys::translationSourceLang, "de");
    prefs->setValue(prefkeys::translationTargetLang, "auto"); // a valid value, kept
    prefs->setValue(prefkeys::pronunciationAccent, "american");
    EXPECT_EQ(prefs->translationSourceLang(), TranslationLanguage::de);
    EXPECT_EQ(prefs->translationTargetLang(), TranslationLanguage::autoDetect);
    EXPECT_EQ(prefs->pronunciationAccent(), PronunciationAccent::american);
    prefs->setValue(prefkeys::translationTargetLang, "zh");
    prefs->setValue(prefkeys::pronunciationAccent, "American");
    EXPECT_EQ(prefs->translationTargetLang(), TranslationLanguage::zhHans);
    EXPECT_EQ(prefs->pronunciationAccent(), PronunciationAccent::british);
}

TEST_F(PreferencesTest, VoiceReferenceUsesAnExistingFileOnly)
{
    auto prefs = open();
    const QString sample = home.path() + "/me.wav";
    QFile f(sample);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    f.close();
    prefs->setValue(prefkeys::voiceReferenceAudioPath, sample);
    EXPECT_EQ(prefs->voiceReferenceAudioPath(), sample);
    QFile::remove(sample);
    // No recording ships with the application: nothing.
    EXPECT_EQ(prefs->voiceReferenceAudioPath(), std::nullopt);
}

TEST_F(PreferencesTest, ChangedNamesTheKey)
{
    auto prefs = open();
    QSignalSpy spy(prefs.get(), &Preferences::changed);
    prefs->setValue(prefkeys::appearanceMode, "dark");
    prefs->remove(prefkeys::appearanceMode);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), prefkeys::appearanceMode);
    EXPECT_EQ(spy.at(1).at(0).toString(), prefkeys::appearanceMode);
}

// The file is written on a worker, not in the caller's event loop: with
// every worker busy, a change stays off the disk however many events the
// caller handles, and lands once a worker is free.
TEST_F(PreferencesTest, TheFileIsWrittenOnAWorker)
{
    auto prefs = open();
    prefs->sync();
    QSemaphore release;
    const int workers = workerPool()->maxThreadCount();
    for (int i = 0; i < workers; ++i)
        workerPool()->start([&release] { release.acquire(); });
    prefs->setValue(QStringLiteral("writtenLater"), 42);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(fileText().contains(QStringLiteral("writtenLater")));
    EXPECT_EQ(prefs->intValue(QStringLiteral("writtenLater")), 42); // read back at once all the same
    release.release(workers);
    workerPool()->waitForDone();
    EXPECT_TRUE(fileText().contains(QStringLiteral("writtenLater=42")));
}

// A change made just before the store goes is in the file all the same.
TEST_F(PreferencesTest, AChangeJustBeforeTheStoreGoesIsKept)
{
    open()->setValue(prefkeys::sidebarMode, "outline");
    EXPECT_TRUE(fileText().contains(QStringLiteral("sidebarMode=outline")));
}

// A write of the file held open on a worker keeps no reader or writer of
// a setting waiting: they see what was set at once.
TEST_F(PreferencesTest, ReadersDoNotWaitForAWriteOfTheFile)
{
    auto prefs = open();
    QSemaphore writing, release;
    // Only the first write is held: how many follow it depends on how the
    // workers interleave, and a held one the test does not release would
    // keep the file's lock for good.
    std::atomic<bool> held{false};
    prefs->setBeforeWrite([&] {
        if (held.exchange(true))
            return;
        writing.release();
        release.acquire();
    });
    prefs->setValue(QStringLiteral("first"), 1);
    writing.acquire(); // a worker now holds the file
    auto reads = std::async(std::launch::async, [&] {
        prefs->setValue(QStringLiteral("second"), 2);
        return prefs->intValue(QStringLiteral("first")) + prefs->intValue(QStringLiteral("second"))
               + (prefs->hasStoredValue(QStringLiteral("second")) ? 10 : 0);
    });
    const bool answered = reads.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    release.release();
    prefs->setBeforeWrite({});
    EXPECT_TRUE(answered) << "a reader waited for the file";
    EXPECT_EQ(reads.get(), 13);
    workerPool()->waitForDone();
    prefs.reset();
    const auto again = open();
    EXPECT_EQ(again->intValue(QStringLiteral("first")), 1);
    EXPECT_EQ(again->intValue(QStringLiteral("second")), 2);
}

// Changes reach the file in the order they were made, removals of a group
// take its keys, and what another program wrote is seen after a write.
TEST_F(PreferencesTest, TheFileEndsAsTheChangesLeftIt)
{
    auto prefs = open();
    for (int i = 0; i < 200; ++i)
        prefs->setValue(QStringLiteral("counter"), i);
    prefs->setValue(QStringLiteral("group/a"), 1);
    prefs->setValue(QStringLiteral("group/b"), 2);
    prefs->setValue(QStringLiteral("groupie"), 3);
    prefs->remove(QStringLiteral("group"));
    EXPECT_FALSE(prefs->hasStoredValue(QStringLiteral("group/a")));
    EXPECT_FALSE(prefs->hasStoredValue(QStringLiteral("group/b")));
    EXPECT_TRUE(prefs->hasStoredValue(QStringLiteral("groupie")));
    workerPool()->waitForDone();

    storeRaw(QStringLiteral("fromElsewhere"), QStringLiteral("yes"));
    prefs->setValue(QStringLiteral("mine"), 4);
    prefs->sync();
    EXPECT_EQ(prefs->stringValue(QStringLiteral("fromElsewhere")), QStringLiteral("yes"));

    prefs.reset();
    const auto again = open();
    EXPECT_EQ(again->intValue(QStringLiteral("counter")), 199);
    EXPECT_FALSE(again->hasStoredValue(QStringLiteral("group/a")));
    EXPECT_EQ(again->intValue(QStringLiteral("groupie")), 3);
    EXPECT_EQ(again->intValue(QStringLiteral("mine")), 4);
    EXPECT_EQ(again->stringValue(QStringLiteral("fromElsewhere")), QStringLiteral("yes"));
}

TEST_F(PreferencesTest, AccessorsMayBeCalledFromManyThreads)
{
    auto prefs = open();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const QString key = QStringLiteral("stress_%1").arg(t);
            for (int i = 0; i < 300; ++i) {
                prefs->setValue(key, i);
                EXPECT_EQ(prefs->intValue(key, -1), i);
                EXPECT_TRUE(prefs->boolValue(prefkeys::autoSave));
            }
        });
    }
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(prefs->intValue(QStringLiteral("stress_%1").arg(t)), 299);
}

} // namespace
