#pragma once

#include "VeskAI/ProviderInfo.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <optional>

namespace vesk::ai {

class ProviderRegistry;
class SettingsStore;

// Whether a server address may carry chats. Loopback addresses may use
// plain http; any other host only https, unless the user has accepted the
// warning that the chat will travel unencrypted.
struct LocalEndpointCheck
{
    enum class Verdict { Accepted, NeedsConsent, Invalid };
    Verdict verdict = Verdict::Invalid;
    QString warning; // NeedsConsent and Invalid: the text to show

    [[nodiscard]] static LocalEndpointCheck check(const QUrl &apiBase);
    // "localhost", names under ".localhost", 127.0.0.0/8 and ::1.
    [[nodiscard]] static bool isLoopbackHost(const QString &host);
};

// The user's addresses and model lists for the two built-in local servers
// ("ollama", "lmstudio"), kept in the setting "localProviders.v1" (compact
// JSON: {"<id>": {"apiBase": text, "modelIDs": [text]}}), and registered
// with the provider registry as adjusted catalogue entries: the chat URL
// of the address, the listed models, no authentication, marked local.
// Removing a configuration puts the catalogue entry back.
//
// Invariant: every key of configs() is one of the two local provider ids.
// Main thread only; the registry guards its own table.
class LocalProviderStore final : public QObject
{
    Q_OBJECT
public:
    struct Config
    {
        QString apiBase;
        QStringList modelIDs;
        friend bool operator==(const Config &, const Config &) = default;
    };

    enum class SetResult {
        Stored,
        NotLocalProvider,   // nothing changed
        UnencryptedRefused, // plain http to another machine without consent; nothing changed
    };

    static inline const QString SettingsKey = QStringLiteral("localProviders.v1");

    // Loads the stored table at once. registry null: the shared one.
    explicit LocalProviderStore(SettingsStore &settings, ProviderRegistry *registry = nullptr,
                                QObject *parent = nullptr);

    [[nodiscard]] const QMap<QString, Config> &configs() const { return m_configs; }
    // The catalogue entries that may be configured, by id.
    [[nodiscard]] static const QHash<QString, ProviderInfo> &localProviderDefaults();

    // Stores, saves and registers. Plain http to a host outside the loopback
    // interface needs allowUnencrypted (the user accepted the warning of
    // LocalEndpointCheck).
    [[nodiscard]] SetResult setConfig(const QString &providerId, const QString &apiBase, const QStringList &modelIDs,
                                      bool allowUnencrypted = false);
    void removeConfig(const QString &providerId);
    // The API base in effect: the stored one, else the catalogue's; empty
    // for other ids.
    [[nodiscard]] QString config(const QString &providerId) const;
    void registerAll();
    void registerProvider(const QString &providerId);
    void load();
    void save();

    // The table as stored, and back (nothing for undecodable data).
    [[nodiscard]] static QByteArray encode(const QMap<QString, Config> &configs);
    [[nodiscard]] static std::optional<QMap<QString, Config>> decode(const QByteArray &data);

Q_SIGNALS:
    void changed();

private:
    SettingsStore &m_settings;
    ProviderRegistry &m_registry;
    QMap<QString, Config> m_configs;
};

} // namespace vesk::ai
