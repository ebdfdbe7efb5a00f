#include "VeskAgent/AgentSession.h"

#include "VeskAgent/AgentError.h"
#include "VeskAgent/AgentLog.h"
#include "VeskAgent/ToolLoop.h"
#include "VeskAgent/skills/SkillPromptFormatter.h"
#include "VeskAI/LLMProviderError.h"
#include "VeskAI/OutputLimit.h"

#include <QHash>

namespace vesk::agent {

struct AgentSession::Shared
{
    std::shared_ptr<SessionStore> store;
    std::shared_ptr<ProviderClientFactory> clients;
    // The running conversations, each with the number of its run: a stop
    // frees the conversation at once, and the stopped run, ending later,
    // must not free a newer run's mark.
    QHash<QUuid, quint64> running;
    quint64 runs = 0;
};

namespace {

using Channel = StreamChannel<SessionEvent>;

// What a stop has to cut short and keep: the answer of the current
// iteration and its settled tool calls, which the stop stores, marked
// stopped, at once (nothing is stored after). Touched on the run's thread
// only: the stop comes from the stream's reader, there.
using RunControl = ToolLoopControl;

void checkCancelled(const Channel &channel)
{
    if (channel.isCancelled())
        throw ToolLoopCancelled{};
}

// The conversation's end of the loop: every settled answer is stored as a
// turn before it is announced.
class SessionSink final : public ToolLoopSink
{
public:
    SessionSink(Channel &channel, SessionStore &store, QUuid sessionId)
        : m_channel(channel), m_store(store), m_sessionId(sessionId)
    {
    }

