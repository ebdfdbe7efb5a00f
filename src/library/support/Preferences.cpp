#include "library/support/Preferences.h"

#include "VeskAI/BuiltInProviders.h"
#include "platform/core/WorkerPool.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>

#include <cmath>

namespace vesk {

namespace {

// Readers of one stored value as a type; nothing when it does not read as
// that type. INI files give back text for everything but lists, so text is
// parsed strictly; values set in this process keep their QVariant type.
std::optional<bool> readBool(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const qint64 n = v.toLongLong();
        if (n == 0 || n == 1)
            return n == 1;
        return std::nullopt;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::optional<qint64> readInt(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return qint64(d);
        return std::nullopt;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::optional<double> readDouble(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok); // C locale
        if (ok && std::isfinite(d))
            return d;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::optional<QString> readString(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::QByteArray: return QString::fromUtf8(v.toByteArray());
    default: return std::nullopt;
    }
}

std::optional<QStringList> readStringList(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QStringList: return v.toStringList();
    case QMetaType::QVariantList: {
        QStringList out;
        for (const QVariant &e : v.toList()) {
            const auto s = readString(e);
            if (!s)
                return std::nullopt;
            out.append(*s);
        }
        return out;
    }
    // INI reads a one-element list back as its text, an empty one as "".
    case QMetaType::QString: {
        const QString s = v.toString();
        return s.isEmpty() ? QStringList() : QStringList{s};
    }
    default: return std::nullopt;
    }
}

template <class T, class Reader>
T typed(const Preferences &prefs, const QString &key, const T &fallback, Reader read)
{
    if (prefs.hasStoredValue(key)) {
        if (auto v = read(prefs.value(key)))
            return *v;
    }
    const QVariant registered = Preferences::registeredDefault(key);
    if (registered.isValid()) {
        if (auto v = read(registered))
            return *v;
    }
    return fallback;
}

// Defaults registered by the areas that own them, beside the table.
struct AreaDefaults
{
    QMutex mutex;
    QHash<QString, QVariant> values;
};

AreaDefaults &areaDefaults()
{
    static AreaDefaults defaults;
    return defaults;
}

QStringList sortedList(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort(); // stable file contents; the order has no meaning
    return list;
}

// QSettings writes its whole file at the next pass of its thread's event
// loop, which for the application's settings is the main thread. This
// takes that pass away; the store has the file written on a worker.
class NoSyncOnEventLoop final : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::UpdateRequest; }
};

std::unique_ptr<QSettings> openSettings(const QString &filePath)
{
    auto settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    settings->installEventFilter(new NoSyncOnEventLoop(settings.get()));
    return settings;
}

// QStandardPaths works the folder out from the environment on every call;
// shared() is called often, from paint events too, so the answer is kept
// while what it is made from stays the same.
QString configuredFilePath()
{
    struct Kept
    {
        QMutex mutex;
        QByteArray home, configHome;
        bool testMode = false;
        QString path;
    };
    static Kept kept;
    const QByteArray home = qgetenv("HOME"), configHome = qgetenv("XDG_CONFIG_HOME");
    const bool testMode = QStandardPaths::isTestModeEnabled();
    QMutexLocker lock(&kept.mutex);
    if (kept.path.isEmpty() || home != kept.home || configHome != kept.configHome || testMode != kept.testMode) {
        kept.home = home;
        kept.configHome = configHome;
        kept.testMode = testMode;
        kept.path = Preferences::defaultFilePath();
    }
    return kept.path;
}

} // namespace

Preferences &Preferences::shared()
{
    static Preferences *const instance = [] {
        auto *prefs = new Preferences(); // lives for the whole process
        // Observers connect from the main thread, whichever thread came first.
        if (QCoreApplication *app = QCoreApplication::instance())
            prefs->moveToThread(app->thread());
        return prefs;
    }();
    instance->follow(configuredFilePath());
    return *instance;
}

void Preferences::follow(const QString &filePath)
{
    {
        QMutexLocker lock(&m_mutex);
        if (filePath == m_filePath)
            return;
    }
    {
        QMutexLocker file(&m_fileMutex);
        writePendingAndSync();
        std::unique_ptr<QSettings> settings = openSettings(filePath);
        QHash<QString, QVariant> values = readAll(*settings);
        m_settings = std::move(settings);
        QMutexLocker lock(&m_mutex);
        m_filePath = filePath;
        m_values = std::move(values);
        m_pending.clear();
    }
    migrateNoteEditorFontOverride();
    migrateAgentPermissionLevel();
}

