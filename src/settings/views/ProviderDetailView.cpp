/*
 * Draws the settings page of one AI provider and runs its connection test, model discovery,
 * sign-in and key storage. State lives in the page's members; render throws the old content away
 * and builds it again from them, and user actions change the members and then call render. Longer
 * work runs in the coroutines of ProviderDetailTasks, which store their result first and then
 * write to the page if it still exists. Sign-ins and ElevenLabs key reads carry a generation
 * number, so an answer that has been overtaken is dropped. The ElevenLabs page is drawn by its own
 * branch and does not need a registry entry.
 */
#include "settings/views/ProviderDetailView.h"

#include "settings/AIProviderSettings.h"
#include "settings/views/SettingsForm.h"

#include "VeskAI/ConfiguredProviderStore.h"
#include "VeskAI/KeychainService.h"
#include "VeskAI/LocalModelDiscovery.h"
#include "VeskAI/LocalProviderStore.h"
#include "VeskAI/OAuthTokenStore.h"
#include "VeskAI/ProviderRegistry.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "library/support/Preferences.h"
#include "voice/VoiceProviderSelection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

using namespace ai_settings;
using settings_form::setTextColour;
using settings_form::symbolLabel;

namespace {

// The colour carries the outcome: green for success, red for failure. Long messages wrap, since
// error texts from services land here too.
QLabel *resultLine(const QString &text, bool success, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(style::systemFont(11));
    setTextColour(label, success ? style::systemGreen() : style::systemRed());
    return label;
}

// A small busy indicator.
QWidget *spinner(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("spinner"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(40, 8);
    return bar;
}

QLabel *connectedLabel(QWidget *parent)
{
    auto *box = new QLabel(parent);
    box->setObjectName(QStringLiteral("connectedLabel"));
    box->setText(QStringLiteral("Connected"));
    box->setFont(style::systemFont(11, QFont::Medium));
    setTextColour(box, style::systemGreen());
    return box;
}

// A row of a button, a spinner while busy and the result line.
void addButtonRow(QVBoxLayout *rows, QPushButton *button, bool busy, const std::optional<QString> &result,
                  bool (*isSuccess)(const QString &), const QString &resultName, QWidget *parent)
{
    // Adding the layout to rows before filling it gives it a parent, so the widgets added next are
    // laid out within the page.
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    rows->addLayout(row);
    row->addWidget(button);
    if (busy)
        row->addWidget(spinner(parent));
    // Results are kept as plain strings, so isSuccess judges the text itself to pick the colour. A
    // message whose wording changes must still be recognised by that function.
    if (result)
        row->addWidget(resultLine(*result, isSuccess(*result), resultName, parent), 1);
    row->addStretch(1);
}

// The default target for bindField's busy pointer. The lambda there keeps the pointer after the
// call returns, so it has to point at something that outlives the page's widgets.
const bool kNeverBusy = false;

// The field edits *value; the button is enabled while it holds text and
// *busy is false.
void bindField(QLineEdit *field, QString *value, QPushButton *button, const bool *busy = &kNeverBusy)
{
    // Both pointers are kept and read again at each edit, so they must outlive the button; callers
    // pass members of the page, which owns the widgets. A change of *busy alone does not run this;
    // the page calls render for that.
    const auto enable = [value, button, busy] { button->setEnabled(!value->isEmpty() && !*busy); };
    enable();
    // The button is the connection's context, so the handler goes away with it. Writing the text
    // back to *value is what lets typed input survive a render, since the new field is filled from
    // the same member.
    QObject::connect(field, &QLineEdit::textChanged, button, [value, enable](const QString &text) {
        *value = text;
        enable();
    });
}

// The fixed size policy keeps the button at its natural size when it stands alone in a vertical
// layout, where it would otherwise stretch across the page.
QPushButton *button(const QString &title, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(title, parent);
    b->setObjectName(name);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

// The text goes in through the constructor, before bindField connects textChanged, so filling the
// field does not count as an edit.
QLineEdit *secureField(const QString &placeholder, const QString &name, const QString &text, QWidget *parent)
{
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

// The new row is handed to rows at once, which takes ownership; the caller gets the pointer only
// to fill it.
QHBoxLayout *addRow(QVBoxLayout *rows, int spacing = 6)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(spacing);
    rows->addLayout(row);
    return row;
}

} // namespace

// The coroutines of the page. Each holds what it needs by value and the
// page weakly.
struct ProviderDetailTasks
{
    // Tests the key, stores it if asked and the test passed, and then reports to the page. Storing
    // comes before the page check, so a key that passed is saved even when the page was closed
    // meanwhile. Without a key there is nothing to store, whatever saveOnSuccess says.
    static QCoro::Task<> connectionTest(QPointer<ProviderDetailView> page, QString providerId,
                                        std::optional<QString> key, bool saveOnSuccess, AIPageServices services)
    {
        ConnectionTestOptions options;
        options.client = services.client;
        options.registry = services.registry;
        // A free function, not the page's method of the same name, which is the one that starts
        // this coroutine.
        QCoro::Task<QString> test = runConnectionTest(providerId, key, options);
        QString result = co_await test;
        // The key stored is the one tested, whatever the field holds now.
        if (result == successText && saveOnSuccess && key) {
            // A key that passes the test but cannot be written must not be reported as a success,
            // so the failure text replaces the result in that case. The store is refreshed only
            // after a successful write.
            if (ai::KeychainService::setAPIKey(*key, providerId)) {
                if (services.store)
                    services.store->refreshInBackground();
            } else {
                result = keySaveFailedAfterTestText;
            }
        }
        // The page may have been destroyed during the await. The busy flag is cleared before
        // render, because render reads it to decide on the spinner and the button's state.
        if (!page)
            co_return;
        page->m_testResult = result;
        page->m_isTesting = false;
        page->render();
    }

    // Fetches the model ids from the server, stores address and models together, and reports the
    // outcome as one line of text. The failure branches set that text instead of leaving early, so
    // the busy flag is cleared on those paths as well.
    static QCoro::Task<> discovery(QPointer<ProviderDetailView> page, QString providerId, ServerAddress address,
                                   bool allowUnencrypted, AIPageServices services)
    {
        QString result;
        try {
            QCoro::Task<QStringList> fetch = ai::LocalModelDiscovery::fetchModelIDs(address.url, services.discoveryTimeout);
            const QStringList ids = co_await fetch;
            // An empty list is treated as an error, so a server that answers without models is not
            // stored and an existing configuration stays as it was.
            if (ids.isEmpty())
                throw ai::DiscoveryError::noModels();
            if (!services.localProviders) {
                result = QStringLiteral("Could not store the server");
            } else {
                // The fetch used address.url, while the trimmed text is what gets stored. The
                // user's consent is passed along because setConfig can refuse an unencrypted
                // address by itself; the address check's message then serves as the result.
                switch (services.localProviders->setConfig(providerId, address.trimmed, ids, allowUnencrypted)) {
                case ai::LocalProviderStore::SetResult::Stored:
                    if (services.store)
                        services.store->refreshInBackground();
                    result = foundModelsText(ids.size());
                    break;
                case ai::LocalProviderStore::SetResult::UnencryptedRefused: result = address.message; break;
                case ai::LocalProviderStore::SetResult::NotLocalProvider:
                    result = QStringLiteral("Not a local provider");
                    break;
                }
            }
        } catch (const VeskError &error) {
            result = error.userMessage();
        }
        if (!page)
            co_return;
        // Both fields are set before render, so the spinner disappears in the same redraw that
        // shows the result.
        page->m_isDiscovering = false;
        page->m_discoverResult = result;
        page->render();
    }

    // Ends one sign-in: the tokens stored, or the failure shown.
    static void finishSignIn(QPointer<ProviderDetailView> page, quint64 generation, const QString &providerId,
                             const std::optional<ai::OAuthTokenStore::TokenSet> &tokens, QString error,
                             const AIPageServices &services)
    {
        // Three outcomes are told apart here. Tokens stored means success; tokens that could not
        // be stored turn into credentialsSaveFailedText; no tokens keeps the error the coroutine
        // caught. Storing happens before the page is looked at, so closing the page does not lose
        // tokens that have already arrived.
        const bool saved = tokens && ai::OAuthTokenStore::store(*tokens, providerId);
        if (tokens && !saved)
            error = credentialsSaveFailedText;
        if (saved && services.store)
            services.store->refreshInBackground();
        // A newer sign-in, a cancel or a change of provider has raised the number. If this flow
        // started as 4 and the page is now at 5, m_oauth belongs to another flow and must not be
        // touched.
        if (!page || page->m_signInGeneration != generation)
            return;
        // Deleted later rather than now, because this code can be running inside a call made by
        // the service. It has to happen before the reset below, which drops the pointer.
        if (page->m_oauth.task)
            page->m_oauth.task->deleteLater();
        // Idle after a success; after a failure with only the error (and
        // no device code) left.
        page->m_oauth = OAuthFlowState{};
        if (!saved)
            page->m_oauth.error = error;
        page->render();
    }

    // Runs a browser sign-in to its end. QCoro starts a task at once, so the service is used
    // before the first suspension, while the caller has just created it; after the await only the
    // copies held here and the guarded page are used.
    static QCoro::Task<> pkce(QPointer<ProviderDetailView> page, QPointer<ai::OAuthService> service,
                              quint64 generation, QString providerId, ai::OAuthPKCEConfig config,
                              AIPageServices services)
    {
        std::optional<ai::OAuthTokenStore::TokenSet> tokens;
        QString error;
        try {
            QCoro::Task<ai::OAuthTokenStore::TokenSet> signIn = service->authorizePKCE(config);
            tokens = co_await signIn;
        } catch (const ai::OAuthError &e) {
            // OAuthError is caught ahead of VeskError so that a cancellation can be told from a
            // failure. Reporting it would put an error line on a page the user has just reset.
            if (e.code() == ai::OAuthError::Code::Cancelled)
                co_return; // the cancel has reset the state
            error = e.userMessage();
        } catch (const VeskError &e) {
            error = e.userMessage();
        }
        finishSignIn(page, generation, providerId, tokens, error, services);
    }

    // Runs a device sign-in in two awaits: the first brings the code to show, the second lasts
    // until the user has entered it. Both sit in one try block, so a failure of either ends in
    // finishSignIn.
    static QCoro::Task<> deviceCode(QPointer<ProviderDetailView> page, QPointer<ai::OAuthService> service,
                                    quint64 generation, QString providerId, ai::DeviceCodeConfig config,
                                    AIPageServices services)
    {
        std::optional<ai::OAuthTokenStore::TokenSet> tokens;
        QString error;
        try {
            QCoro::Task<ai::DeviceCodeAuthorization> request = service->authorizeDeviceCode(config);
            ai::DeviceCodeAuthorization authorization = co_await request;
            // A cancel during the request has raised the number, so a late code is not drawn over
            // a newer sign-in. The code is drawn before the second await, since the user needs it
            // for that await to finish.
            if (page && page->m_signInGeneration == generation) {
                page->m_oauth.deviceCode = authorization.response;
                page->render();
            }
            // The task is moved out of the reply into a local of its own, so authorization.token
            // must not be used after this point.
            QCoro::Task<ai::OAuthTokenStore::TokenSet> polling = std::move(authorization.token);
            tokens = co_await polling;
        } catch (const ai::OAuthError &e) {
            // As in the browser flow, cancelSignIn resets the page's state itself, so nothing is
            // reported here.
            if (e.code() == ai::OAuthError::Code::Cancelled)
                co_return;
            error = e.userMessage();
        } catch (const VeskError &e) {
            error = e.userMessage();
        }
        finishSignIn(page, generation, providerId, tokens, error, services);
    }
};

// A change in the store redraws the page, which is how it moves between its connected and
// unconnected forms after a key or server has been saved. State is loaded before the first render
// because render draws from the members alone.
ProviderDetailView::ProviderDetailView(const QString &providerId, AIPageServices services, QWidget *parent)
    : QWidget(parent), m_providerId(providerId), m_services(std::move(services))
{
    setObjectName(QStringLiteral("providerDetail"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (m_services.store)
        connect(m_services.store, &ai::ConfiguredProviderStore::changed, this, &ProviderDetailView::render);
    loadState();
    render();
}

ProviderDetailView::~ProviderDetailView()
{
    // The sign-in service is a child: destroying it ends the flow. Drop the
    // number first so its late result finds no page state to write.
    ++m_signInGeneration;
}

// The namespace must be spelled out: the plain name would find this method again and recurse
// without end.
QString ProviderDetailView::formatTokenCount(qint64 count) { return ai_settings::formatTokenCount(count); }

// Setting the same id again returns early, which keeps a half-typed key and a running sign-in.
// Another id drops both through loadState.
void ProviderDetailView::setProviderId(const QString &providerId)
{
    if (providerId == m_providerId)
        return;
    m_providerId = providerId;
    loadState();
    render();
}

// Looked up at each call and not cached, so render sees the registry as it is now. An id the
// registry does not know gives none, which callers must check.
std::optional<ai::ProviderInfo> ProviderDetailView::provider() const
{
    ai::ProviderRegistry &registry = m_services.registry ? *m_services.registry : ai::ProviderRegistry::shared();
    return registry.provider(m_providerId);
}

// The ElevenLabs page is named before the registry is asked, so its title does not depend on an
// entry there. An unknown id gives the generic "Provider".
QString ProviderDetailView::displayName() const
{
    if (m_providerId == elevenLabsPageId)
        return QStringLiteral("ElevenLabs");
    const std::optional<ai::ProviderInfo> p = provider();
    return p ? p->displayName : QStringLiteral("Provider");
}

// Without a store nothing counts as configured, so such a page shows the connecting form.
bool ProviderDetailView::isConfigured() const
{
    return m_services.store && m_services.store->configuredLLMProviderIds().contains(m_providerId);
}

bool ProviderDetailView::usesSignIn() const
{
    const std::optional<ai::ProviderInfo> p = provider();
    return p && ai_settings::usesSignIn(*p);
}

// Resets the page's state for the current provider id and reads what is stored for it. It draws
// nothing: the constructor and setProviderId call render right after it. Typed keys, results and a
// running sign-in belong to the previous provider and are dropped first.
void ProviderDetailView::loadState()
{
    m_apiKey.clear();
    m_testResult.reset();
    m_isTesting = false;
    m_discoverResult.reset();
    m_isDiscovering = false;
    cancelSignIn();
    // The saved address is read for local providers only; other kinds of page have no server
    // field.
    const std::optional<ai::ProviderInfo> p = provider();
    if (p && p->isLocal && m_services.localProviders)
        m_serverURL = m_services.localProviders->config(m_providerId);
    if (m_providerId == elevenLabsPageId) {
        readElevenLabsKey();
        const Preferences &prefs = Preferences::shared();
        // When no voice id has been stored the field starts empty, instead of showing whatever the
        // preferences would return as a default.
        m_elevenLabsVoiceId = prefs.hasStoredValue(prefkeys::elevenLabsVoiceId)
                                  ? prefs.stringValue(prefkeys::elevenLabsVoiceId)
                                  : QString();
        m_elevenLabsTTSModelId = prefs.elevenLabsTTSModelId();
    }
}

// Preferences keep the ids of disabled models, so a model that is not listed there counts as
// enabled, including one that has just appeared.
bool ProviderDetailView::isModelEnabled(const ai::ModelInfo &model)
{
    return !Preferences::shared().disabledModelIds().contains(model.id);
}

void ProviderDetailView::setModelEnabled(const ai::ModelInfo &model, bool enabled)
{
    Preferences::shared().setModelDisabled(model.id, enabled);
    if (m_services.store)
        m_services.store->refreshInBackground();
}

void ProviderDetailView::alert(const QString &message)
{
    if (m_services.showAlert)
        m_services.showAlert(this, message);
    else
        QMessageBox::warning(this, QString(), message);
}

// --- connection test and keys -------------------------------------------

void ProviderDetailView::runConnectionTest(std::optional<QString> key, bool saveOnSuccess)
{
    m_isTesting = true;
    m_testResult.reset();
    render();
    QCoro::connect(ProviderDetailTasks::connectionTest(QPointer(this), m_providerId, std::move(key), saveOnSuccess,
                                                       m_services),
                   this, [] {});
}

// Hands a copy of the typed key to the test, so editing the field while it runs changes neither
// what is tested nor what is stored.
void ProviderDetailView::testAndSave()
{
    if (m_apiKey.isEmpty() || m_isTesting)
        return;
    runConnectionTest(m_apiKey, true);
}

// Passes no key and asks for no saving, so text waiting in the key field plays no part in this
// test.
void ProviderDetailView::testConnection()
{
    if (m_isTesting)
        return;
    runConnectionTest(std::nullopt, false);
}

// Stores the typed key without testing it. The outcome goes into m_testResult, so it appears in
// the Connection section next to the test button; the key section has no result line of its own.
void ProviderDetailView::updateAPIKey()
{
    if (m_apiKey.isEmpty())
        return;
    m_testResult = ai::KeychainService::setAPIKey(m_apiKey, m_providerId) ? keyUpdatedText : keySaveFailedText;
    render();
}

// Removes what is stored for the provider. A local one loses its server configuration; for others
// both the API key and the tokens are deleted, whichever was in use. Whether the page still shows
// as connected depends on the store's list, read through isConfigured, so the change of form
// follows the store. The server address stays in its field, ready to connect again.
void ProviderDetailView::resetProvider()
{
    const std::optional<ai::ProviderInfo> p = provider();
    if (p && p->isLocal) {
        if (m_services.localProviders)
            m_services.localProviders->removeConfig(m_providerId);
    } else {
        ai::KeychainService::deleteAPIKey(m_providerId);
        ai::OAuthTokenStore::deleteTokenSet(m_providerId);
    }
    if (m_services.store)
        m_services.store->refreshInBackground();
    m_apiKey.clear();
    m_testResult.reset();
    m_discoverResult.reset();
    render();
}

// There is no credential to save, so asking the store to look again is all this does; the redraw
// comes from its changed signal.
void ProviderDetailView::addWithoutAuthentication()
{
    if (m_services.store)
        m_services.store->refreshInBackground();
}

// --- local server -------------------------------------------------------

void ProviderDetailView::discoverModels()
{
    if (m_serverURL.isEmpty() || m_isDiscovering)
        return;
    const ServerAddress address = checkServerAddress(m_serverURL);
    bool allowUnencrypted = false;
    switch (address.verdict) {
    case ServerAddress::Verdict::invalid:
    case ServerAddress::Verdict::refused:
        m_discoverResult = address.message;
        render();
        return;
    case ServerAddress::Verdict::needsConsent: {
        // Either the replacement from m_services or a message box answers. The lambda is called on
        // the spot, so accepted is its result and not the lambda. Declining returns without a
        // redraw and leaves any earlier result in place.
        const bool accepted = m_services.askConsent ? m_services.askConsent(this, address.message) : [&] {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Unencrypted Connection"), address.message,
                            QMessageBox::Cancel, this);
            QPushButton *go = box.addButton(QStringLiteral("Connect Anyway"), QMessageBox::AcceptRole);
            // Cancel is the default button, so pressing Enter does not accept the unencrypted
            // connection.
            box.setDefaultButton(QMessageBox::Cancel);
            box.exec();
            return box.clickedButton() == go;
        }();
        if (!accepted)
            return;
        allowUnencrypted = true;
        break;
    }
    case ServerAddress::Verdict::accepted: break;
    }
    m_isDiscovering = true;
    m_discoverResult.reset();
    render();
    QCoro::connect(ProviderDetailTasks::discovery(QPointer(this), m_providerId, address, allowUnencrypted, m_services),
                   this, [] {});
}

// --- sign-in -------------------------------------------------------------

ai::OAuthService *ProviderDetailView::makeOAuthService()
{
    return m_services.makeOAuthService ? m_services.makeOAuthService(this) : new ai::OAuthService(this);
}

// Ends a running sign-in and returns to idle; with none running it still raises the number and
// clears the fields. It does not redraw, because its callers go on to change more state and call
// render themselves.
void ProviderDetailView::cancelSignIn()
{
    // Raised before cancel(), since cancelling may resume the waiting coroutine straight away, and
    // that one must already find its number out of date.
    ++m_signInGeneration;
    if (ai::OAuthService *service = m_oauth.task) {
        service->cancel();
        service->deleteLater();
    }
    m_oauth = OAuthFlowState{};
    m_manualURL.clear();
}

// Starts a browser sign-in, replacing one that is running. The guard returns for providers that
// use another method, because the pkce settings read below belong to this one.
void ProviderDetailView::startPKCESignIn()
{
    const std::optional<ai::ProviderInfo> p = provider();
    if (!p || p->authStrategy.kind != ai::AuthStrategy::Kind::OAuthPKCE)
        return;
    cancelSignIn();
    m_oauth.isInProgress = true;
    m_manualURL.clear();
    ai::OAuthService *service = makeOAuthService();
    m_oauth.task = service;
    m_oauth.awaitsManualInput = true;
    // Taken after cancelSignIn has raised it. A number read earlier would already be stale, and
    // finishSignIn would drop the result.
    const quint64 generation = m_signInGeneration;
    // Drawn before the coroutine starts, because a task that fails at once renders its error
    // straight away and must not be overwritten by the waiting state.
    render();
    QCoro::connect(ProviderDetailTasks::pkce(QPointer(this), QPointer(service), generation, p->id,
                                             p->authStrategy.pkce, m_services),
                   this, [] {});
}

// The same order as the browser sign-in: cancel the old flow, mark progress, take the number,
// draw, then start. No pasted address is awaited, since the user confirms the code elsewhere.
void ProviderDetailView::startDeviceCodeSignIn()
{
    const std::optional<ai::ProviderInfo> p = provider();
    if (!p || p->authStrategy.kind != ai::AuthStrategy::Kind::OAuthDeviceCode)
        return;
    cancelSignIn();
    m_oauth.isInProgress = true;
    ai::OAuthService *service = makeOAuthService();
    m_oauth.task = service;
    const quint64 generation = m_signInGeneration;
    render();
    QCoro::connect(ProviderDetailTasks::deviceCode(QPointer(this), QPointer(service), generation, p->id,
                                                   p->authStrategy.deviceCode, m_services),
                   this, [] {});
}

// Reached by Enter or the Submit button. The paste field stays visible until the flow ends, so the
// awaitsManualInput check is what turns away a second submission.
void ProviderDetailView::submitManualURL()
{
    if (m_manualURL.isEmpty() || !m_oauth.awaitsManualInput || !m_oauth.task)
        return;
    // Delivered once, exactly as typed; the service takes the code out.
    m_oauth.awaitsManualInput = false;
    m_oauth.task->submitManualInput(m_manualURL);
    render();
}

// --- ElevenLabs ----------------------------------------------------------

void ProviderDetailView::readElevenLabsKey()
{
    const quint64 generation = ++m_elevenLabsReadGeneration;
    voice::readVoiceKeyLater(voice::VoiceProviderType::elevenLabs, this,
                             [this, generation](const voice::VoiceKeyReading &read) {
                                 if (generation != m_elevenLabsReadGeneration)
                                     return;
                                 // A failed read is kept apart from an empty key. Both would
                                 // otherwise look like "no key stored", and the page would offer
                                 // to save over a key it could not see.
                                 if (read.outcome == voice::VoiceKeyReading::Outcome::unreadable) {
                                     m_elevenLabsKeyRead = KeyRead::unreadable;
                                 } else {
                                     m_elevenLabsKeyRead = KeyRead::read;
                                     m_elevenLabsAPIKey = read.text;
                                     m_elevenLabsStored = !read.text.isEmpty();
                                 }
                                 render();
                             });
}

// Stores the typed key in the keychain, then removes the copy in the preferences. In that order a
// failed write leaves the older copy in place and the stored flag unchanged.
void ProviderDetailView::saveElevenLabsKey()
{
    if (m_elevenLabsAPIKey.isEmpty())
        return;
    if (ai::KeychainService::setAPIKey(m_elevenLabsAPIKey, voice::elevenLabsKeyId)) {
        Preferences::shared().remove(prefkeys::elevenLabsAPIKey);
        m_elevenLabsStored = true;
    } else {
        alert(keySaveFailedText);
    }
    if (m_services.store)
        m_services.store->refreshInBackground();
    render();
}

// Both values are written together, an empty voice id included. Such an id then counts as stored,
// and loadState reads it back as empty.
void ProviderDetailView::saveElevenLabsVoiceSettings()
{
    Preferences &prefs = Preferences::shared();
    prefs.setValue(prefkeys::elevenLabsVoiceId, m_elevenLabsVoiceId);
    prefs.setValue(prefkeys::elevenLabsTTSModelId, m_elevenLabsTTSModelId);
}

// Deletes the key from the keychain and the preferences, then returns the page to its unsaved
// form. The voice settings in the preferences are left as they are.
void ProviderDetailView::removeElevenLabs()
{
    ai::KeychainService::deleteAPIKey(voice::elevenLabsKeyId);
    Preferences::shared().remove(prefkeys::elevenLabsAPIKey);
    if (m_services.store)
        m_services.store->refreshInBackground();
    m_elevenLabsAPIKey.clear();
    m_elevenLabsStored = false;
    render();
}

// --- drawing -------------------------------------------------------------

void ProviderDetailView::render()
{
    const bool elevenLabsStored = m_providerId == elevenLabsPageId && m_elevenLabsStored;
    // The old content may hold the button whose click got us here.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    layout()->addWidget(m_content);

    const std::optional<ai::ProviderInfo> p = provider();
    // The branches below dereference p for a configured and an unconfigured provider, so pageKind
    // has to answer unknown or elevenLabs when the registry gives none.
    const PageKind kind = pageKind(m_providerId, p, isConfigured());
    if (kind == PageKind::unknown) {
        auto *column = new QVBoxLayout(m_content);
        column->addStretch(1);
        QLabel *icon = symbolLabel(QStringLiteral("questionmark.circle"), style::secondaryText(), 40, m_content);
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        auto *title = new QLabel(QStringLiteral("Unknown Provider"), m_content);
        title->setObjectName(QStringLiteral("unknownProvider"));
        title->setAlignment(Qt::AlignCenter);
        title->setFont(style::systemFont(17, QFont::DemiBold));
        column->addWidget(title);
        column->addStretch(1);
        m_content->show();
        return;
    }
    QVBoxLayout *column = settings_form::makeColumn(m_content);
    if (kind == PageKind::elevenLabs) {
        buildElevenLabs(column, elevenLabsStored);
    } else if (kind == PageKind::configured) {
        buildHeader(column, p->displayName, true);
        // A server or key section is added only where the provider has something to edit. A
        // signed-in provider goes straight to its models, and Reset Provider at the end is its way
        // out.
        switch (configuredCredentialSection(*p)) {
        case CredentialSection::server: buildServerSection(column, QStringLiteral("Refresh Models")); break;
        case CredentialSection::apiKey: buildAPIKeySection(column); break;
        case CredentialSection::signIn:
        case CredentialSection::none: break;
        }
        buildModelsSection(column, *p);
        buildConnectionSection(column);
        buildResetSection(column);
    } else {
        buildHeader(column, p->displayName, false);
        if (p->isLocal)
            buildServerSection(column, QStringLiteral("Connect"));
        else
            buildAuthenticationSection(column, *p);
    }
    m_content->show();
}

void ProviderDetailView::buildHeader(QVBoxLayout *column, const QString &title, bool connected)
{
    QVBoxLayout *rows = settings_form::addStackSection(column, QString(), QStringLiteral("headerSection"));
    QHBoxLayout *row = addRow(rows, 8);
    auto *name = new QLabel(title, m_content);
    name->setObjectName(QStringLiteral("providerHeaderTitle"));
    name->setFont(style::systemFont(20, QFont::DemiBold));
    row->addWidget(name);
    row->addStretch(1);
    if (connected) {
        row->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"), style::systemGreen(), 12, m_content));
        row->addWidget(connectedLabel(m_content));
    }
}

// Used by both forms of a local provider's page, which differ only in the button's title:
// "Connect" before it is configured, "Refresh Models" afterwards. Both run discoverModels.
void ProviderDetailView::buildServerSection(QVBoxLayout *column, const QString &buttonTitle)
{
    QVBoxLayout *rows = settings_form::addStackSection(column, QStringLiteral("Server"), QStringLiteral("serverSection"));
    auto *form = new QFormLayout;
    rows->addLayout(form);
    auto *field = new QLineEdit(m_serverURL, m_content);
    field->setObjectName(QStringLiteral("serverURLField"));
    form->addRow(QStringLiteral("Server URL"), field);
    rows->addWidget(settings_form::caption(
        QStringLiteral("OpenAI-compatible API base, e.g. http://localhost:11434/v1"), m_content));
    QPushButton *go = button(buttonTitle, QStringLiteral("discoverButton"), m_content);
    bindField(field, &m_serverURL, go, &m_isDiscovering);
    connect(go, &QPushButton::clicked, this, &ProviderDetailView::discoverModels);
    addButtonRow(rows, go, m_isDiscovering, m_discoverResult, &isDiscoveryResultSuccess, QStringLiteral("discoverResult"),
                 m_content);
}

void ProviderDetailView::buildAPIKeySection(QVBoxLayout *column)
{
    QVBoxLayout *rows = settings_form::addStackSection(column, QStringLiteral("API Key"), QStringLiteral("apiKeySection"));
    QHBoxLayout *row = addRow(rows);
    QLineEdit *field = secureField(QStringLiteral("API Key"), QStringLiteral("apiKeyField"), m_apiKey, m_content);
    row->addWidget(field, 1);
    QPushButton *update = button(QStringLiteral("Update"), QStringLiteral("updateKeyButton"), m_content);
    // No busy flag is bound, so the button depends on the text alone; a running connection test
    // does not disable it.
    bindField(field, &m_apiKey, update);
    connect(update, &QPushButton::clicked, this, &ProviderDetailView::updateAPIKey);
    row->addWidget(update);
}

// One row per model of the registry entry: name, a badge on the default model, a line of facts and
// a switch. A model with vision and no reasoning gets its context size, its output size and
// "vision" on that line.
void ProviderDetailView::buildModelsSection(QVBoxLayout *column, const ai::ProviderInfo &provider)
{
    QVBoxLayout *rows = settings_form::addStackSection(column, QStringLiteral("Models"), QStringLiteral("modelsSection"));
    for (const ai::ModelInfo &model : provider.models) {
        auto *rowWidget = new QWidget(m_content);
        rowWidget->setObjectName(QStringLiteral("modelRow:") + model.id);
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *first = new QHBoxLayout;
        first->setSpacing(6);
        first->addWidget(new QLabel(model.name, rowWidget));
        if (model.id == provider.defaultModelId) {
            auto *badge = new QLabel(QStringLiteral("default"), rowWidget);
            badge->setObjectName(QStringLiteral("defaultBadge"));
            badge->setFont(style::systemFont(9));
            const QColor fill = style::systemYellow();
            badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, 0.2); border-radius: 3px; "
                                                "padding: 1px 4px; }")
                                     .arg(fill.red())
                                     .arg(fill.green())
                                     .arg(fill.blue()));
            first->addWidget(badge);
        }
        first->addStretch(1);
        texts->addLayout(first);
        QStringList facts{formatTokenCount(model.contextWindow) + QStringLiteral(" ctx"),
                          formatTokenCount(model.maxTokens) + QStringLiteral(" out")};
        if (model.supportsVision)
            facts << QStringLiteral("vision");
        if (model.reasoning)
            facts << QStringLiteral("reasoning");
        QLabel *factLine = settings_form::caption(facts.join(QStringLiteral("  ")), rowWidget);
        factLine->setWordWrap(false);
        texts->addWidget(factLine);
        row->addLayout(texts, 1);
        auto *toggle = new QCheckBox(rowWidget);
        toggle->setObjectName(QStringLiteral("modelSwitch:") + model.id);
        // Set before toggled is connected, so drawing the stored state is not taken for a change
        // by the user.
        toggle->setChecked(isModelEnabled(model));
        // The model is captured by value: the provider passed in is a local of render, gone long
        // before the switch is used.
        connect(toggle, &QCheckBox::toggled, this, [this, model](bool on) { setModelEnabled(model, on); });
        row->addWidget(toggle);
        rows->addWidget(rowWidget);
    }
}

