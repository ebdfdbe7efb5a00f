#pragma once

// The offscreen snapshot of a stored web page for its cover. The page is
// downloaded content, so it loads with JavaScript, plugins and every
// network request off, may read local files only inside its own folder,
// and runs in an off-the-record profile.
//
// Requests are served one at a time, in order, in one view that is never
// shown on screen: a burst of clips holds one page in memory, not one per
// clip. The view serves the next request while requests follow each other;
// it goes when none waits, or after a page that did not settle (the next
// request then starts once it is gone). The engine starts on the first
// request, in an event-loop turn of its own. Each caller is resumed exactly
// once: 0.5 s after its page has loaded, at once when the load fails, or
// with none 15 s after its load began when it never ends. Load events of
// an earlier page do nothing.
//
// Main thread.

#include "import/LibraryCoverService.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <memory>

class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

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
    // False as root unless the sandbox is switched off (the program's start
    // does it, or QTWEBENGINE_DISABLE_SANDBOX, "--no-sandbox" from outside):
    // the engine would abort.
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
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void take();
    // Resumes the caller of the page under way and moves on; `dropView`:
    // the view does not serve the next page.
    void finish(std::optional<QImage> image, const QString &failure, bool dropView);

    QWebEngineProfile *m_profile = nullptr;
    SnapshotRequestFilter *m_filter = nullptr;
    std::deque<Request> m_waiting;
    std::unique_ptr<Request> m_current; // the page under way
    quint64 m_run = 0;                  // counts the pages, so late timers and loads of one do nothing
    QUrl m_url;
    // The view the pages load in while requests follow each other, and one
    // on its way out; both go before the profile.
    QPointer<QWebEngineView> m_view;
    QPointer<QWebEngineView> m_leaving;
};

} // namespace vesk
