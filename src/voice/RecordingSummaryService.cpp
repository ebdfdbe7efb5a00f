/*
 * Turns a transcript into highlights and action items by asking a chat model, with two fallbacks
 * behind it. summarize() posts a job to the worker thread, where one coroutine drains the queue
 * and awaits each job before it takes the next. A job runs runOneSummary(), which reads the answer
 * first as JSON and then as free text; if the request throws, sentences are picked from the
 * transcript by keyword instead. The parsing functions keep no state between calls, while the
 * queue is shared by pointer between the service and the code it posts.
 */
#include "voice/RecordingSummaryService.h"

#include "VeskAI/LLMProviderError.h"
#include "VeskAI/OneShotCompletion.h"
#include "VeskAI/ProviderConfig.h"
#include "VeskAI/ProviderRegistry.h"
#include "library/support/LogCategory.h"
#include "library/support/Preferences.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QThread>

#include <algorithm>
#include <deque>
#include <mutex>

namespace vesk::voice {

namespace {

using MeetingSummary = RecordingSummaryService::MeetingSummary;

// User-perceived characters.
qsizetype summaryGraphemeCount(const QString &text)
{
    // A letter followed by a combining accent counts once here, where size() would count two. The
    // finder returns -1 when no boundary is left, so empty text gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Narrower than trimmed(): a no-break space or line break at either end stays.
QString summaryTrimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == QLatin1Char(' ') || text[start] == QLatin1Char('\t')))
        ++start;
    while (end > start && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t')))
        --end;
    return text.mid(start, end - start);
}

// Compared with lower-cased sentences, so an entry with a capital letter would never match.
// Matching is by substring: "create" also finds "created".
const QStringList kSummaryActionKeywords = {
    QStringLiteral("should"),      QStringLiteral("will"),       QStringLiteral("need to"),
    QStringLiteral("action item"), QStringLiteral("follow up"),  QStringLiteral("let's"),
    QStringLiteral("make sure"),   QStringLiteral("don't forget"), QStringLiteral("remind"),
    QStringLiteral("deadline"),    QStringLiteral("assign"),     QStringLiteral("schedule"),
    QStringLiteral("set up"),      QStringLiteral("create"),     QStringLiteral("send"),
};

} // namespace

// The key names must stay equal to those fromJson() looks up, or answers that follow the prompt
// would be rejected as JSON and read as free text.
const QString RecordingSummaryService::systemPrompt = QStringLiteral(
    "You are a meeting notes assistant. Analyze the transcript and produce a JSON object with exactly two keys:\n"
    "- \"highlights\": array of 3-7 concise bullet points summarizing the key discussion points\n"
    "- \"actionItems\": array of specific action items, tasks, or follow-ups mentioned\n"
    "\n"
    "Respond ONLY with valid JSON, no markdown fencing or explanation.");

QJsonObject RecordingSummaryService::MeetingSummary::toJson() const
{
    return QJsonObject{{QStringLiteral("highlights"), QJsonArray::fromStringList(highlights)},
                       {QStringLiteral("actionItems"), QJsonArray::fromStringList(actionItems)}};
}

std::optional<MeetingSummary> RecordingSummaryService::MeetingSummary::fromJson(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // One item that is not a string rejects its list and so the whole object:
    // {"highlights":["a",1],"actionItems":[]} gives nullopt. Empty lists are accepted.
    const auto list = [&](const QString &key) -> std::optional<QStringList> {
        const QJsonValue value = object.value(key);
        if (!value.isArray())
            return std::nullopt;
        QStringList out;
        for (const QJsonValue &item : value.toArray()) {
            if (!item.isString())
                return std::nullopt;
            out.append(item.toString());
        }
        return out;
    };
    std::optional<QStringList> highlights = list(QStringLiteral("highlights"));
    std::optional<QStringList> actions = list(QStringLiteral("actionItems"));
    if (!highlights || !actions)
        return std::nullopt;
    return MeetingSummary{*highlights, *actions};
}

