#include "import/views/HTMLSnapshotView.h"

#include "web/views/WebApplication.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QCoreApplication>
#include <QWebEngineLoadingInfo>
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
    // sandbox on; then there is no snapshot rather than a crash. The
    // program's start switches it off as root (web::prepareApplication);
    // a process that did not is not started here.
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
    m_profile = web::newProfile(this);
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
    m_current.reset();
    delete m_view.data();
    delete m_leaving.data();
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
    if (m_current || m_waiting.empty() || m_leaving)
        return;
    if (!m_profile) {
        // The engine starts here, in a turn of its own: the first page's
        // load comes in the next one.
        (void)profile();
        QTimer::singleShot(0, this, [this] { startNext(); });
        return;
    }
    m_current = std::make_unique<Request>(std::move(m_waiting.front()));
    m_waiting.pop_front();
    const quint64 run = ++m_run;
    if (!m_view) {
        auto *view = new QWebEngineView();
        view->setPage(new QWebEnginePage(m_profile, view));
        view->setAttribute(Qt::WA_DontShowOnScreen);
        connect(view->page(), &QWebEnginePage::loadingChanged, this, &WebEngineHTMLSnapshotter::loadingChanged);
        m_view = view;
    }
    m_view->resize(m_current->viewport.toSize());
    m_view->show();
    m_url = QUrl::fromLocalFile(QFileInfo(m_current->htmlPath).absoluteFilePath());
    QTimer::singleShot(timeLimit, m_view, [this, run] {
        if (run == m_run && m_current)
            finish(std::nullopt, QStringLiteral("the page did not load in time"), true);
    });
    m_view->load(m_url);
}

void WebEngineHTMLSnapshotter::loadingChanged(const QWebEngineLoadingInfo &info)
{
    // Only the load of the page under way counts, not a late word of an
    // earlier one.
    if (!m_current || info.url() != m_url)
        return;
    const quint64 run = m_run;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        QTimer::singleShot(settleDelay, m_view, [this, run] {
            if (run == m_run && m_current)
                take();
        });
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
        take(); // as far as it got
        return;
    }
}

void WebEngineHTMLSnapshotter::take()
{
    const QImage image = m_view ? m_view->grab().toImage() : QImage();
    if (!m_view)
        finish(std::nullopt, QStringLiteral("the page went away"), true);
    else if (image.isNull())
        finish(std::nullopt, QStringLiteral("the page could not be drawn"), true);
    else
        finish(image, QString(), false);
}

void WebEngineHTMLSnapshotter::finish(std::optional<QImage> image, const QString &failure, bool dropView)
{
    const std::unique_ptr<Request> request = std::move(m_current);
    ++m_run; // whatever the page says later is not for the next one
    // The view serves the next page, unless this one never settled or none
    // waits: then it goes, and the next starts once it is gone.
    if (m_view && (dropView || m_waiting.empty())) {
        QWebEngineView *view = m_view;
        m_view = nullptr;
        m_leaving = view;
        connect(view, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { startNext(); }); });
        view->deleteLater();
    } else if (!m_waiting.empty()) {
        QTimer::singleShot(0, this, [this] { startNext(); });
    }
    request->done(std::move(image), failure);
}

} // namespace vesk
