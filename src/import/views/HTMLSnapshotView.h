#pragma once

// The offscreen snapshot of a stored web page for its cover. The page is
// downloaded content, so it loads with JavaScript, plugins and every
// network request off, may read local files only inside its own folder,
// and runs in an off-the-record profile. Each request gets its own view,
// never shown on screen; its caller is resumed exactly once: 0.5 s after
// the page has loaded, at once when the load fails, or with none after
// 15 s when it never ends. Later load events do nothing.
//
// Main thread.

#include "import/LibraryCoverService.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>

class QWebEngineProfile;

namespace vesk {

class SnapshotRequestFilter;

class WebEngineHTMLSnapshotter final : public QObject, public HTMLSnapshotter
{
    Q_OBJECT
public:
    explicit WebEngineHTMLSnapshotter(QObject *parent = nullptr);
    ~WebEngineHTMLSnapshotter() override;

    void snapshot(const QString &htmlPath, QSizeF viewport,
                  std::function<void(std::optional<QImage> image, QString failure)> done) override;

    // Shortened by tests.
    std::chrono::milliseconds settleDelay{500};
    std::chrono::milliseconds timeLimit{15000};

    // Whether a page at `pagePath` may load `request`: data: addresses, and
    // local files inside the page's folder (after resolving links and
    // ".."); nothing else. Any thread.
    [[nodiscard]] static bool allowsRequest(const QString &pagePath, const QUrl &request);
    // False as root unless the sandbox was switched off from outside
    // (QTWEBENGINE_DISABLE_SANDBOX, "--no-sandbox"): the engine would abort.
    [[nodiscard]] static bool engineCanStart();

private:
    struct Request
    {
        QString htmlPath;
        QSizeF viewport;
        std::function<void(std::optional<QImage>, QString)> done;
    };
    [[nodiscard]] QWebEngineProfile *profile();
    void startNext();

    QWebEngineProfile *m_profile = nullptr;
    SnapshotRequestFilter *m_filter = nullptr;
    std::deque<Request> m_waiting;
    // The view of the snapshot under way, until it is destroyed; it goes
    // before the profile.
    QPointer<QObject> m_current;
};

} // namespace vesk