    bool isCancelled() const override { return m_channel.isCancelled(); }
    void delta(const QString &text) override { m_channel.push(SessionEvent::makeDelta(text)); }
    void thinkingDelta(const QString &text) override { m_channel.push(SessionEvent::makeThinkingDelta(text)); }
    void toolInputDelta(const QString &id, const QString &name, const QString &partialJSON) override
    {
        m_channel.push(SessionEvent::makeToolInputDelta(id, name, partialJSON));
    }
    void toolStep(ToolStep step, const ToolUseRecord &record) override
    {
        const SessionEvent::Kind kind = step == ToolStep::pending   ? SessionEvent::Kind::toolUsePending
                                        : step == ToolStep::started ? SessionEvent::Kind::toolUseStarted
                                                                    : SessionEvent::Kind::toolUseCompleted;
        m_channel.push(SessionEvent::makeToolUse(kind, record));
    }
    void answer(const Turn &turn, bool) override
    {
        m_store.appendTurn(turn, m_sessionId);
        m_channel.push(SessionEvent::makeFinished(turn));
    }
    // The failed answer is stored too, so it is still there after a
    // restart; a failing stream hands it in the error event, an error
    // chunk ends the stream without one.
    void answerFailed(const Turn &turn, const RunFailure &failure, bool errorChunk) override
    {
        m_store.appendTurn(turn, m_sessionId);
        if (!errorChunk) {
            SessionEvent event = SessionEvent::makeError(failure);
            event.turn = turn;
            m_channel.push(std::move(event));
        }
        m_channel.finish(failure);
    }

private:
    Channel &m_channel;
    SessionStore &m_store;
    QUuid m_sessionId;
};

QString describeException(const std::exception &error)
{
    if (const auto *vesk = dynamic_cast<const VeskError *>(&error))
        return vesk->userMessage();
    return QString::fromUtf8(error.what());
}

// Marks a conversation as running until release() or the end of the
// run's frame, whichever comes first.
class RunningMark final
{
public:
    RunningMark(std::shared_ptr<AgentSession::Shared> shared, QUuid id)
        : m_shared(std::move(shared)), m_id(id), m_run(++m_shared->runs)
    {
        m_shared->running.insert(m_id, m_run);
    }
    ~RunningMark() { release(); }
    void release()
    {
        const auto it = m_shared->running.constFind(m_id);
        if (it != m_shared->running.cend() && it.value() == m_run)
            m_shared->running.erase(it);
    }
    RunningMark(const RunningMark &) = delete;
    RunningMark &operator=(const RunningMark &) = delete;

private:
    std::shared_ptr<AgentSession::Shared> m_shared;
    QUuid m_id;
    quint64 m_run;
};

// The run's work. Owns copies of everything it touches, so it may outlive
// the session object and the reader.
QCoro::Task<> executeRun(std::shared_ptr<AgentSession::Shared> shared, SessionRunRequest request,
                         std::shared_ptr<Channel> channel)
{
    if (shared->running.contains(request.sessionId)) {
        try {
            throw AgentError::conversationBusy();
        } catch (...) {
            RunFailure failure = RunFailure::fromCurrentException();
            channel->push(SessionEvent::makeError(failure));
            channel->finish(failure);
        }
        co_return;
    }
    auto mark = std::make_shared<RunningMark>(shared, request.sessionId);
    // The stop hook holds the mark too; the run's end frees it all the same.
    struct ReleaseMark
    {
        std::shared_ptr<RunningMark> mark;
        ~ReleaseMark() { mark->release(); }
    } releaseMark{mark};
    auto control = std::make_shared<RunControl>();
    // The run's tools watch this token: a stop ends them (the shell's whole
    // process group, a sub-agent's requests).
    auto stop = std::make_shared<net::CancellationToken>();
    if (request.context)
        request.context->cancellation = stop.get();
    std::weak_ptr<SessionStore> weakStore = shared->store;
    const QUuid sessionId = request.sessionId;
    channel->setOnCancel([control, stop, mark, weakStore, sessionId] {
        // Keep what the user saw, marked stopped, before anything else can
        // write to this conversation.
        if (Turn *turn = control->turn) {
            control->turn = nullptr;
            Turn kept = *turn;
            kept.isStreaming = false;
            kept.toolUses = control->records ? *control->records : QList<ToolUseRecord>{};
            // The call in flight stays, without a result: the page shows it
            // stopped and the model hears it was cut short.
            if (control->current)
                kept.toolUses.append(*control->current);
            kept.metadata.insert(QStringLiteral("stopped"), QStringLiteral("true"));
            const bool anything = !kept.content.isEmpty() || kept.thinking || !kept.toolUses.isEmpty();
            if (const std::shared_ptr<SessionStore> store = weakStore.lock(); store && anything) {
                try {
                    store->appendTurn(kept, sessionId);
                } catch (const std::exception &error) {
                    qCWarning(lcAgentStore).noquote() << "Storing a stopped answer failed:" << describeException(error);
                }
            }
        }
        stop->cancel();
        if (control->reader)
            control->reader->interrupt();
        mark->release();
    });

    SessionStore &store = *shared->store;
    try {
        checkCancelled(*channel);

        Turn userTurn = Turn::make(Turn::Role::user, request.message);
        userTurn.metadata = request.metadata;
        userTurn.attachments = request.attachments;
        store.appendTurn(userTurn, request.sessionId);
        channel->push(SessionEvent::makeFinished(userTurn));

        for (const Turn &extra : std::as_const(request.extraUserTurns)) {
            checkCancelled(*channel);
            store.appendTurn(extra, request.sessionId);
            channel->push(SessionEvent::makeFinished(extra));
        }

        AgentToolList tools = request.tools.value_or(AgentToolList{});
        std::erase(tools, nullptr);
        QString systemPrompt = request.systemPrompt;
        const bool hasRead = std::any_of(tools.begin(), tools.end(),
                                         [](const AgentToolPtr &tool) { return tool->name() == QLatin1String("read"); });
        if (hasRead)
            systemPrompt += SkillPromptFormatter::formatForPrompt(request.skills);

        // The provider needs the reasoning of a tool loop that never got its
        // answer (stopped or failed after its tool calls) to go on with it.
        const auto lastAnswer = std::find_if(request.history.crbegin(), request.history.crend(),
                                             [](const Turn &turn) { return turn.role == Turn::Role::assistant; });
        if (lastAnswer != request.history.crend() && !lastAnswer->toolUses.isEmpty() && lastAnswer->reasoningUnreadable)
            throw AgentError::unreadableReasoning();
        QList<ai::LLMMessage> messages =
            AgentSession::buildMessages(request.history, userTurn, request.extraUserTurns, request.config);

        const auto credential = shared->clients->resolveCredential(request.config.providerId);
        if (!credential)
            throw ai::LLMProviderError::missingAPIKey();
        std::unique_ptr<ai::LLMProviderService> client = shared->clients->makeClient(request.config, *credential);
        if (!client)
            throw AgentError::noProvider();

        ToolLoopRequest loop;
        loop.client = client.get();
        loop.messages = std::move(messages);
        loop.model = request.config.model;
        loop.systemPrompt = systemPrompt;
        QList<ai::ToolDefinition> definitions;
        for (const AgentToolPtr &tool : tools) {
            definitions.append(tool->toolDefinition());
            loop.tools[tool->name()] = tool;
        }
        loop.definitions = definitions;
        // The catalogue's limit, cut to what the window leaves beside each
        // request's prompt (some models' limit is their whole window).
        loop.maxTokens = [clients = shared->clients, config = request.config, systemPrompt,
                          definitions](const QList<ai::LLMMessage> &sent) {
            return ai::outputTokenLimit(
                clients->maxTokens(config), clients->contextWindow(config),
                ai::estimatePromptTokens(sent, systemPrompt,
                                         definitions.isEmpty() ? std::nullopt
                                                               : std::optional<QList<ai::ToolDefinition>>(definitions)));
        };
        loop.thinkingBudget = request.thinkingBudget;
        loop.thinkingEffort = request.thinkingEffort;
        loop.context = request.context;
        loop.maxIterations = request.maxIterations;
        loop.confirm = request.confirmToolUse;
        loop.origin = request.config;

        SessionSink sink(*channel, store, request.sessionId);
        co_await runToolLoop(std::move(loop), sink, *control);
        channel->finish();
    } catch (const ToolLoopCancelled &) {
        channel->finish();
    } catch (...) {
        RunFailure failure = RunFailure::fromCurrentException();
        channel->push(SessionEvent::makeError(failure));
        channel->finish(failure);
    }
}

} // namespace

AgentSession::AgentSession(QString directory, std::shared_ptr<ProviderClientFactory> clients)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->store = std::make_shared<SessionStore>(std::move(directory));
    m_shared->clients = std::move(clients);
}

