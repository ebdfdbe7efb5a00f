#pragma once

// The application's settings store: a QSettings INI file under the user's
// config folder ("Vesklore/Vesklore.conf"), with a table of 33 registered
// defaults that apply while the user has stored no value of their own, and
// the defaults an area registers for keys of its own (registerDefaults).
//
// Reading: value() gives the stored value, else the registered default.
// The typed readers check the stored value's type: a value that does not
// read as the wanted type (a word where a number belongs, a list where a
// text belongs) gives the registered default instead, then the caller's
// fallback. Nothing is cached: every read sees the file's current state
// (QSettings shares one cache per file within the process).
//
// Writing: setValue()/remove() write through and emit changed(key). The
// file itself is written on a worker thread soon after (several changes in
// a row, once), never on the caller's thread; sync() writes at once.
//
// On construction the two one-time key migrations run (note editor font
// override, agent permission level); the quiz key migration is run by the
// application once launching has finished.
//
// Threading: every member may be called from any thread (one mutex guards
// the settings object); changed() is emitted on the calling thread.

#include "library/support/AgentPermissionLevel.h"
#include "library/support/AppExtension.h"
#include "library/support/TranslationLanguage.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QWaitCondition>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QSettings;

namespace vesk {

namespace prefkeys {
// Registered keys.
inline const QString defaultZoomLevel = QStringLiteral("defaultZoomLevel");
inline const QString displayMode = QStringLiteral("displayMode");
inline const QString showSidebar = QStringLiteral("showSidebar");
inline const QString sidebarMode = QStringLiteral("sidebarMode");
inline const QString autoSave = QStringLiteral("autoSave");
inline const QString compressionQuality = QStringLiteral("compressionQuality");
inline const QString defaultFontName = QStringLiteral("defaultFontName");
inline const QString defaultFontSize = QStringLiteral("defaultFontSize");
inline const QString showStatusBar = QStringLiteral("showStatusBar");
inline const QString aiProvider = QStringLiteral("aiProvider");
inline const QString aiModel = QStringLiteral("aiModel");
inline const QString noteEditorMode = QStringLiteral("noteEditorMode");
inline const QString noteEditorFontFamily = QStringLiteral("noteEditorFontFamily");
inline const QString noteEditorFontSize = QStringLiteral("noteEditorFontSize");
inline const QString noteEditorCodeFontFamily = QStringLiteral("noteEditorCodeFontFamily");
inline const QString noteEditorLineHeight = QStringLiteral("noteEditorLineHeight");
inline const QString noteEditorLineSpacing = QStringLiteral("noteEditorLineSpacing");
inline const QString noteEditorLetterSpacing = QStringLiteral("noteEditorLetterSpacing");
inline const QString noteEditorShowLineNumbers = QStringLiteral("noteEditorShowLineNumbers");
inline const QString noteEditorRenderMath = QStringLiteral("noteEditorRenderMath");
inline const QString noteEditorRenderImages = QStringLiteral("noteEditorRenderImages");
inline const QString noteEditorHideSyntax = QStringLiteral("noteEditorHideSyntax");
inline const QString noteEditorAccentColor = QStringLiteral("noteEditorAccentColor");
inline const QString globalFontFamily = QStringLiteral("globalFontFamily");
inline const QString globalFontSize = QStringLiteral("globalFontSize");
inline const QString noteEditorFontOverridden = QStringLiteral("noteEditorFontOverridden");
inline const QString agentToolsEnabled = QStringLiteral("agentToolsEnabled");
inline const QString agentReadFileEnabled = QStringLiteral("agentReadFileEnabled");
inline const QString agentWriteFileEnabled = QStringLiteral("agentWriteFileEnabled");
inline const QString agentRequireConfirmation = QStringLiteral("agentRequireConfirmation");
inline const QString agentPermissionLevel = QStringLiteral("agentPermissionLevel");
inline const QString thinkingBudget = QStringLiteral("thinkingBudget");
inline const QString appearanceMode = QStringLiteral("appearanceMode");
// Other keys read or written by the store.
inline const QString disabledModelIds = QStringLiteral("disabledModelIds");
// The chat's thinking effort ("off", "low", "medium", "high", "max").
inline const QString thinkingEffort = QStringLiteral("thinkingEffort");
inline const QString explicitlyToggledPlugins = QStringLiteral("explicitlyToggledPlugins");
inline const QString disabledPlugins = QStringLiteral("disabledPlugins");
inline const QString hiddenSystemCollectionIds = QStringLiteral("hiddenSystemCollectionIds");
inline const QString elevenLabsTTSModelId = QStringLiteral("elevenLabsTTSModelId");
inline const QString translationSourceLang = QStringLiteral("translationSourceLang");
inline const QString translationTargetLang = QStringLiteral("translationTargetLang");
inline const QString pronunciationAccent = QStringLiteral("pronunciationAccent");
inline const QString voiceReferenceAudioPath = QStringLiteral("voiceReferenceAudioPath");
inline const QString voiceSTTProvider = QStringLiteral("voiceSTTProvider");
inline const QString voiceTTSProvider = QStringLiteral("voiceTTSProvider");
inline const QString elevenLabsVoiceId = QStringLiteral("elevenLabsVoiceId");
inline const QString openAITTSVoice = QStringLiteral("openAITTSVoice");
inline const QString geminiTTSVoice = QStringLiteral("geminiTTSVoice");
inline const QString fishAudioReferenceId = QStringLiteral("fishAudioReferenceId");
// Legacy homes of the two voice keys, moved to the keyring on first read.
inline const QString elevenLabsAPIKey = QStringLiteral("elevenLabsAPIKey");
inline const QString fishAudioAPIKey = QStringLiteral("fishAudioAPIKey");
inline const QString noteEditorFontOverrideMigrated = QStringLiteral("noteEditorFontOverrideMigrated");
inline const QString agentPermissionLevelMigrated = QStringLiteral("agentPermissionLevelMigrated");
inline const QString quizCardKeysMigrated = QStringLiteral("quizCardKeysMigrated");
// The chosen web-search provider ("auto" or a provider id); not registered.
inline const QString webSearchProvider = QStringLiteral("webSearchProvider");
// The sign-in client identifiers (registered by the AI settings with the
// values the application ships): the browser sign-in's as it is, the
// device-code sign-in's as Base64 text of its UTF-8 bytes.
inline const QString chatGPTClientId = QStringLiteral("chatGPTClientId");
inline const QString copilotClientIdBase64 = QStringLiteral("copilotClientIdBase64");
} // namespace prefkeys

enum class PronunciationAccent { american, british };

class Preferences final : public QObject
{
    Q_OBJECT

public:
    // The process's store over defaultFilePath(), created on first use
    // (thread-safe) and kept for the whole process. It follows that path:
    // when the config folder has changed since the last call (tests give
    // every test a home of its own), it reads and writes the new file.
    static Preferences &shared();
    // QStandardPaths' config folder + "/Vesklore/Vesklore.conf".
    [[nodiscard]] static QString defaultFilePath();
    // The 33 registered defaults.
    [[nodiscard]] static const QHash<QString, QVariant> &registeredDefaults();
    // Registers defaults of an area's own keys for every store of the
    // process; a key of the table above keeps the table's value. Any thread.
    static void registerDefaults(const QHash<QString, QVariant> &defaults);
    // The table's value, else an area's, else invalid.
    [[nodiscard]] static QVariant registeredDefault(const QString &key);
    // The provider the assistant's features use while "aiProvider" is not
    // stored: its registered default.
    [[nodiscard]] static QString defaultAIProvider();

