#pragma once

// What the AI settings page and its provider pages work with: the
// application's one configured-provider store and local-provider store
// (owned by the application delegate), and the outside effects a test
// replaces: the sign-in service, the consent question, alerts, transport
// options. Main thread.

#include "VeskAI/ClientOptions.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class QObject;
class QWidget;

namespace vesk::ai {
class ConfiguredProviderStore;
class LocalProviderStore;
class OAuthService;
class ProviderRegistry;
} // namespace vesk::ai

namespace vesk {

struct AIPageServices
{
    QPointer<ai::ConfiguredProviderStore> store;
    QPointer<ai::LocalProviderStore> localProviders;
    ai::ProviderRegistry *registry = nullptr; // null: the shared one
    // The chat clients of the connection test.
    ai::ClientOptions client;
    std::chrono::milliseconds discoveryTimeout{8000};
    // A new sign-in service for each sign-in; empty: the default one
    // (the system browser).
    std::function<ai::OAuthService *(QObject *parent)> makeOAuthService;
    // Plain http to another machine: whether the user accepts the warning.
    // Empty: a question with Cancel as the default.
    std::function<bool(QWidget *parent, const QString &warning)> askConsent;
    // Empty: a warning box.
    std::function<void(QWidget *parent, const QString &message)> showAlert;
    // Opens a device-code verification address; empty: the desktop's.
    std::function<void(const QUrl &url)> openURL;
};

} // namespace vesk