void ProviderDetailView::buildConnectionSection(QVBoxLayout *column)
{
    QVBoxLayout *rows = settings_form::addStackSection(column, QStringLiteral("Connection"), QStringLiteral("connectionSection"));
    QPushButton *test = button(QStringLiteral("Test Connection"), QStringLiteral("testConnectionButton"), m_content);
    test->setEnabled(!m_isTesting);
    connect(test, &QPushButton::clicked, this, &ProviderDetailView::testConnection);
    addButtonRow(rows, test, m_isTesting, m_testResult, &isConnectionResultSuccess, QStringLiteral("testResult"),
                 m_content);
}

void ProviderDetailView::buildResetSection(QVBoxLayout *column)
{
    QVBoxLayout *rows = settings_form::addStackSection(column, QString(), QStringLiteral("resetSection"));
    QPushButton *reset = button(QStringLiteral("Reset Provider"), QStringLiteral("resetProviderButton"), m_content);
    QPalette palette = reset->palette();
    palette.setColor(QPalette::ButtonText, style::systemRed());
    reset->setPalette(palette);
    connect(reset, &QPushButton::clicked, this, &ProviderDetailView::resetProvider);
    rows->addWidget(reset);
}

// Shown while the provider is not configured; the strategy's kind picks a key field, a sign-in or
// a plain Add button. The typed key is shared with the Update field of the configured page through
// m_apiKey.
void ProviderDetailView::buildAuthenticationSection(QVBoxLayout *column, const ai::ProviderInfo &provider)
{
    QVBoxLayout *rows =
        settings_form::addStackSection(column, QStringLiteral("Authentication"), QStringLiteral("authenticationSection"));
    const ai::AuthStrategy &auth = provider.authStrategy;
    switch (auth.kind) {
    case ai::AuthStrategy::Kind::ApiKey: {
        QLineEdit *field = secureField(QStringLiteral("API Key"), QStringLiteral("apiKeyField"), m_apiKey, m_content);
        auto *form = new QFormLayout;
        form->addRow(QStringLiteral("API Key"), field);
        rows->addLayout(form);
        if (auth.envVar && !auth.envVar->isEmpty())
            rows->addWidget(settings_form::caption(
                QStringLiteral("Or set the ") + *auth.envVar + QStringLiteral(" environment variable."), m_content));
        // In a Qt button text a single ampersand marks a shortcut key, so it is doubled to appear
        // as one.
        QPushButton *save = button(QStringLiteral("Test && Save"), QStringLiteral("testAndSaveButton"), m_content);
        // Binding m_isTesting keeps the button disabled while a test runs, even when the user goes
        // on typing.
        bindField(field, &m_apiKey, save, &m_isTesting);
        connect(save, &QPushButton::clicked, this, &ProviderDetailView::testAndSave);
        addButtonRow(rows, save, m_isTesting, m_testResult, &isConnectionResultSuccess, QStringLiteral("testResult"),
                     m_content);
        break;
    }
    case ai::AuthStrategy::Kind::OAuthPKCE:
    case ai::AuthStrategy::Kind::OAuthDeviceCode: buildSignIn(rows, provider); break;
    case ai::AuthStrategy::Kind::None: {
        rows->addWidget(settings_form::caption(QStringLiteral("No authentication required."), m_content));
        QPushButton *add = button(QStringLiteral("Add"), QStringLiteral("addButton"), m_content);
        connect(add, &QPushButton::clicked, this, &ProviderDetailView::addWithoutAuthentication);
        rows->addWidget(add);
        break;
    }
    }
}