    // A store over an INI file (tests use fresh ones); runs the two
    // construction-time migrations.
    explicit Preferences(const QString &filePath = defaultFilePath(), QObject *parent = nullptr);
    ~Preferences() override;

    [[nodiscard]] QString filePath() const;

    // Generic access for the keys features own.
    [[nodiscard]] QVariant value(const QString &key) const;        // stored, else registered, else invalid
    [[nodiscard]] bool hasStoredValue(const QString &key) const;  // stored by the user
    [[nodiscard]] bool hasValue(const QString &key) const;        // stored or registered
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    void sync();

    // Typed readers: the stored value when it reads as the type, else the
    // registered default, else `fallback`.
    [[nodiscard]] bool boolValue(const QString &key, bool fallback = false) const;
    [[nodiscard]] qint64 intValue(const QString &key, qint64 fallback = 0) const;
    [[nodiscard]] double doubleValue(const QString &key, double fallback = 0.0) const;
    [[nodiscard]] QString stringValue(const QString &key, const QString &fallback = {}) const;
    // A missing or non-list value gives the empty list.
    [[nodiscard]] QStringList stringListValue(const QString &key) const;

    // Named accessors.
    [[nodiscard]] AgentPermissionLevel agentPermissionLevel() const;
    void setAgentPermissionLevel(AgentPermissionLevel level);
    [[nodiscard]] QSet<QString> disabledModelIds() const;
    void setModelDisabled(const QString &modelId, bool enabled);
    [[nodiscard]] QString elevenLabsTTSModelId() const;
    [[nodiscard]] bool isPluginEnabled(AppExtension extension) const;
    // Records the user's choice and emits pluginToggled().
    void setPluginEnabled(AppExtension extension, bool enabled);
    [[nodiscard]] QSet<QUuid> hiddenSystemCollectionIds() const;
    [[nodiscard]] QString noteEditorFontFamily() const;
    [[nodiscard]] TranslationLanguage translationSourceLang() const;
    [[nodiscard]] TranslationLanguage translationTargetLang() const;
    [[nodiscard]] PronunciationAccent pronunciationAccent() const;
    // The stored path when a file exists there; else nothing. No reference
    // recording ships with the application, so the setting starts empty.
    [[nodiscard]] std::optional<QString> voiceReferenceAudioPath() const;