QString Preferences::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_filePath;
}

QString Preferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + QStringLiteral("/Vesklore/Vesklore.conf");
}

const QHash<QString, QVariant> &Preferences::registeredDefaults()
{
    static const QHash<QString, QVariant> defaults = {
        {prefkeys::defaultZoomLevel, 1.0},
        {prefkeys::displayMode, qint64(1)},
        {prefkeys::showSidebar, true},
        {prefkeys::sidebarMode, QStringLiteral("thumbnails")},
        {prefkeys::autoSave, true},
        {prefkeys::compressionQuality, QStringLiteral("medium")},
        {prefkeys::defaultFontName, QStringLiteral("Helvetica")},
        {prefkeys::defaultFontSize, 12.0},
        {prefkeys::showStatusBar, true},
        {prefkeys::aiProvider, ai::BuiltInProviders::defaultProviderId()},
        {prefkeys::aiModel, QString()},
        {prefkeys::noteEditorMode, QStringLiteral("edit")},
        {prefkeys::noteEditorFontFamily, QStringLiteral(".AppleSystemUIFont")},
        {prefkeys::noteEditorFontSize, 16.0},
        {prefkeys::noteEditorCodeFontFamily, QStringLiteral("Menlo")},
        {prefkeys::noteEditorLineHeight, 1.3},
        {prefkeys::noteEditorLineSpacing, 3.0},
        {prefkeys::noteEditorLetterSpacing, 0.5},
        {prefkeys::noteEditorShowLineNumbers, false},
        {prefkeys::noteEditorRenderMath, true},
        {prefkeys::noteEditorRenderImages, true},
        {prefkeys::noteEditorHideSyntax, true},
        {prefkeys::noteEditorAccentColor, QStringLiteral("#0CA69A")},
        {prefkeys::globalFontFamily, QStringLiteral("system")},
        {prefkeys::globalFontSize, 14.0},
        {prefkeys::noteEditorFontOverridden, false},
        {prefkeys::agentToolsEnabled, true},
        {prefkeys::agentReadFileEnabled, true},
        {prefkeys::agentWriteFileEnabled, true},
        {prefkeys::agentRequireConfirmation, true},
        {prefkeys::agentPermissionLevel, QStringLiteral("smart")},
        {prefkeys::thinkingBudget, qint64(10000)},
        {prefkeys::appearanceMode, QStringLiteral("system")},
    };
    return defaults;
}