AgentSession::~AgentSession() = default;

EventStream<SessionEvent> AgentSession::run(SessionRunRequest request)
{
    auto channel = std::make_shared<Channel>();
    // Starts at once and runs to its first wait; the task object is dropped,
    // the coroutine frees itself when it ends.
    (void)executeRun(m_shared, std::move(request), channel);
    return EventStream<SessionEvent>(channel);
}

QList<Turn> AgentSession::loadTurns(const QUuid &sessionId) const
{
    return m_shared->store->loadTurns(sessionId);
}

void AgentSession::deleteSession(const QUuid &sessionId)
{
    m_shared->store->deleteSession(sessionId);
}

bool AgentSession::isRunning(const QUuid &sessionId) const
{
    return m_shared->running.contains(sessionId);
}

SessionStore &AgentSession::store()
{
    return *m_shared->store;
}

// ---- messages -------------------------------------------------------------

QString AgentSession::imageMediaType(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("image/png");
    if (bytes.startsWith("\xff\xd8\xff"))
        return QStringLiteral("image/jpeg");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return QStringLiteral("image/png");
}

QString AgentSession::promptText(const QString &text)
{
    static const QString marker = QStringLiteral("[[skill:");
    static const QString close = QStringLiteral("]]");
    QStringList skills;
    QString rest = text;
    while (true) {
        rest = rest.trimmed();
        if (!rest.startsWith(marker))
            break;
        const qsizetype end = rest.indexOf(close, marker.size());
        if (end == -1)
            break;
        const QString name = rest.mid(marker.size(), end - marker.size()).trimmed();
        if (!name.isEmpty())
            skills.append(name);
        rest = rest.mid(end + close.size());
    }
    const QString result = rest.trimmed();
    if (skills.isEmpty())
        return result.isEmpty() ? QStringLiteral("Go") : result;
    if (result.isEmpty() || result == QLatin1String("/"))
        return skills.first();
    return result;
}