// Draws the sign-in from m_oauth. The first part depends on the method: a start button, with a
// paste field while a browser sign-in runs, or the device code once it has arrived. The waiting
// row and the error row below serve both methods. A device sign-in first shows a disabled button
// with the waiting row, and after the next render the code with the same row.
void ProviderDetailView::buildSignIn(QVBoxLayout *rows, const ai::ProviderInfo &provider)
{
    const bool pkce = provider.authStrategy.kind == ai::AuthStrategy::Kind::OAuthPKCE;
    if (!ai_settings::signInAvailable(provider)) {
        // Without a usable client identifier the service would only refuse.
        QPushButton *start = button(signInUnavailableText, QStringLiteral("signInButton"), m_content);
        start->setEnabled(false);
        rows->addWidget(start);
    } else if (pkce) {
        QPushButton *start = button(QStringLiteral("Sign in with ") + provider.displayName + QStringLiteral("..."),
                                    QStringLiteral("signInButton"), m_content);
        start->setEnabled(!m_oauth.isInProgress);
        connect(start, &QPushButton::clicked, this, &ProviderDetailView::startPKCESignIn);
        rows->addWidget(start);
        if (m_oauth.isInProgress) {
            auto *paste = new QVBoxLayout;
            paste->setSpacing(4);
            paste->addWidget(settings_form::caption(
                QStringLiteral("If the browser didn't redirect back, paste the full URL here:"), m_content));
            auto *row = new QHBoxLayout;
            auto *field = new QLineEdit(m_manualURL, m_content);
            field->setObjectName(QStringLiteral("manualURLField"));
            field->setFont(style::systemFont(11));
            field->setPlaceholderText(
                QStringLiteral("http://localhost:%1...").arg(provider.authStrategy.pkce.callbackPort));
            QPushButton *submit = button(QStringLiteral("Submit"), QStringLiteral("submitManualURLButton"), m_content);
            // The pasted text is kept in m_manualURL, so a redraw during the sign-in does not
            // empty the field.
            bindField(field, &m_manualURL, submit);
            connect(field, &QLineEdit::returnPressed, this, &ProviderDetailView::submitManualURL);
            connect(submit, &QPushButton::clicked, this, &ProviderDetailView::submitManualURL);
            row->addWidget(field, 1);
            row->addWidget(submit);
            paste->addLayout(row);
            rows->addLayout(paste);
        }
    } else if (!m_oauth.deviceCode) {
        QPushButton *start = button(QStringLiteral("Connect ") + provider.displayName + QStringLiteral("..."),
                                    QStringLiteral("signInButton"), m_content);
        start->setEnabled(!m_oauth.isInProgress);
        connect(start, &QPushButton::clicked, this, &ProviderDetailView::startDeviceCodeSignIn);
        rows->addWidget(start);
    } else {
        const ai::DeviceCodeResponse &code = *m_oauth.deviceCode;
        auto *box = new QVBoxLayout;
        box->setSpacing(8);
        box->addWidget(settings_form::caption(QStringLiteral("Enter this code on GitHub:"), m_content));
        auto *userCode = new QLabel(code.userCode, m_content);
        userCode->setObjectName(QStringLiteral("deviceUserCode"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(20);
        mono.setBold(true);
        userCode->setFont(mono);
        userCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
        box->addWidget(userCode);
        // Only an http(s) address becomes a link; anything else is shown as
        // text, so a reply cannot make the page open a file or a program.
        const QUrl url(code.verificationURI, QUrl::StrictMode);
        const bool linkable = url.isValid() && !url.host().isEmpty()
                              && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
        auto *link = new QLabel(m_content);
        link->setObjectName(QStringLiteral("deviceLink"));
        link->setFont(style::systemFont(11));
        if (linkable) {
            link->setTextFormat(Qt::RichText);
            // Both values go into one arg() call, which fills the places in a single pass. With
            // two chained calls, a "%2F" in the encoded address would be taken for the second
            // place. Escaping keeps quotes and angle brackets of the reply out of the markup.
            link->setText(QStringLiteral("<a href=\"%1\">Open %2</a>")
                              .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                   code.verificationURI.toHtmlEscaped()));
            // The address is captured by value, because the device code it came from is dropped
            // when the sign-in ends.
            connect(link, &QLabel::linkActivated, this, [this, url] {
                if (m_services.openURL)
                    m_services.openURL(url);
                else
                    QDesktopServices::openUrl(url);
            });
        } else {
            link->setTextFormat(Qt::PlainText);
            link->setText(code.verificationURI);
            link->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        box->addWidget(link);
        rows->addLayout(box);
    }
    if (m_oauth.isInProgress) {
        auto *waiting = new QWidget(m_content);
        waiting->setObjectName(QStringLiteral("waitingRow"));
        auto *row = new QHBoxLayout(waiting);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(spinner(waiting));
        QLabel *waitingText = settings_form::caption(QStringLiteral("Waiting for authorization..."), waiting);
        waitingText->setWordWrap(false);
        row->addWidget(waitingText);
        QPushButton *cancel = button(QStringLiteral("Cancel"), QStringLiteral("cancelSignInButton"), waiting);
        // cancelSignIn does not draw, so the redraw is done here; it removes this button, which
        // render deletes later and not during its own click.
        connect(cancel, &QPushButton::clicked, this, [this] {
            cancelSignIn();
            render();
        });
        row->addWidget(cancel);
        row->addStretch(1);
        rows->addWidget(waiting);
    }
    if (m_oauth.error) {
        auto *row = addRow(rows);
        row->addWidget(resultLine(*m_oauth.error, false, QStringLiteral("signInError"), m_content), 1);
        QPushButton *retry = button(QStringLiteral("Retry"), QStringLiteral("retryButton"), m_content);
        // The start methods reset the state first, so a retry also clears the error shown beside
        // it.
        connect(retry, &QPushButton::clicked, this,
                pkce ? &ProviderDetailView::startPKCESignIn : &ProviderDetailView::startDeviceCodeSignIn);
        row->addWidget(retry);
    }
}

// Draws the page in stages. Until the stored key has been read there is only a disabled field and
// a state line; after that the key can be saved; the voice settings and the remove button come
// once a key is stored.
void ProviderDetailView::buildElevenLabs(QVBoxLayout *column, bool stored)
{
    buildHeader(column, QStringLiteral("ElevenLabs"), stored);

    QVBoxLayout *keyRows = settings_form::addStackSection(column, QStringLiteral("API Key"), QStringLiteral("apiKeySection"));
    QLineEdit *field = secureField(QStringLiteral("ElevenLabs API Key"), QStringLiteral("elevenLabsKeyField"),
                                   m_elevenLabsAPIKey, m_content);
    keyRows->addWidget(field);
    if (m_elevenLabsKeyRead != KeyRead::read) {
        // Nothing typed here replaces a stored key the page has not seen.
        field->setEnabled(false);
        QLabel *state = settings_form::caption(
            m_elevenLabsKeyRead == KeyRead::reading ? keyReadingText : keyUnreadableText, m_content);
        state->setObjectName(QStringLiteral("keyReadState"));
        keyRows->addWidget(state);
        return;
    }
    keyRows->addWidget(settings_form::caption(QStringLiteral("Get your API key at elevenlabs.io"), m_content));
    QPushButton *save = button(stored ? QStringLiteral("Update") : QStringLiteral("Save"),
                               QStringLiteral("elevenLabsSaveButton"), m_content);
    bindField(field, &m_elevenLabsAPIKey, save);
    connect(save, &QPushButton::clicked, this, &ProviderDetailView::saveElevenLabsKey);
    keyRows->addWidget(save);
    if (!stored)
        return;

    QVBoxLayout *voiceRows =
        settings_form::addStackSection(column, QStringLiteral("Voice Settings"), QStringLiteral("voiceSettingsSection"));
    auto *voiceId = new QLineEdit(m_elevenLabsVoiceId, m_content);
    voiceId->setObjectName(QStringLiteral("elevenLabsVoiceIdField"));
    voiceId->setPlaceholderText(QStringLiteral("Voice ID"));
    // Typing changes the member only. The preferences are written when Save Voice Settings is
    // pressed.
    connect(voiceId, &QLineEdit::textChanged, this, [this](const QString &text) { m_elevenLabsVoiceId = text; });
    voiceRows->addWidget(voiceId);
    auto *form = new QFormLayout;
    auto *picker = new QComboBox(m_content);
    picker->setObjectName(QStringLiteral("elevenLabsModelPicker"));
    for (const auto &[label, id] : elevenLabsModels())
        picker->addItem(label, id);
    // findData gives -1 for a stored model id that is not in the list, and the picker then shows
    // no choice. The member keeps that id, so saving without a new choice writes it back
    // unchanged.
    picker->setCurrentIndex(picker->findData(m_elevenLabsTTSModelId));
    // activated is sent for a choice by the user and not for setCurrentIndex, so building the
    // picker does not change the stored model id.
    connect(picker, &QComboBox::activated, this,
            [this, picker](int index) { m_elevenLabsTTSModelId = picker->itemData(index).toString(); });
    form->addRow(QStringLiteral("TTS Model"), picker);
    voiceRows->addLayout(form);
    QPushButton *saveVoice =
        button(QStringLiteral("Save Voice Settings"), QStringLiteral("saveVoiceSettingsButton"), m_content);
    connect(saveVoice, &QPushButton::clicked, this, &ProviderDetailView::saveElevenLabsVoiceSettings);
    voiceRows->addWidget(saveVoice);

    QVBoxLayout *removeRows = settings_form::addStackSection(column, QString(), QStringLiteral("removeSection"));
    QPushButton *remove = button(QStringLiteral("Remove ElevenLabs"), QStringLiteral("removeElevenLabsButton"), m_content);
    QPalette palette = remove->palette();
    palette.setColor(QPalette::ButtonText, style::systemRed());
    remove->setPalette(palette);
    connect(remove, &QPushButton::clicked, this, &ProviderDetailView::removeElevenLabs);
    removeRows->addWidget(remove);
}

} // namespace vesk
