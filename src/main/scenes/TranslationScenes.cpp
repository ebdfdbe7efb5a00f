// Screenshot scenes of translation: a PDF tab's translation panel with a
// Markdown answer streamed from a local stand-in service and the word
// popover open, and the translation settings tab.
#include "../ScreenshotScenes.h"

#include "VeskAI/ProviderRegistry.h"
#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "library/support/Preferences.h"
#include "settings/views/SettingsWindow.h"
#include "translation/TranslationViewModel.h"
#include "translation/views/TranslationPanelView.h"
#include "translation/views/TranslationSourceTextView.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace vesk {
namespace translation_scenes {

// Sample answer with a heading, bold, italic, inline code, a list and a quote, so the panel has
// each of these kinds of Markdown to render.
const QString kTranslation = QStringLiteral(
    "## Le coût de l'attention\n\n"
    "Chaque couche compare **chaque position** à toutes les autres : pour une séquence de longueur *n*, "
    "le calcul croît comme `n²`.\n\n"
    "- Les chemins entre positions restent courts\n- Les couches se calculent en parallèle\n\n"
    "> L'attention restreinte ramène ce coût à une croissance linéaire.");
const QString kExplanation = QStringLiteral(
    "## attention  /əˈtɛnʃən/  attention\n\n"
    "### Core Semantics\n- **Original Image**: tendre l'esprit vers quelque chose\n"
    "- **Core Imagery**: tendre + vers = se concentrer\n\n"
    "### One-liner\n> \"Attention is the rarest form of generosity.\" L'attention est la forme la plus rare de "
    "la générosité.");

// A stand-in Messages service on 127.0.0.1: each request gets the next
// answer as a short event stream.
class SceneService final : public QTcpServer
{
public:
    // Every connection gets its own handler, with the socket as context, so the handler ends with
    // the socket. The inner loop drains all connections that are waiting when the signal arrives.
    explicit SceneService(QObject *parent) : QTcpServer(parent)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in several parts, so the bytes are collected per socket
                    // and the whole buffer is looked at again on each readyRead. Nothing is
                    // answered before the blank line that ends the headers has come.
                    m_seen[socket] += socket->readAll();
                    const QByteArray &request = m_seen[socket];
                    const qsizetype head = request.indexOf("\r\n\r\n");
                    if (head < 0)
                        return;
                    const QByteArray lengthLine = "content-length:";
                    // The search runs on a lower-case copy because header names may come in any
                    // case. The offsets still fit the original buffer, as lowering ASCII bytes
                    // keeps its length.
                    const qsizetype at = request.toLower().indexOf(lengthLine);
                    const qsizetype end = request.indexOf("\r\n", at);
                    // For "Content-Length: 42" the slice after the colon is " 42", which trims to
                    // 42. Without the header the length counts as 0 and the request is complete at
                    // the blank line.
                    const int length = at < 0 ? 0 : request.mid(at + lengthLine.size(), end - at - lengthLine.size()).trimmed().toInt();
                    // The 4 is the size of the blank-line separator: with head at 180 and a length
                    // of 42, the handler waits until 226 bytes are there.
                    if (request.size() < head + 4 + length)
                        return;
                    // The prompt text tells the two uses apart, as both go to the same address: a
                    // request holding this phrase gets the word explanation, any other one the
                    // translation.
                    const bool explanation = request.contains("Explain this word");
                    answer(socket, explanation ? kExplanation : kTranslation);
                });
            }
        });
    }

