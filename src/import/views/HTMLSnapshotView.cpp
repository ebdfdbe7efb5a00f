#include "import/views/HTMLSnapshotView.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <unistd.h>

namespace vesk {

// Runs on the engine's IO thread: a pure function of the request.
class SnapshotRequestFilter final : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl page = info.firstPartyUrl();
        const bool allowed = page.isLocalFile() && WebEngineHTMLSnapshotter::allowsRequest(page.toLocalFile(), info.requestUrl());
        info.block(!allowed);
    }
};

namespace {

QString resolvedPath(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath(); // follows links
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

bool WebEngineHTMLSnapshotter::allowsRequest(const QString &pagePath, const QUrl &request)
{
    if (request.scheme() == QLatin1String("data"))
        return true;
    if (!request.isLocalFile() || !request.host().isEmpty())
        return false;
    const QString folder = resolvedPath(QFileInfo(pagePath).absolutePath());
    const QString target = resolvedPath(request.toLocalFile());
    return target == folder || target.startsWith(folder + QLatin1Char('/'));
}

bool WebEngineHTMLSnapshotter::engineCanStart()
{
    // The engine aborts the whole process when started as root with its
    // sandbox on; then there is no snapshot rather than a crash. We never
    // switch the sandbox off ourselves.
    if (::geteuid() != 0)
        return true;
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return true;
    return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"))
           || QCoreApplication::arguments().contains(QLatin1String("--no-sandbox"));
}

WebEngineHTMLSnapshotter::WebEngineHTMLSnapshotter(QObject *parent) : QObject(parent) {}

QWebEngineProfile *WebEngineHTMLSnapshotter::profile()
{
    // Made on first use: the engine starts its helper process with it.
    if (m_profile)
        return m_profile;
    m_profile = new QWebEngineProfile(this); // no name: off the record
    m_filter = new SnapshotRequestFilter(this);
    m_profile->setUrlRequestInterceptor(m_filter);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QWebEngineSettings *settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true); // the filter limits them
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    return m_profile;
}

WebEngineHTMLSnapshotter::~WebEngineHTMLSnapshotter()
{
    // The waiting callers are not resumed: their owner is going too. The
    // view goes before the profile it uses.
    m_waiting.clear();
    delete m_current.data();
}

void WebEngineHTMLSnapshotter::snapshot(const QString &htmlPath, QSizeF viewport,
                                        std::function<void(std::optional<QImage>, QString)> done)
{
    if (!engineCanStart()) {
        QTimer::singleShot(0, this, [done] {
            done(std::nullopt, QStringLiteral("the web engine cannot start as root with its sandbox"));
        });
        return;
    }
    m_waiting.push_back(Request{htmlPath, viewport, std::move(done)});
    // Started from the event loop: the caller never resumes inside this call.
    if (!m_current && m_waiting.size() == 1) // else a start is on its way
        QTimer::singleShot(0, this, [this] { startNext(); });
}

void WebEngineHTMLSnapshotter::startNext()
{
    if (m_current || m_waiting.empty())
        return;
    Request request = std::move(m_waiting.front());
    m_waiting.pop_front();

    auto *view = new QWebEngineView();
    view->setPage(new QWebEnginePage(profile(), view));
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(request.viewport.toSize());
    view->show();
    m_current = view;
    // The next page starts once this one's view is gone, not before.
    connect(view, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { startNext(); }); });

    // The first outcome wins; the view goes with it.
    auto resumed = std::make_shared<bool>(false);
    QPointer<QWebEngineView> guard = view;
    auto resume = [resumed, guard, done = std::move(request.done)](std::optional<QImage> image,
                                                                     const QString &failure) {
        if (*resumed)
            return;
        *resumed = true;
        if (guard)
            guard->deleteLater();
        done(std::move(image), failure);
    };
    auto take = [guard, resume] {
        if (!guard) {
            resume(std::nullopt, QStringLiteral("the page went away"));
            return;
        }
        const QImage image = guard->grab().toImage();
        if (image.isNull())
            resume(std::nullopt, QStringLiteral("the page could not be drawn"));
        else
            resume(image, QString());
    };
    connect(view, &QWebEngineView::loadFinished, view, [this, view, resumed, take](bool ok) {
        if (*resumed)
            return;
        if (ok)
            QTimer::singleShot(settleDelay, view, take);
        else
            take(); // as far as it got
    });
    QTimer::singleShot(timeLimit, view, [resume] { resume(std::nullopt, QStringLiteral("the page did not load in time")); });
    view->load(QUrl::fromLocalFile(QFileInfo(request.htmlPath).absoluteFilePath()));
}

} // namespace vesk