QString RecordingSummaryService::strippedAnswer(const QString &answer)
{
    QString text = answer;
    // The longer fence goes first; removing the bare one before it would leave the word "json" in
    // front of the object and break the parse.
    text.remove(QStringLiteral("```json"));
    text.remove(QStringLiteral("```"));
    return text.trimmed();
}

MeetingSummary RecordingSummaryService::parsePlainTextSummary(const QString &answer)
{
    // Takes off a list marker, so "1. Ship it" becomes "Ship it". A divider such as "---" is left
    // empty and dropped further down.
    static const QRegularExpression marker(QStringLiteral("^[-*\u2022\\d.]+\\s*"));
    // CR and LF each split, so CRLF leaves an empty piece between them, which the loop skips.
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{0085}\\x{2028}\\x{2029}\\x0B\\x0C]"));
    MeetingSummary summary;
    // Items that come before the first heading count as highlights.
    bool actionMode = false;
    for (const QString &raw : answer.split(lineBreak)) {
        const QString line = summaryTrimSpacesAndTabs(raw);
        if (line.isEmpty())
            continue;
        const QString lower = line.toLower();
        // A heading selects the list for the lines after it and is not kept itself. Action phrases
        // are tested first, so "Summary of action items" opens the action list.
        if (lower.contains(QStringLiteral("action item")) || lower.contains(QStringLiteral("follow-up")) ||
            lower.contains(QStringLiteral("next step"))) {
            actionMode = true;
            continue;
        }
        if (lower.contains(QStringLiteral("highlight")) || lower.contains(QStringLiteral("key point")) ||
            lower.contains(QStringLiteral("summary"))) {
            actionMode = false;
            continue;
        }
        QString item = line;
        item.remove(marker);
        item = summaryTrimSpacesAndTabs(item);
        if (item.isEmpty())
            continue;
        (actionMode ? summary.actionItems : summary.highlights).append(item);
    }
    return summary;
}

MeetingSummary RecordingSummaryService::keywordSummary(const QString &transcript)
{
    static const QRegularExpression split(QStringLiteral("[.!?\\n]"));
    QStringList highlights;
    QStringList actions;
    for (const QString &piece : transcript.split(split)) {
        const QString sentence = summaryTrimSpacesAndTabs(piece);
        // At least 11 characters are needed; this also drops the empty pieces that "..." or a
        // closing full stop leaves behind.
        if (summaryGraphemeCount(sentence) <= 10)
            continue;
        const QString lower = sentence.toLower();
        const bool action = std::any_of(kSummaryActionKeywords.begin(), kSummaryActionKeywords.end(),
                                        [&](const QString &k) { return lower.contains(k); });
        (action ? actions : highlights).append(sentence);
    }
    // Longest first, with ties in transcript order: lengths 12, 30, 12 become 30, 12, 12. Actions
    // are not sorted, so the cut below keeps the first ten as they occur, and the seven longest
    // highlights.
    std::stable_sort(highlights.begin(), highlights.end(),
                     [](const QString &a, const QString &b) { return summaryGraphemeCount(a) > summaryGraphemeCount(b); });
    return MeetingSummary{highlights.mid(0, 7), actions.mid(0, 10)};
}

// Calls run one after another: each waits for the one before it.
struct RecordingSummaryService::Queue
{
    // No lock guards these two members, because only the code that summarize() posts to the worker
    // touches them.
    bool busy = false;
    std::deque<std::function<QCoro::Task<>()>> waiting;
};

