/*
 * Turns requests into scripts, runs them one by one in a hidden page and turns the JSON answers
 * back into reference entries. Public calls end in enqueue(), which starts the page when there is
 * none; pageLoaded() then runs the bootstrap, and runNext() and finishRun() work through the
 * queue. Callbacks and timers cannot be cancelled, so they carry the m_generation they were made
 * under and do nothing once it has moved on. m_state, m_running and m_queue decide together what
 * may start next.
 */
#include "citations/engine/views/CiteprocProcessor.h"
#include "platform/core/FutureWatch.h"
#include "web/views/WebApplication.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace vesk {

namespace {

QString resourceText(const QString &name)
{
    QFile file(QStringLiteral(":/citeproc/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// A JSON value as a JavaScript literal. U+2028 and U+2029 are line ends in
// older JavaScript string literals; escaped, the text means the same.
QString jsLiteral(const QJsonValue &value)
{
    // QJsonDocument takes an array or object at the top, so the value is wrapped in an array and
    // the brackets cut off again: the string abc becomes [\"abc\"], 7 characters, and mid(1, 5)
    // leaves \"abc\" with its quotes.
    QJsonArray wrap{value};
    QString text = QString::fromUtf8(QJsonDocument(wrap).toJson(QJsonDocument::Compact));
    text = text.mid(1, text.size() - 2);
    text.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    text.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return text;
}

// Joins the resources into one script in order of need: the processor, the runner, then the locale
// and styles handed to the runner. An empty result means the processor or the runner could not be
// read, and pageLoaded() treats it as a failed start.
QString bootstrapScript()
{
    const QString citeproc = resourceText(QStringLiteral("citeproc.js"));
    const QString runner = resourceText(QStringLiteral("engine.js"));
    if (citeproc.isEmpty() || runner.isEmpty())
        return {};
    // The processor is run as a CommonJS module: it gets a local `module` and `exports`, and what
    // it exports is published as window.CSL.
    QString script = QStringLiteral("(function(){var module={exports:{}};var exports=module.exports;\n");
    script += citeproc;
    script += QStringLiteral("\nwindow.CSL=module.exports;})();\n");
    script += runner;
    script += QStringLiteral("\nVeskCiteproc.setLocale(") + resourceText(QStringLiteral("locale-en-US.json")) +
              QStringLiteral(");\n");
    for (ReferenceStyle style : allReferenceStyles())
        script += QStringLiteral("VeskCiteproc.addStyle('%1',%2);\n")
                      .arg(styleId(style), resourceText(QStringLiteral("style-%1.json").arg(styleId(style))));
    // The value of the last expression is what runJavaScript() hands back, and pageLoaded()
    // compares it with this word.
    script += QStringLiteral("'ready';");
    return script;
}

FormattedReferences answerFrom(const QVariant &answer)
{
    // A script that throws or returns something other than a string has no JSON text to read, so
    // it counts as an engine failure.
    if (!answer.isValid() || answer.typeId() != QMetaType::QString)
        return {{}, QString::fromLatin1(referenceerrors::engineFailed)};
    const QJsonObject object = QJsonDocument::fromJson(answer.toString().toUtf8()).object();
    FormattedReferences out;
    if (object.contains(QStringLiteral("error"))) {
        out.error = QStringLiteral("The reference processor stopped: ") + object.value(QStringLiteral("error")).toString();
        return out;
    }
    const QJsonArray html = object.value(QStringLiteral("html")).toArray();
    const QJsonArray text = object.value(QStringLiteral("text")).toArray();
    // Entries pair the HTML and the plain text at the same index, up to the end of the shorter
    // array.
    for (qsizetype i = 0; i < html.size() && i < text.size(); ++i)
        out.entries.append({html[i].toString(), text[i].toString()});
    return out;
}

} // namespace

CiteprocProcessor::CiteprocProcessor(QObject *parent)
    : QObject(parent)
{
}

CiteprocProcessor::~CiteprocProcessor()
{
    // Waiting futures are answered before the page goes, so no caller is left with one that never
    // finishes.
    failAll(QString::fromLatin1(referenceerrors::engineFailed));
    delete m_page.data();
}

QFuture<FormattedReferences> CiteprocProcessor::format(const QList<CSLItem> &items, ReferenceStyle style)
{
    if (items.size() <= kItemsPerRun)
        return formatJson(processorInput(items), style);
    // A long selection goes as several runs, each under the limit; the
    // entries join in order, and the first error answers for the whole.
    struct Gather {
        // Shared by the callbacks of all the runs; the last of them to be released frees it.
        QPromise<FormattedReferences> promise;
        QList<FormattedReferences> parts;
        qsizetype pending = 0;
    };
    auto gather = std::make_shared<Gather>();
    gather->promise.start();
    QFuture<FormattedReferences> future = gather->promise.future();
    // Rounds up: 60 items give (60 + 24) / 25 = 3 runs of 25, 25 and 10, mid() stopping at the end
    // of the list.
    const qsizetype runs = (items.size() + kItemsPerRun - 1) / kItemsPerRun;
    gather->parts.resize(runs);
    // Set to the full count before the first run is queued, so an early answer cannot bring it to
    // zero while others are still to come.
    gather->pending = runs;
    for (qsizetype r = 0; r < runs; ++r) {
        whenFinished(formatJson(processorInput(items.mid(r * kItemsPerRun, kItemsPerRun)), style), this,
                     [gather, r](const FormattedReferences &part) {
                // Stored by run number and not by arrival, which keeps the joined entries in the
                // order of the runs.
                gather->parts[r] = part;
                if (--gather->pending > 0)
                    return;
                FormattedReferences whole;
                for (const FormattedReferences &p : gather->parts) {
                    if (!p.ok()) {
                        // Entries gathered so far are discarded: the answer is either the whole
                        // list or an error with no entries.
                        whole = FormattedReferences{{}, p.error};
                        break;
                    }
                    whole.entries += p.entries;
                }
                gather->promise.addResult(whole);
                gather->promise.finish();
            });
    }
    return future;
}

QFuture<FormattedReferences> CiteprocProcessor::formatJson(const QJsonArray &items, ReferenceStyle style)
{
    // Queued first, so the style's build stands ahead of the formatting run and its time counts
    // against the longer start limit.
    ensurePrepared(style);
    return enqueue(QStringLiteral("JSON.stringify(VeskCiteproc.format(%1,%2))")
                       .arg(jsLiteral(styleId(style)), jsLiteral(items)));
}

QFuture<FormattedReferences> CiteprocProcessor::prepare(ReferenceStyle style)
{
    // Marked when queued, not when built, so further requests for the style do not queue a second
    // build; dropPage() clears the set, as a new page has no engines.
    m_prepared.insert(style);
    return enqueue(QStringLiteral("(function(){try{VeskCiteproc.prepare(%1);return JSON.stringify({html:[],text:[]});}"
                                  "catch(e){return JSON.stringify({error:String(e)});}})()")
                       .arg(jsLiteral(styleId(style))),
                   true);
}

void CiteprocProcessor::ensurePrepared(ReferenceStyle style)
{
    if (!m_prepared.contains(style))
        (void)prepare(style); // its answer is the run's business: a failed build fails the run too
}

QFuture<FormattedReferences> CiteprocProcessor::runScript(const QString &script) { return enqueue(script); }

// The one way into the queue. In the starting state the job just waits, and the bootstrap's answer
// sets the queue going.
QFuture<FormattedReferences> CiteprocProcessor::enqueue(QString script, bool loading)
{
    auto promise = std::make_shared<QPromise<FormattedReferences>>();
    promise->start();
    QFuture<FormattedReferences> future = promise->future();
    m_queue.enqueue(Job{std::move(script), promise, loading});
    if (m_state == State::idle)
        startPage();
    else if (m_state == State::ready)
        runNext();
    return future;
}

void CiteprocProcessor::startPage()
{
    m_state = State::starting;
    m_startClock.start();
    m_loadedMs = -1;
    ++m_starts;
    // Callbacks left from an earlier page hold a smaller number and so fail their comparison.
    const quint64 generation = ++m_generation;
    // A profile of its own (off the record: nothing on disk), so the page
    // gets a renderer of its own that goes with it.
    // The page owns it: a page's children go after the page itself, which
    // is the order the web engine needs.
    m_profile = web::newProfile();
    m_page = new QWebEnginePage(m_profile, this);
    m_profile->setParent(m_page);
    connect(m_page, &QWebEnginePage::loadFinished, this, [this, generation](bool ok) {
        if (generation == m_generation && m_state == State::starting)
            pageLoaded(ok);
    });
    // The state stays `starting` until the bootstrap has answered, so this one limit covers both
    // the page load and the bootstrap.
    QTimer::singleShot(kStartLimit, this, [this, generation] {
        if (generation == m_generation && m_state == State::starting) {
            dropPage();
            failAll(QString::fromLatin1(referenceerrors::engineFailed));
        }
    });
    m_page->setHtml(QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>references</title>"),
                    QUrl(QStringLiteral("about:blank")));
}

void CiteprocProcessor::pageLoaded(bool ok)
{
    m_loadedMs = m_startClock.elapsed();
    const QString script = ok ? bootstrapScript() : QString();
    if (script.isEmpty()) {
        // Dropping the page returns the state to idle, so a later request starts a new page.
        dropPage();
        failAll(QString::fromLatin1(referenceerrors::engineFailed));
        return;
    }
    const quint64 generation = m_generation;
    m_page->runJavaScript(script, [this, generation](const QVariant &answer) {
        // The page may have been dropped by the start limit while the bootstrap was still running;
        // the late answer is then ignored.
        if (generation != m_generation || m_state != State::starting)
            return;
        if (answer.toString() != QLatin1String("ready")) {
            dropPage();
            failAll(QString::fromLatin1(referenceerrors::engineFailed));
            return;
        }
        m_state = State::ready;
        runNext();
    });
}

// Answers the running job and then the queue, leaving the page and the state alone; a caller that
// gives up on the page calls dropPage() itself.
void CiteprocProcessor::failAll(const QString &error)
{
    if (m_running) {
        m_running->promise->addResult(FormattedReferences{{}, error});
        m_running->promise->finish();
        m_running.reset();
    }
    while (!m_queue.isEmpty()) {
        Job job = m_queue.dequeue();
        job.promise->addResult(FormattedReferences{{}, error});
        job.promise->finish();
    }
}

void CiteprocProcessor::runNext()
{
    // Callable at any time: a job in progress, an empty queue or an unready page makes it do
    // nothing, so enqueue() need not check for a running job.
    if (m_running || m_queue.isEmpty() || m_state != State::ready)
        return;
    m_running = m_queue.dequeue();
    const quint64 generation = ++m_generation;
    m_page->runJavaScript(m_running->script,
                          [this, generation](const QVariant &answer) { finishRun(generation, answer); });
    // The limit is read as the run starts, so setRunLimit() affects the runs that follow and not
    // the current one.
    QTimer::singleShot(m_running->loading ? kStartLimit : m_runLimit, this, [this, generation] {
        // A finished run leaves the generation as it was until the next run starts, so the test
        // for a running job is needed as well.
        if (generation != m_generation || !m_running)
            return;
        Job job = std::move(*m_running);
        // Emptied before the promise finishes, so code reacting to the answer does not find this
        // job still marked as running.
        m_running.reset();
        dropPage(); // its renderer may still be busy with the stopped run
        job.promise->addResult(FormattedReferences{{}, QString::fromLatin1(referenceerrors::timedOut)});
        job.promise->finish();
        // Jobs behind the stopped one stay queued and are carried over to a new page.
        if (!m_queue.isEmpty())
            startPage();
    });
}

void CiteprocProcessor::finishRun(quint64 generation, const QVariant &answer)
{
    if (generation != m_generation || !m_running)
        return;
    Job job = std::move(*m_running);
    m_running.reset();
    job.promise->addResult(answerFrom(answer));
    job.promise->finish();
    runNext();
}

// Leaves the queue and m_running untouched; callers settle those. The new generation silences the
// callbacks and timers that belong to the old page.
void CiteprocProcessor::dropPage()
{
    ++m_generation;
    m_prepared.clear();
    m_state = State::idle;
    QWebEnginePage *page = m_page.data();
    // Cleared at once although deletion comes later, so startPage() can make a new page while the
    // old one is still waiting to be deleted.
    m_page.clear();
    m_profile.clear();
    // Later, not now: this may run inside one of the page's own signals.
    // The profile goes with the page.
    if (page)
        page->deleteLater();
}

CiteprocProcessor *installCiteprocProcessor()
{
    auto *processor = new CiteprocProcessor(qApp);
    setSharedReferenceProcessor(processor);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, processor, [processor] {
        // The shared pointer is cleared just when it still points here, so a processor installed
        // later stays in place.
        if (sharedReferenceProcessor() == processor)
            setSharedReferenceProcessor(nullptr);
        // Deleted while the application object still exists, ahead of its parent's own clean-up,
        // so the page is not left to the application's destructor.
        delete processor;
    });
    return processor;
}

QString citeprocCredits()
{
    const QJsonObject v = QJsonDocument::fromJson(resourceText(QStringLiteral("versions.json")).toUtf8()).object();
    // The styles by their own titles, so each says which edition it is.
    QStringList styles;
    for (ReferenceStyle style : allReferenceStyles())
        styles << styleTitle(style);
    return QStringLiteral("Formatted references: citeproc-js %1, the CSL reference processor by Frank Bennett "
                          "(CPAL-1.0 or AGPL-3.0-or-later). Citation styles: %2; and the en-US locale, from the "
                          "Citation Style Language project (CC BY-SA 3.0), as packed in %3.")
        .arg(v.value(QStringLiteral("citeproc")).toString(), styles.join(QStringLiteral("; ")),
             v.value(QStringLiteral("stylesPackage")).toString());
}

} // namespace vesk