private:
    // Compact JSON has no line breaks, so the payload fits on the single "data:" line; the empty
    // line at the end closes the event.
    static QByteArray event(const QByteArray &type, const QJsonObject &data)
    {
        return "event: " + type + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
    }
    // Builds the full event stream before writing, since the Content-Length header needs its final
    // size. The text is cut into pieces of 12 UTF-16 units; one of 30 units gives pieces of 12, 12
    // and 6.
    void answer(QTcpSocket *socket, const QString &text)
    {
        QByteArray body = event("message_start", {{"type", "message_start"},
                                                  {"message", QJsonObject{{"id", "scene"}, {"role", "assistant"}}}});
        // A few pieces, as a stream delivers them.
        for (qsizetype i = 0; i < text.size(); i += 12)
            body += event("content_block_delta",
                          {{"type", "content_block_delta"},
                           {"index", 0},
                           {"delta", QJsonObject{{"type", "text_delta"}, {"text", text.mid(i, 12)}}}});
        body += event("message_stop", {{"type", "message_stop"}});
        // body.size() counts the encoded UTF-8 bytes, not characters, so accented letters in the
        // answers don't upset the length.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // This closes the connection only after the data still waiting has been written.
        socket->disconnectFromHost();
        // Drops the buffer that the caller's `request` reference points into, so the handler must
        // not read it after answer() returns.
        m_seen.remove(socket);
    }

    QHash<QTcpSocket *, QByteArray> m_seen;
};

// Starts the service and makes it the translation provider. The service is a child of `owner` and
// lives as long as it does, so the owner must outlast the requests.
void useSceneService(QObject *owner)
{
    auto *service = new SceneService(owner);
    // Port 0 lets the system pick a free port; serverPort() knows the number only after this call,
    // so the base URL is built below it.
    service->listen(QHostAddress::LocalHost, 0);
    ai::ProviderInfo info;
    info.id = QStringLiteral("scene-messages");
    info.displayName = QStringLiteral("Scene");
    info.apiFormat = ai::APIFormat::AnthropicMessages;
    info.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1/v1/messages").arg(service->serverPort()));
    info.defaultModelId = QStringLiteral("scene-model");
    info.authStrategy.kind = ai::AuthStrategy::Kind::None;
    ai::ProviderRegistry::shared().registerProvider(info);
    // The preference names the provider by id, so it has to be the id registered just above.
    Preferences::shared().setValue(TranslationViewModel::providerKey, info.id);
}

// Works on the first PDF tab and leaves the others alone. The provider is in place before
// translate() runs, so the request goes to the local service.
void showPanel(AppDelegate &delegate)
{
    Preferences::shared().setPluginEnabled(AppExtension::translation, true);
    AppState *state = delegate.appState();
    useSceneService(state);
    for (DocumentTab *tab : state->openTabs()) {
        if (tab->content() != TabContentKind::pdf)
            continue;
        state->setActiveTabID(tab->id());
        DocumentViewModel *model = tab->viewModel();
        model->state()->setRightPanelMode(RightPanelMode::translation);
        TranslationViewModel *translation = model->translation();
        if (!translation)
            return;
        translation->setSourceLang(TranslationLanguage::en);
        translation->setTargetLang(TranslationLanguage::fr);
        translation->setSourceText(QStringLiteral(
            "Each layer compares every position with every other, so the cost of attention grows with the square "
            "of the sequence length."));
        translation->translate();
        // The popover once the answer is in.
        QTimer::singleShot(500, state, [&delegate] {
            // The window and panel are looked up when the timer fires, not when it is set, and
            // either may be missing. Emitting the editor's signal takes the place of a reader
            // picking a word.
            MainWindow *window = delegate.mainWindow();
            TranslationPanelView *panel = window ? window->findChild<TranslationPanelView *>() : nullptr;
            if (panel)
                emit panel->sourceEditor()->wordSelected(QStringLiteral("attention"),
                                                         QStringLiteral("So the cost of attention grows."), QPoint());
        });
        return;
    }
}

void showSettings(AppDelegate &delegate)
{
    Preferences::shared().setPluginEnabled(AppExtension::translation, true);
    // The window is asked for only after it has been shown, and the tab is then chosen by its id.
    delegate.showSettingsWindow();
    if (SettingsWindow *window = delegate.settingsWindow())
        window->selectTab(QStringLiteral("extensionTranslation"));
}

const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("translation-panel"), .withDocuments = true, .apply = showPanel, .grabDelayMs = 2500},
    {.name = QStringLiteral("settings-translation"),
     .withDocuments = false,
     .apply = showSettings,
     .window = [](AppDelegate &d) -> QWidget * { return d.settingsWindow(); }},
}};

} // namespace translation_scenes
} // namespace vesk