namespace {

// The parameters are taken by value so that the coroutine frame owns them across the co_await; a
// reference could dangle by the time it resumes.
QCoro::Task<MeetingSummary> runOneSummary(RecordingSummaryService::Environment env, QString transcript)
{
    Preferences &prefs = env.preferences ? *env.preferences : Preferences::shared();
    ai::ProviderRegistry &registry = env.registry ? *env.registry : ai::ProviderRegistry::shared();
    // Read when the job's turn comes, so a settings change made while it waits in the queue still
    // applies to it.
    const QString providerId = prefs.hasStoredValue(prefkeys::aiProvider) ? prefs.stringValue(prefkeys::aiProvider)
                                                                          : Preferences::defaultAIProvider();
    const QString model = ai::modelOrDefault(
        registry, providerId, prefs.hasStoredValue(prefkeys::aiModel) ? prefs.stringValue(prefkeys::aiModel) : QString());
    QString failure;
    try {
        ai::OneShotRequest ask;
        ask.config = ai::ProviderConfig{providerId, model, std::nullopt, std::nullopt};
        ask.systemPrompt = RecordingSummaryService::systemPrompt;
        ask.userMessage = QStringLiteral("Transcript:\n\n") + transcript;
        ask.maxTokens = 2048;
        ai::OneShotServices services;
        services.clientOptions = env.clientOptions;
        services.registry = &registry;
        services.resolveCredential = env.resolveCredential;
        QCoro::Task<ai::OneShotAnswer> answering = ai::completeOnce(std::move(ask), std::move(services));
        const ai::OneShotAnswer result = co_await answering;
        const QString &answer = result.text;
        if (std::optional<MeetingSummary> decoded =
                MeetingSummary::fromJson(RecordingSummaryService::strippedAnswer(answer).toUtf8()))
            co_return *decoded;
        co_return RecordingSummaryService::parsePlainTextSummary(answer);
    } catch (const VeskError &error) {
        failure = error.userMessage();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Reached only through one of the handlers above, since both ways of reading an answer have
    // already returned.
    logInfo(LogCategory::audio, QStringLiteral("AI summary unavailable, using keyword extraction: ") + failure);
    co_return RecordingSummaryService::keywordSummary(transcript);
}

} // namespace

RecordingSummaryService::RecordingSummaryService(Environment environment)
    : m_env(std::move(environment))
    , m_thread(std::make_unique<QThread>())
    , m_queue(std::make_shared<Queue>())
{
    m_thread->setObjectName(QStringLiteral("RecordingSummaryService"));
    // Created without a parent, because a QObject that has one cannot be moved to another thread.
    // Its thread decides where the posted jobs run.
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    // Frees the context as the worker ends; m_context is a plain pointer that nothing else
    // deletes.
    QObject::connect(m_thread.get(), &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
}

RecordingSummaryService::~RecordingSummaryService()
{
    // quit() only asks the event loop to end. The wait is needed because destroying a QThread that
    // is still running aborts the program.
    m_thread->quit();
    m_thread->wait();
}

QFuture<MeetingSummary> RecordingSummaryService::summarize(QString transcript)
{
    // Shared because QPromise can only be moved, while std::function needs a job that can be
    // copied.
    auto promise = std::make_shared<QPromise<MeetingSummary>>();
    QFuture<MeetingSummary> future = promise->future();
    promise->start();
    // The queue and environment are copied into the job, so it never reaches back into the service
    // object.
    std::shared_ptr<Queue> queue = m_queue;
    Environment env = m_env;
    QMetaObject::invokeMethod(
        m_context,
        [queue, env, transcript, promise] {
            auto job = [queue, env, transcript, promise]() -> QCoro::Task<> {
                auto task = runOneSummary(env, transcript);
                MeetingSummary summary = co_await task;
                promise->addResult(summary);
                promise->finish();
            };
            queue->waiting.push_back(job);
            // A running drain looks at the queue again after each job, so it will pick this one
            // up; a second drain would let two requests overlap.
            if (queue->busy)
                return;
            queue->busy = true;
            // Detached: drains the queue, one call at a time.
            [](std::shared_ptr<Queue> q) -> QCoro::Task<> {
                while (!q->waiting.empty()) {
                    // The job must stay in this local until its task is done: its coroutine reads
                    // the captures from the closure, not from its own frame.
                    auto next = std::move(q->waiting.front());
                    q->waiting.pop_front();
                    auto run = next();
                    co_await run;
                }
                // Nothing is awaited between finding the queue empty and this line, so no job can
                // slip in unseen.
                q->busy = false;
            }(queue);
        },
        Qt::QueuedConnection);
    return future;
}

} // namespace vesk::voice
