/*
 * Assembles a web-page tab and keeps it in step with its model. The constructor joins page, script
 * bridge, view and coordinator, starts the load and then subscribes to state changes. From there
 * updateView() is the single place that copies state outward: load progress to the thin bar, model
 * and front state to the coordinator, zoom to the view. The two optional bars are made and deleted
 * on demand, so a null pointer means "not shown".
 */
#include "documents/views/HTMLTabHost.h"

#include "ui/VeskStyle.h"
#include "ui/controls/TabActivityWatch.h"
#include "documents/views/MediaToolbar.h"
#include "documents/views/VeskWebView.h"
#include "documents/views/WebPageScripts.h"
#include "documents/views/WebViewCoordinator.h"
#include "web/views/ScriptBridge.h"
#include "web/views/VeskWebPage.h"
#include "web/views/WebViews.h"
#include "viewer/DocumentViewModel.h"
#include "platform/core/Files.h"

#include <QFile>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

namespace {

// A script file as text; empty when missing or not UTF-8.
QString readScript(const QString &name)
{
    // A script that cannot be read becomes an empty string and is still registered under its name.
    return files::readUtf8File(QStringLiteral(":/Preview.bundle/js/") + name).value_or(QString());
}

} // namespace

const QStringList &HTMLTabHost::pageScriptNames()
{
    static const QStringList names{QStringLiteral("vesk-selection-tracker.js"),
                                   QStringLiteral("vesk-selection-overlay.js"), QStringLiteral("mark.min.js"),
                                   QStringLiteral("web-highlighter.min.js"),
                                   QStringLiteral("vesk-web-highlighter.js")};
    return names;
}

const QStringList &HTMLTabHost::messageNames()
{
    static const QStringList names{QStringLiteral("textSelected"), QStringLiteral("highlightEvent"),
                                   QStringLiteral("highlightContextMenu")};
    return names;
}

HTMLTabHost::HTMLTabHost(DocumentViewModel *model, QWidget *parent, int loadTimeoutMs)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("htmlViewer"));
    m_coordinator = new WebViewCoordinator(model, this);
    // Zero and negative values, the default among them, leave the coordinator's own limit in
    // place.
    if (loadTimeoutMs > 0)
        m_coordinator->setLoadTimeout(loadTimeoutMs);
    m_webView = new VeskWebView(this);
    auto *page = new web::VeskWebPage(web::webDocumentProfile(), m_webView);
    m_bridge = new web::ScriptBridge(page, messageNames());
    // Registered before setPage() and load(), so the first document already gets the scripts.
    for (const QString &name : pageScriptNames())
        m_bridge->addPageScript(name, readScript(name));
    m_webView->setPage(page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);

    m_coordinator->setWebView(m_webView, m_bridge);
    m_coordinator->installScrollMonitor();
    m_coordinator->observeWebNotifications();
    m_coordinator->observeLoadProgress();
    // Comes after the view, the bridge and the observers are in place, so the first load is
    // watched from its start.
    m_coordinator->load();
    if (model)
        connect(model->state(), &DocumentState::changed, this, &HTMLTabHost::updateView);
    // Parented to this widget, which deletes it; no pointer needs keeping.
    new TabActivityWatch(this, [this] { updateView(); });
    updateView();
}

HTMLTabHost::~HTMLTabHost()
{
    // The coordinator goes first: it unregisters the page's folder through
    // the view's profile.
    delete m_coordinator;
    // updateView() returns on a null coordinator, should it still be called during teardown.
    m_coordinator = nullptr;
}

void HTMLTabHost::setShowsMediaToolbar(bool shows)
{
    // Compares the wish with whether the bar exists, so repeating a call changes nothing.
    if (shows == (m_mediaToolbar != nullptr))
        return;
    if (!shows) {
        delete m_mediaToolbar;
        m_mediaToolbar = nullptr;
        return;
    }
    m_mediaToolbar = new MediaToolbar(m_coordinator ? m_coordinator->viewModel() : nullptr, this);
    // Index 0 puts the bar above the web view. The cast holds because the constructor installs a
    // QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_mediaToolbar);
}

void HTMLTabHost::setShowsProgressBar(bool shows)
{
    if (shows == (m_progress != nullptr))
        return;
    if (!shows) {
        delete m_progress;
        m_progress = nullptr;
        return;
    }
    // Kept out of the layout so that it lies over the page without pushing it down; resizeEvent()
    // and updateView() therefore set its geometry by hand.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("webLoadProgress"));
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    const QColor accent = style::accent();
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; }"
                                             "QProgressBar::chunk { background: %1; }")
                                  .arg(accent.name()));
    m_progress->hide();
    updateView();
}

void HTMLTabHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_progress)
        m_progress->setGeometry(0, 0, width(), m_progress->height());
}

void HTMLTabHost::updateView()
{
    if (!m_coordinator)
        return;
    if (m_progress && m_model) {
        const double progress = m_model->state()->webLoadProgress();
        // Both ends count as idle: 0.0 and 1.0 hide the bar, while 0.25 shows it at 250 of 1000.
        const bool loading = progress > 0.0 && progress < 1.0;
        m_progress->setValue(int(progress * 1000));
        m_progress->setGeometry(0, 0, width(), m_progress->height());
        m_progress->setVisible(loading);
        if (loading)
            m_progress->raise();
    }
    // Passed on even when null, ahead of the return below, so the coordinator does not hold on to
    // a model that is gone.
    m_coordinator->setViewModel(m_model);
    m_coordinator->setTabActive(style::isTabActive(this));
    if (!m_model)
        return;
    const double zoom = engineZoomFactor(m_model->state()->zoomLevel());
    // State changes of every kind lead here, so the zoom is set only when it really differs; the
    // tolerance absorbs rounding.
    if (std::abs(m_webView->zoomFactor() - zoom) > 0.001)
        m_webView->setZoomFactor(zoom);
}

} // namespace vesk