QList<Turn> AgentSession::answeredTurns(const QList<Turn> &history)
{
    // A failed answer is shown to the user, not given to the model as if it
    // had been said; one that called tools goes on, as the calls did happen.
    const auto kept = [](const Turn &turn) {
        return turn.role != Turn::Role::system
            && !(turn.role == Turn::Role::assistant && turn.error && turn.toolUses.isEmpty());
    };
    // A question whose exchange got no answer at all (every answer failed,
    // or none came) is left out with it: sent again unannounced, the model
    // would answer it with the next one as if nothing had happened.
    QList<Turn> turns;
    qsizetype exchange = 0;
    bool answered = true; // nothing before the first question
    const auto closeExchange = [&] {
        if (!answered)
            turns.remove(exchange, turns.size() - exchange);
    };
    for (const Turn &turn : history) {
        if (!kept(turn))
            continue;
        if (turn.role == Turn::Role::user) {
            closeExchange();
            exchange = turns.size();
            answered = false;
        } else {
            answered = true;
        }
        turns.append(turn);
    }
    closeExchange();
    return turns;
}

QList<ai::LLMMessage> AgentSession::buildMessages(const QList<Turn> &history, const Turn &userTurn,
                                                  const QList<Turn> &extraUserTurns,
                                                  const std::optional<ai::ProviderConfig> &origin)
{
    using Part = ai::LLMMessage::ContentPart;
    using Role = ai::LLMMessage::Role;
    QList<ai::LLMMessage> messages;
    // The user's side is one message between two answers (a tool loop's
    // results and the next question together), so roles alternate as
    // Anthropic and Gemini require.
    const auto append = [&messages](ai::LLMMessage message) {
        if (message.role == Role::User && !messages.isEmpty() && messages.last().role == Role::User)
            messages.last().content.append(message.content);
        else
            messages.append(std::move(message));
    };
    for (const Turn &turn : answeredTurns(history)) {
        if (turn.role == Turn::Role::assistant && !turn.toolUses.isEmpty()) {
            QList<Part> calls;
            if (origin) {
                for (const ai::ReasoningBlock &block : turn.reasoning)
                    if (block.providerId == origin->providerId && block.model == origin->model)
                        calls.append(Part::makeReasoning(block));
            }
            if (!turn.content.isEmpty())
                calls.append(Part::makeText(turn.content));
            QList<Part> results;
            for (const ToolUseRecord &record : turn.toolUses) {
                calls.append(Part::makeToolUse(ai::ToolCall{record.id, record.name, record.input}));
                // A call the stop cut short is said to be so, as an error.
                const bool cutShort = record.isCutShort();
                results.append(Part::makeToolResult(
                    ai::ToolResult{record.id, record.name, cutShort ? record.cutShortResult() : record.result.value_or(QString()),
                                   cutShort || record.isError}));
            }
            append(ai::LLMMessage(Role::Assistant, calls));
            append(ai::LLMMessage(Role::User, results));
            continue;
        }
        append(ai::LLMMessage(turn.role == Turn::Role::assistant ? Role::Assistant : Role::User, promptText(turn.content)));
    }

    QList<Part> parts;
    for (const TurnAttachment &attachment : userTurn.attachments) {
        if (attachment.type == TurnAttachment::AttachmentType::imageCapture && attachment.imageData) {
            parts.append(Part::makeImage(QString::fromLatin1(attachment.imageData->toBase64()),
                                         imageMediaType(*attachment.imageData)));
        } else if (attachment.type == TurnAttachment::AttachmentType::textSelection && attachment.textContent) {
            parts.append(Part::makeText(QLatin1Char('[') + attachment.label + QStringLiteral("]\n> ")
                                        + *attachment.textContent + QLatin1Char('\n')));
        }
    }
    parts.append(Part::makeText(promptText(userTurn.content)));
    append(ai::LLMMessage(Role::User, parts));

    for (const Turn &extra : extraUserTurns)
        append(ai::LLMMessage(Role::User, promptText(extra.content)));
    return messages;
}

