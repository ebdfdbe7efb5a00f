#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

namespace vesk::ai {

// The built-in endpoints and identifiers of the catalogue, as settings. The
// defaults are the services' public hosts and the application's registered
// client identifiers. The two client identifiers are user settings: the
// application reads them from its preferences (above this module) and
// hands them in with BuiltInProviders::setSettings(), replacing the
// registry's two sign-in entries; tests point the origins at a local
// server. Only the origin (scheme, host, port) is a setting; each endpoint's
// path is fixed by the catalogue.
struct ProviderSettings
{
    // Origin of each built-in provider's endpoint, keyed by provider id, e.g.
    // "openai" -> "https://api.openai.com". A provider missing here
    // falls back to its default.
    QMap<QString, QString> origins;
    // The OpenAI account service (ChatGPT sign-in authorise and token).
    QString openAIAuthOrigin = QStringLiteral("https://auth.openai.com");
    // GitHub (device-code sign-in for the code assistant).
    QString gitHubOrigin = QStringLiteral("https://github.com");
    // OAuth client identifier of the ChatGPT sign-in.
    QString chatGPTClientId = QStringLiteral("app_Rk4TwQ9mZpLx2NvB7cHs8JdY");
    // The code assistant's OAuth client identifier, kept as Base64 text of
    // its UTF-8 bytes; decoded once when the catalogue is built.
    QString copilotClientIdBase64 = QStringLiteral("dQk7Rz2LpWx9VmB4sNe6JyTf3Hc=");
    // The "originator" sent with the ChatGPT authorisation request.
    QString chatGPTOriginator = QStringLiteral("vesklore");
    // The claim of a ChatGPT access token that holds the account object.
    QString chatGPTAuthClaim = QStringLiteral("https://api.openai.com/auth");

    // The default origins of all twenty built-in providers.
    [[nodiscard]] static ProviderSettings defaults();
    // This settings' origin for a provider id (or the default one).
    [[nodiscard]] QString origin(const QString &providerId) const;

    friend bool operator==(const ProviderSettings &, const ProviderSettings &) = default;
};

} // namespace vesk::ai