    // Called on the writing thread before each write of the file, while the
    // file is held; tests use it to hold a write open.
    void setBeforeWrite(std::function<void()> hook);

    // Moves the old "flashcard_" quiz keys to "quizCard_" once per user.
    void migrateQuizCardKeysIfNeeded();

signals:
    void changed(const QString &key);
    // An extension was switched on or off.
    void pluginToggled();

private:
    void follow(const QString &filePath);
    void migrateNoteEditorFontOverride();
    void migrateAgentPermissionLevel();
    [[nodiscard]] QVariant storedValue(const QString &key) const; // invalid when none
    void writeValue(const QString &key, const QVariant &value);   // no signal
    void queueSync();
    // A key set to a value, or removed (none).
    using PendingChange = std::pair<QString, std::optional<QVariant>>;
    static QHash<QString, QVariant> readAll(QSettings &settings);
    static void applyTo(QHash<QString, QVariant> &values, const PendingChange &change);
    void record(PendingChange change);
    void writePendingAndSync(); // m_fileMutex held

    QString m_filePath;
    // Readers never wait for the file: they read m_values, which holds the
    // file's contents and every change since, under m_mutex. The settings
    // object is used only under m_fileMutex (taken before m_mutex), by the
    // workers that write it and by sync().
    mutable QMutex m_mutex;
    QMutex m_fileMutex;
    std::unique_ptr<QSettings> m_settings;
    QHash<QString, QVariant> m_values;
    QList<PendingChange> m_pending;
    std::function<void()> m_beforeWrite; // under m_fileMutex
    std::atomic_bool m_syncQueued{false};
    QMutex m_syncJobsMutex;
    QWaitCondition m_syncJobsDone;
    int m_syncJobs = 0; // queued or running; the destructor waits for none
};

} // namespace vesk