// ---- events ---------------------------------------------------------------

RunFailure RunFailure::fromCurrentException()
{
    RunFailure failure;
    failure.exception = std::current_exception();
    try {
        throw;
    } catch (const ai::LLMProviderError &error) {
        failure.message = error.userMessage();
        failure.cutOff = error.code() == ai::LLMProviderError::Code::CutOff;
        failure.retryable = error.isRetryable();
        failure.stopped = error.code() == ai::LLMProviderError::Code::Cancelled;
    } catch (const VeskError &error) {
        failure.message = error.userMessage();
    } catch (const std::exception &error) {
        failure.message = QString::fromUtf8(error.what());
    } catch (...) {
        failure.message = QStringLiteral("Unknown failure");
    }
    return failure;
}

SessionEvent SessionEvent::makeDelta(QString text)
{
    SessionEvent event;
    event.kind = Kind::delta;
    event.text = std::move(text);
    return event;
}

SessionEvent SessionEvent::makeThinkingDelta(QString text)
{
    SessionEvent event;
    event.kind = Kind::thinkingDelta;
    event.text = std::move(text);
    return event;
}

SessionEvent SessionEvent::makeToolInputDelta(QString id, QString name, QString partialJSON)
{
    SessionEvent event;
    event.kind = Kind::toolInputDelta;
    event.toolId = std::move(id);
    event.toolName = std::move(name);
    event.partialJSON = std::move(partialJSON);
    return event;
}

SessionEvent SessionEvent::makeToolUse(Kind kind, ToolUseRecord record)
{
    SessionEvent event;
    event.kind = kind;
    event.record = std::move(record);
    return event;
}

SessionEvent SessionEvent::makeFinished(Turn turn)
{
    SessionEvent event;
    event.kind = Kind::finished;
    event.turn = std::move(turn);
    return event;
}

SessionEvent SessionEvent::makeError(RunFailure failure)
{
    SessionEvent event;
    event.kind = Kind::error;
    event.failure = std::move(failure);
    return event;
}

QString describe(const SessionEvent &event)
{
    switch (event.kind) {
    case SessionEvent::Kind::delta:
        return QStringLiteral("delta(%1)").arg(event.text);
    case SessionEvent::Kind::thinkingDelta:
        return QStringLiteral("thinkingDelta(%1)").arg(event.text);
    case SessionEvent::Kind::toolInputDelta:
        return QStringLiteral("toolInputDelta(%1, %2, %3)").arg(event.toolId, event.toolName, event.partialJSON);
    case SessionEvent::Kind::toolUseStarted:
        return QStringLiteral("toolUseStarted(%1)").arg(event.record.name);
    case SessionEvent::Kind::toolUsePending:
        return QStringLiteral("toolUsePending(%1)").arg(event.record.name);
    case SessionEvent::Kind::toolUseCompleted:
        return QStringLiteral("toolUseCompleted(%1, %2)").arg(event.record.name, toRawValue(event.record.status));
    case SessionEvent::Kind::finished:
        return QStringLiteral("finished(%1)").arg(toRawValue(event.turn.role));
    case SessionEvent::Kind::error:
        return QStringLiteral("error(%1)").arg(event.failure.message);
    }
    return {};
}

} // namespace vesk::agent
