#pragma once

// The CSL reference processor (citeproc-js) in a hidden web page: the
// program's ReferenceProcessor.
//
// The page is made on the first request and kept: it loads the processor,
// the en-US locale and the four styles from the resources (packed at build
// time, so nothing is fetched); each style's engine is built in the page on
// its first use and kept there. The JavaScript runs in the web engine's
// renderer process, so the main thread only hands the items over and reads
// the answer.
//
// States: idle (no page) -> starting (page loading, bootstrap running) ->
// ready. Requests queue in order and run one at a time; a style's first
// request on a page is preceded by the style's build, which has the start
// limit (loading is not formatting). A run that has not answered within
// the run limit is answered with the "took too long" error
// and the page is thrown away with its own profile (so its renderer goes
// too); the next request starts a fresh one. A page that fails to start
// answers every waiting request with the "could not start" error.
//
// Main thread only. Needs the web engine prepared before the application
// object (web::prepareApplication).

#include "citations/ReferenceProcessor.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QQueue>
#include <QSet>

#include <chrono>
#include <memory>

class QWebEnginePage;
class QWebEngineProfile;

namespace vesk {

class CiteprocProcessor final : public QObject, public ReferenceProcessor
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRunLimit{2000};
    static constexpr std::chrono::milliseconds kStartLimit{30000};
    // format() hands longer lists over in runs of this many items, so each
    // run stays well under the limit (a run's time grows faster than its
    // length: the style sorts and disambiguates the whole list).
    static constexpr qsizetype kItemsPerRun = 25;

    explicit CiteprocProcessor(QObject *parent = nullptr);
    ~CiteprocProcessor() override;

    [[nodiscard]] QFuture<FormattedReferences> format(const QList<CSLItem> &items, ReferenceStyle style) override;
    // One run with CSL-JSON objects as they are (tests and the benchmark
    // hand the processor items no CSLItem could hold).
    [[nodiscard]] QFuture<FormattedReferences> formatJson(const QJsonArray &items, ReferenceStyle style);
    // Starts the page and builds the style's engine; the future answers
    // with no entries, or the error. For the first-use figures.
    [[nodiscard]] QFuture<FormattedReferences> prepare(ReferenceStyle style);
    // Runs a script in the page as a request would (tests of the limit).
    [[nodiscard]] QFuture<FormattedReferences> runScript(const QString &script);

    void setRunLimit(std::chrono::milliseconds limit) { m_runLimit = limit; }
    [[nodiscard]] bool isReady() const { return m_state == State::ready; }
    // Times the page was started (a stopped run throws one away).
    [[nodiscard]] int startCount() const { return m_starts; }
    // Milliseconds from the latest start to the empty page having loaded
    // (the web engine's own start); -1 before that.
    [[nodiscard]] qint64 pageLoadMs() const { return m_loadedMs; }

private:
    enum class State { idle, starting, ready };
    struct Job {
        QString script; // evaluates to the JSON text of the answer
        std::shared_ptr<QPromise<FormattedReferences>> promise;
        bool loading = false; // builds a style: the start limit, not the run limit
    };

    QFuture<FormattedReferences> enqueue(QString script, bool loading = false);
    // Queues the style's build ahead of its first run on this page.
    void ensurePrepared(ReferenceStyle style);
    void startPage();
    void pageLoaded(bool ok);
    void failAll(const QString &error);
    void runNext();
    void finishRun(quint64 generation, const QVariant &answer);
    void dropPage();

    State m_state = State::idle;
    QQueue<Job> m_queue;
    std::optional<Job> m_running;
    quint64 m_generation = 0; // bumps with every page and every run
    int m_starts = 0;
    QSet<ReferenceStyle> m_prepared; // styles built (or queued to be) on this page
    QElapsedTimer m_startClock;
    qint64 m_loadedMs = -1;
    std::chrono::milliseconds m_runLimit = kRunLimit;
    QPointer<QWebEngineProfile> m_profile;
    QPointer<QWebEnginePage> m_page;
};

// Makes the program's processor and installs it as the shared one; it is
// removed and destroyed when the application quits. Main thread, after the
// application object exists. Cheap: the page starts on first use.
CiteprocProcessor *installCiteprocProcessor();

// What the About window names: the processor, the styles and their licences.
[[nodiscard]] QString citeprocCredits();

} // namespace vesk
