/*
 * Carries messages from page scripts to C++ and runs scripts the other way. The constructor
 * publishes this object on a web channel and injects two scripts, the channel library and a shim
 * offering window.webkit.messageHandlers. A postMessage call there reaches post(), which checks it
 * and emits messageReceived.
 */
#include "web/views/ScriptBridge.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace vesk::web {

namespace {

QString qtChannelSource()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString bridgeShimSource(const QStringList &names)
{
    // Written as JSON, the names become a quoted and escaped JavaScript array literal. Messages
    // posted before the channel connects wait in the queue and are sent in order once it does.
    const QString list = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
    return QStringLiteral(R"JS((function () {
  var queue = [], bridge = null;
  function post(name, body) {
    if (bridge) bridge.post(name, body); else queue.push([name, body]);
  }
  var handlers = {};
  %1.forEach(function (name) {
    handlers[name] = { postMessage: function (body) { post(name, body); } };
  });
  window.webkit = { messageHandlers: handlers };
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.veskBridge;
    queue.splice(0).forEach(function (m) { bridge.post(m[0], m[1]); });
  });
})();)JS")
        .arg(list);
}

ScriptBridge::ScriptBridge(QWebEnginePage *page, const QStringList &names)
    : QObject(page), m_page(page), m_names(names.cbegin(), names.cend())
{
    auto *channel = new QWebChannel(this);
    channel->registerObject(QStringLiteral("veskBridge"), this);
    page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    // Inserted before the shim, which needs QWebChannel to be defined when it runs.
    addPageScript(QStringLiteral("qwebchannel"), qtChannelSource());
    addPageScript(QStringLiteral("vesk-bridge"), bridgeShimSource(names));
}

void ScriptBridge::addPageScript(const QString &name, const QString &source)
{
    if (source.isEmpty())
        return;
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    // Must be the world given to setWebChannel, since the channel's transport exists only there.
    // The page's own scripts run in another world and do not see window.webkit.
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    m_page->scripts().insert(script);
}

void ScriptBridge::runInPage(const QString &script)
{
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void ScriptBridge::runInPage(const QString &script, QObject *context, std::function<void()> done)
{
    // The script finishes later, when the context may be gone; done is then skipped. A null
    // context also means done never runs.
    QPointer<QObject> guard(context);
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                          [guard, done = std::move(done)](const QVariant &) {
                              if (guard && done)
                                  done();
                          });
}

void ScriptBridge::post(const QString &name, const QJsonValue &body)
{
    // Unlisted names are dropped, and so are bodies that are not objects, such as a string or an
    // array.
    if (!m_names.contains(name) || !body.isObject())
        return;
    emit messageReceived(name, body.toObject());
}

} // namespace vesk::web
