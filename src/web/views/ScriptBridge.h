#pragma once

// The channel between our page scripts and the application. Our scripts
// run in the page's isolated application world, where a QWebChannel object
// ("veskBridge") takes their messages; a shim gives them
// window.webkit.messageHandlers.<name>.postMessage(body) for each name the
// owner lists. The page's own scripts run in the main world and see neither
// `qt` nor the shim, so a page cannot post messages itself.
//
// Scripts added with addPageScript run at DocumentReady, in the main frame
// only, in that world and in the order they were added. Calls into the page
// go through runInPage (same world, no result).
//
// Main thread only.

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QWebEnginePage;

namespace vesk::web {

class ScriptBridge final : public QObject
{
    Q_OBJECT
public:
    // Installs the channel, Qt's channel script and the shim on `page`;
    // only messages named in `names` with an object body are passed on.
    ScriptBridge(QWebEnginePage *page, const QStringList &names);

    // Adds a script (its source) under `name`; an empty source is skipped.
    void addPageScript(const QString &name, const QString &source);
    // Evaluates `script` in our scripts' world, without waiting.
    void runInPage(const QString &script);
    // The same with a completion, run on the main thread while `context`
    // lives.
    void runInPage(const QString &script, QObject *context, std::function<void()> done);

    [[nodiscard]] QWebEnginePage *page() const { return m_page; }

    // Called by the shim through the channel; not for C++ callers.
    Q_INVOKABLE void post(const QString &name, const QJsonValue &body);

signals:
    void messageReceived(const QString &name, const QJsonObject &body);

private:
    QWebEnginePage *m_page;
    QSet<QString> m_names;
};

// The shim's source for `names` (exposed for tests).
[[nodiscard]] QString bridgeShimSource(const QStringList &names);

} // namespace vesk::web