void Preferences::registerDefaults(const QHash<QString, QVariant> &defaults)
{
    AreaDefaults &area = areaDefaults();
    QMutexLocker lock(&area.mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        if (!registeredDefaults().contains(it.key()))
            area.values.insert(it.key(), it.value());
}

QVariant Preferences::registeredDefault(const QString &key)
{
    const auto it = registeredDefaults().constFind(key);
    if (it != registeredDefaults().constEnd())
        return *it;
    AreaDefaults &area = areaDefaults();
    QMutexLocker lock(&area.mutex);
    return area.values.value(key);
}

Preferences::Preferences(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
    , m_settings(openSettings(filePath))
    , m_values(readAll(*m_settings))
{
    migrateNoteEditorFontOverride();
    migrateAgentPermissionLevel();
}

Preferences::~Preferences()
{
    // The settings object writes what is left when it goes.
    {
        QMutexLocker lock(&m_syncJobsMutex);
        while (m_syncJobs > 0)
            m_syncJobsDone.wait(&m_syncJobsMutex);
    }
    QMutexLocker file(&m_fileMutex);
    writePendingAndSync();
}

QHash<QString, QVariant> Preferences::readAll(QSettings &settings)
{
    QHash<QString, QVariant> values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

void Preferences::writePendingAndSync()
{
    // Taken while the file's lock is held, so writes reach the file in the
    // order they were made whichever worker runs them.
    QList<PendingChange> pending;
    {
        QMutexLocker lock(&m_mutex);
        pending.swap(m_pending);
    }
    if (m_beforeWrite)
        m_beforeWrite();
    for (const PendingChange &change : pending) {
        if (change.second)
            m_settings->setValue(change.first, *change.second);
        else
            m_settings->remove(change.first);
    }
    m_settings->sync();
    // The file may hold what another process wrote since it was read:
    // what readers see is the file, then the changes made meanwhile.
    QHash<QString, QVariant> values = readAll(*m_settings);
    QMutexLocker lock(&m_mutex);
    for (const PendingChange &change : std::as_const(m_pending))
        applyTo(values, change);
    m_values = std::move(values);
}

void Preferences::applyTo(QHash<QString, QVariant> &values, const PendingChange &change)
{
    if (change.second) {
        values.insert(change.first, *change.second);
        return;
    }
    // As the settings file removes them: the key and every key under it.
    const QString prefix = change.first + QLatin1Char('/');
    for (auto it = values.begin(); it != values.end();) {
        if (change.first.isEmpty() || it.key() == change.first || it.key().startsWith(prefix))
            it = values.erase(it);
        else
            ++it;
    }
}

void Preferences::setBeforeWrite(std::function<void()> hook)
{
    QMutexLocker file(&m_fileMutex);
    m_beforeWrite = std::move(hook);
}

void Preferences::record(PendingChange change)
{
    QMutexLocker lock(&m_mutex);
    applyTo(m_values, change);
    m_pending.append(std::move(change));
}

void Preferences::queueSync()
{
    if (m_syncQueued.exchange(true))
        return; // the queued write takes this change too
    {
        QMutexLocker lock(&m_syncJobsMutex);
        ++m_syncJobs;
    }
    workerPool()->start([this] {
        // Cleared first: a change made while this writes queues another.
        m_syncQueued = false;
        {
            QMutexLocker file(&m_fileMutex);
            writePendingAndSync();
        }
        QMutexLocker lock(&m_syncJobsMutex);
        if (--m_syncJobs == 0)
            m_syncJobsDone.wakeAll();
    });
}

QVariant Preferences::storedValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

QString Preferences::defaultAIProvider() { return registeredDefaults().value(prefkeys::aiProvider).toString(); }

QVariant Preferences::value(const QString &key) const
{
    const QVariant stored = storedValue(key);
    if (stored.isValid())
        return stored;
    return registeredDefault(key);
}

bool Preferences::hasStoredValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

bool Preferences::hasValue(const QString &key) const
{
    return hasStoredValue(key) || registeredDefault(key).isValid();
}

void Preferences::writeValue(const QString &key, const QVariant &value)
{
    record({key, value});
    queueSync();
}

void Preferences::setValue(const QString &key, const QVariant &value)
{
    writeValue(key, value);
    emit changed(key);
}

void Preferences::remove(const QString &key)
{
    record({key, std::nullopt});
    queueSync();
    emit changed(key);
}

void Preferences::sync()
{
    QMutexLocker file(&m_fileMutex);
    writePendingAndSync();
}

bool Preferences::boolValue(const QString &key, bool fallback) const
{
    return typed<bool>(*this, key, fallback, readBool);
}

qint64 Preferences::intValue(const QString &key, qint64 fallback) const
{
    return typed<qint64>(*this, key, fallback, readInt);
}

double Preferences::doubleValue(const QString &key, double fallback) const
{
    return typed<double>(*this, key, fallback, readDouble);
}

QString Preferences::stringValue(const QString &key, const QString &fallback) const
{
    return typed<QString>(*this, key, fallback, readString);
}

QStringList Preferences::stringListValue(const QString &key) const
{
    return typed<QStringList>(*this, key, QStringList(), readStringList);
}

AgentPermissionLevel Preferences::agentPermissionLevel() const
{
    const QString raw = stringValue(prefkeys::agentPermissionLevel);
    if (raw == QLatin1String("auto")) // the earlier name of full
        return AgentPermissionLevel::full;
    return fromRawValue<AgentPermissionLevel>(raw).value_or(AgentPermissionLevel::smart);
}

void Preferences::setAgentPermissionLevel(AgentPermissionLevel level)
{
    setValue(prefkeys::agentPermissionLevel, toRawValue(level));
}

QSet<QString> Preferences::disabledModelIds() const
{
    const QStringList list = stringListValue(prefkeys::disabledModelIds);
    return QSet<QString>(list.begin(), list.end());
}

void Preferences::setModelDisabled(const QString &modelId, bool enabled)
{
    QSet<QString> ids = disabledModelIds();
    if (enabled)
        ids.remove(modelId);
    else
        ids.insert(modelId);
    setValue(prefkeys::disabledModelIds, sortedList(ids));
}

QString Preferences::elevenLabsTTSModelId() const
{
    return stringValue(prefkeys::elevenLabsTTSModelId, QStringLiteral("eleven_turbo_v2_5"));
}

bool Preferences::isPluginEnabled(AppExtension extension) const
{
    const QString raw = toRawValue(extension);
    if (!stringListValue(prefkeys::explicitlyToggledPlugins).contains(raw))
        return true;
    return !stringListValue(prefkeys::disabledPlugins).contains(raw);
}

void Preferences::setPluginEnabled(AppExtension extension, bool enabled)
{
    const QString raw = toRawValue(extension);
    const QStringList toggledList = stringListValue(prefkeys::explicitlyToggledPlugins);
    QSet<QString> toggled(toggledList.begin(), toggledList.end());
    toggled.insert(raw);
    setValue(prefkeys::explicitlyToggledPlugins, sortedList(toggled));

    const QStringList disabledList = stringListValue(prefkeys::disabledPlugins);
    QSet<QString> disabled(disabledList.begin(), disabledList.end());
    if (enabled)
        disabled.remove(raw);
    else
        disabled.insert(raw);
    setValue(prefkeys::disabledPlugins, sortedList(disabled));
    emit pluginToggled();
}

QSet<QUuid> Preferences::hiddenSystemCollectionIds() const
{
    QSet<QUuid> ids;
    for (const QString &text : stringListValue(prefkeys::hiddenSystemCollectionIds)) {
        const QUuid id = QUuid::fromString(text);
        if (!id.isNull())
            ids.insert(id);
    }
    return ids;
}

QString Preferences::noteEditorFontFamily() const
{
    return stringValue(prefkeys::noteEditorFontFamily, QStringLiteral(".AppleSystemUIFont"));
}

TranslationLanguage Preferences::translationSourceLang() const
{
    return fromRawValue<TranslationLanguage>(stringValue(prefkeys::translationSourceLang))
        .value_or(TranslationLanguage::autoDetect);
}

TranslationLanguage Preferences::translationTargetLang() const
{
    return fromRawValue<TranslationLanguage>(stringValue(prefkeys::translationTargetLang))
        .value_or(TranslationLanguage::zhHans);
}

PronunciationAccent Preferences::pronunciationAccent() const
{
    return stringValue(prefkeys::pronunciationAccent) == QLatin1String("american") ? PronunciationAccent::american
                                                                                   : PronunciationAccent::british;
}

std::optional<QString> Preferences::voiceReferenceAudioPath() const
{
    const QString stored = stringValue(prefkeys::voiceReferenceAudioPath);
    if (!stored.isEmpty() && QFileInfo(stored).isFile())
        return stored;
    return std::nullopt;
}

void Preferences::migrateNoteEditorFontOverride()
{
    if (boolValue(prefkeys::noteEditorFontOverrideMigrated))
        return;
    writeValue(prefkeys::noteEditorFontOverrideMigrated, true);
    const QString family = noteEditorFontFamily();
    const double size = doubleValue(prefkeys::noteEditorFontSize, 16.0);
    if (family == QLatin1String(".AppleSystemUIFont") && (size == 0.0 || size == 16.0))
        return;
    writeValue(prefkeys::noteEditorFontOverridden, true);
}

void Preferences::migrateAgentPermissionLevel()
{
    if (boolValue(prefkeys::agentPermissionLevelMigrated))
        return;
    writeValue(prefkeys::agentPermissionLevelMigrated, true);
    // The registered default (true) counts, so a new user starts restricted.
    if (hasValue(prefkeys::agentRequireConfirmation)) {
        const bool confirm = boolValue(prefkeys::agentRequireConfirmation, true);
        writeValue(prefkeys::agentPermissionLevel, confirm ? QStringLiteral("restricted") : QStringLiteral("full"));
    }
}

void Preferences::migrateQuizCardKeysIfNeeded()
{
    if (boolValue(prefkeys::quizCardKeysMigrated))
        return;
    static const std::pair<const char *, const char *> pairs[] = {
        {"flashcard_targetRetention", "quizCard_targetRetention"},
        {"flashcard_maxInterval", "quizCard_maxInterval"},
        {"flashcard_dailyNewLimit", "quizCard_dailyNewLimit"},
    };
    for (const auto &[oldName, newName] : pairs) {
        const QString oldKey = QString::fromLatin1(oldName);
        const QString newKey = QString::fromLatin1(newName);
        if (!hasStoredValue(oldKey) || hasStoredValue(newKey))
            continue;
        setValue(newKey, storedValue(oldKey));
        remove(oldKey);
    }
    setValue(prefkeys::quizCardKeysMigrated, true);
}

} // namespace vesk
