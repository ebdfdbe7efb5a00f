#pragma once

#include "VeskAI/OAuthError.h"
#include "VeskAI/OAuthTokenStore.h"
#include "VeskAI/ProviderInfo.h"
#include "platform/net/CancellationToken.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace vesk::ai {

class EphemeralHTTPServer;
class SignInClock;

// What a device-authorisation request returned.
struct DeviceCodeResponse
{
    QString deviceCode;
    QString userCode;
    QString verificationURI;
    qint64 expiresIn = 900; // seconds
    qint64 interval = 5;    // seconds
    friend bool operator==(const DeviceCodeResponse &, const DeviceCodeResponse &) = default;
};

// The user code to show, and the polling that is already running.
struct DeviceCodeAuthorization
{
    DeviceCodeResponse response;
    QCoro::Task<OAuthTokenStore::TokenSet> token;
};

// Signs a user in to an account-based provider and hands back the tokens
// (the caller stores them with OAuthTokenStore::store):
//   - authorizePKCE: the authorisation-code flow with PKCE (S256) through
//     the default browser and a one-shot loopback redirect listener; the
//     user may instead paste the redirect address or the code
//     (submitManualInput);
//   - authorizeDeviceCode: the device flow; polling the token endpoint runs
//     on after the user code is returned.
//
// One service per sign-in. Everything runs on the thread that owns the
// service (the main thread), on its event loop; nothing blocks. cancel()
// ends whatever is running with OAuthError::cancelled(). Destroying the
// service while a flow runs cancels it. No request uses a refresh token;
// nothing is stored here. A failure of the random source stops the
// sign-in before anything is opened or sent. Errors are OAuthError.
class OAuthService final : public QObject
{
    Q_OBJECT
public:
    // Fills the buffer with cryptographically secure bytes; false on failure.
    using RandomSource = std::function<bool(char *data, qsizetype size)>;
    using BrowserOpener = std::function<void(const QUrl &url)>;

    struct Options
    {
        QNetworkAccessManager *network = nullptr; // null: the thread's own
        BrowserOpener openBrowser;                // empty: xdg-open
        RandomSource random;                      // empty: the kernel's getrandom
        SignInClock *clock = nullptr;             // null: SignInClock::system()
        // The name form of the loopback host the redirect URI is
        // registered under.
        QString loopbackHost = QStringLiteral("localhost");
        int callbackTimeoutSeconds = 120;
    };

    struct ManualInput
    {
        std::optional<QString> code;
        std::optional<QString> state;
        friend bool operator==(const ManualInput &, const ManualInput &) = default;
    };

    explicit OAuthService(QObject *parent = nullptr);
    explicit OAuthService(Options options, QObject *parent = nullptr);
    ~OAuthService() override;

    [[nodiscard]] QCoro::Task<OAuthTokenStore::TokenSet> authorizePKCE(OAuthPKCEConfig config);
    // What the user pasted while authorizePKCE waits. Only the first text
    // is read; one without a code leaves the sign-in waiting.
    void submitManualInput(const QString &text);

    // Returns when the device code is had; the polling task runs on.
    [[nodiscard]] QCoro::Task<DeviceCodeAuthorization> authorizeDeviceCode(DeviceCodeConfig config);

    [[nodiscard]] QCoro::Task<OAuthTokenStore::TokenSet> exchangeCode(QString code, QString verifier,
                                                                      OAuthPKCEConfig config);
    // The first request goes out one interval after the start. An interval
    // below 1 second counts as 5, one above an hour as an hour; a lifetime
    // above a day as a day.
    [[nodiscard]] QCoro::Task<OAuthTokenStore::TokenSet> pollForToken(QString deviceCode, DeviceCodeConfig config,
                                                                      qint64 interval, qint64 expiresIn);

    void cancel();

    // Pure parts.
    [[nodiscard]] static std::optional<QString> makeCodeVerifier(const RandomSource &random);
    [[nodiscard]] static QString makeCodeChallenge(const QString &verifier);
    // A random UUID, upper-case canonical text.
    [[nodiscard]] static std::optional<QString> makeState(const RandomSource &random);
    [[nodiscard]] static QString formEncode(const QList<QPair<QString, QString>> &pairs);
    [[nodiscard]] static ManualInput parseManualInput(const QString &text);
    [[nodiscard]] QString redirectURI(const OAuthPKCEConfig &config) const;
    [[nodiscard]] QUrl authorizationURL(const OAuthPKCEConfig &config, const QString &state,
                                        const QString &challenge) const;
    [[nodiscard]] static bool systemRandom(char *data, qsizetype size);

private:
    Options m_options;
    net::CancellationToken *m_cancel;
    EphemeralHTTPServer *m_server = nullptr; // while authorizePKCE waits
    bool m_manualRead = false;
    bool m_manualDelivered = false;
};

} // namespace vesk::ai
