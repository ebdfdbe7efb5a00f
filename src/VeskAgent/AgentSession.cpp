#include "VeskAgent/AgentSession.h"

#include "VeskAgent/AgentError.h"
#include "VeskAgent/AgentLog.h"
#include "VeskAgent/ChunkReader.h"
#include "VeskAgent/ToolRound.h"
#include "VeskAgent/skills/SkillPromptFormatter.h"
#include "VeskAI/LLMProviderError.h"
#include "VeskAI/OutputLimit.h"

#include <QHash>

#include <unordered_map>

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

// Thrown at a cancellation check; ends the run normally.
struct RunCancelled
{
};

// What a stop has to cut short and keep. All of it is touched on the
// run's thread only: the stop comes from the stream's reader, there.
struct RunControl
{
    ChunkReader *reader = nullptr;
    // The answer of the current iteration and its settled tool calls; the
    // stop stores them, marked stopped, at once (nothing is stored after).
    Turn *turn = nullptr;
    const QList<ToolUseRecord> *records = nullptr;
    std::function<void()> release; // frees the conversation
};

void checkCancelled(const Channel &channel)
{
    if (channel.isCancelled())
        throw RunCancelled{};
}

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

struct ToolStepResult
{
    ToolUseRecord record;
    ai::ToolResult result;
};

QCoro::Task<ToolStepResult> runToolStep(const ai::ToolCall &call,
                                        const std::unordered_map<QString, AgentToolPtr> &table,
                                        const SessionRunRequest &request, Channel &channel)
{
    checkCancelled(channel);
    ToolUseRecord record = ToolUseRecord::fromToolCall(call);
    const auto found = table.find(call.name);
    const AgentToolPtr tool = found == table.end() ? nullptr : found->second;

    if (request.confirmToolUse) {
        const ToolCategory category = tool ? tool->categoryFor(call.input) : ToolCategory::readOnly;
        record.status = ToolUseStatus::pending;
        channel.push(SessionEvent::makeToolUse(SessionEvent::Kind::toolUsePending, record));
        const bool approved = co_await request.confirmToolUse(call, category);
        // Stopped while the user decided: nothing more runs.
        checkCancelled(channel);
        if (!approved) {
            record.status = ToolUseStatus::denied;
            record.result = QStringLiteral("User denied tool execution.");
            record.isError = true;
            channel.push(SessionEvent::makeToolUse(SessionEvent::Kind::toolUseCompleted, record));
            co_return ToolStepResult{record, ai::ToolResult{call.id, call.name, *record.result, true}};
        }
    }

    record.status = ToolUseStatus::executing;
    channel.push(SessionEvent::makeToolUse(SessionEvent::Kind::toolUseStarted, record));

    QCoro::Task<ToolOutput> running = executeToolCall(tool, call, *request.context);
    const ToolOutput output = co_await running;
    record.status = ToolUseStatus::completed;
    record.result = output.content;
    record.isError = output.isError;
    channel.push(SessionEvent::makeToolUse(SessionEvent::Kind::toolUseCompleted, record));
    co_return ToolStepResult{record, ai::ToolResult{call.id, call.name, output.content, output.isError}};
}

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

        QList<ai::ToolDefinition> definitions;
        std::unordered_map<QString, AgentToolPtr> table;
        for (const AgentToolPtr &tool : tools) {
            definitions.append(tool->toolDefinition());
            table[tool->name()] = tool;
        }

        for (int iteration = 0; iteration < request.maxIterations; ++iteration) {
            checkCancelled(*channel);
            // The catalogue's limit, cut to what the window leaves beside
            // this request's prompt (some models' limit is their whole window).
            const int maxTokens = ai::outputTokenLimit(
                shared->clients->maxTokens(request.config), shared->clients->contextWindow(request.config),
                ai::estimatePromptTokens(messages, systemPrompt,
                                         definitions.isEmpty() ? std::nullopt
                                                               : std::optional<QList<ai::ToolDefinition>>(definitions)));
            ChunkReader reader(client->sendMessage(messages, request.config.model, systemPrompt, maxTokens,
                                                   definitions, request.thinkingBudget, request.thinkingEffort));
            control->reader = &reader;
            struct ClearReader
            {
                RunControl &control;
                ~ClearReader() { control.reader = nullptr; }
            } clearReader{*control};

            Turn turn = Turn::make(Turn::Role::assistant, QString());
            turn.isStreaming = true;
            QList<ai::ToolCall> calls;
            QList<ToolUseRecord> records;
            control->turn = &turn;
            control->records = &records;
            struct ForgetTurn
            {
                RunControl &control;
                ~ForgetTurn()
                {
                    control.turn = nullptr;
                    control.records = nullptr;
                }
            } forgetTurn{*control};

            // A stream that fails keeps what it showed: the partial answer is
            // stored as a failed turn (its error says why; "retryable" says
            // whether sending again may work), so it is still there after a
            // restart, and the error event carries it.
            std::optional<RunFailure> streamFailure;
            try {
                while (auto chunk = co_await reader.next()) {
                    checkCancelled(*channel);
                    switch (chunk->kind) {
                    case ai::StreamChunk::Kind::Delta:
                        turn.content += chunk->text;
                        channel->push(SessionEvent::makeDelta(chunk->text));
                        break;
                    case ai::StreamChunk::Kind::Thinking:
                        turn.thinking = turn.thinking.value_or(QString()) + chunk->text;
                        channel->push(SessionEvent::makeThinkingDelta(chunk->text));
                        break;
                    case ai::StreamChunk::Kind::ToolUse:
                        calls.append(chunk->toolCall);
                        break;
                    case ai::StreamChunk::Kind::ToolInputDelta:
                        channel->push(SessionEvent::makeToolInputDelta(chunk->toolId, chunk->toolName, chunk->partialJSON));
                        break;
                    case ai::StreamChunk::Kind::Reasoning: {
                        ai::ReasoningBlock block = chunk->reasoning;
                        block.providerId = request.config.providerId;
                        block.model = request.config.model;
                        turn.reasoning.append(std::move(block));
                        break;
                    }
                    case ai::StreamChunk::Kind::Finished:
                        break;
                    case ai::StreamChunk::Kind::Error: {
                        turn.isStreaming = false;
                        turn.error = chunk->text;
                        store.appendTurn(turn, request.sessionId);
                        try {
                            throw ai::LLMProviderError::streamError(chunk->text);
                        } catch (...) {
                            channel->finish(RunFailure::fromCurrentException());
                        }
                        co_return;
                    }
                    }
                }
            } catch (const RunCancelled &) {
                throw;
            } catch (...) {
                streamFailure = RunFailure::fromCurrentException();
            }
            if (streamFailure) {
                control->turn = nullptr;
                turn.isStreaming = false;
                turn.error = streamFailure->message;
                if (streamFailure->retryable)
                    turn.metadata.insert(QStringLiteral("retryable"), QStringLiteral("true"));
                if (streamFailure->cutOff)
                    turn.metadata.insert(QStringLiteral("cutOff"), QStringLiteral("true"));
                store.appendTurn(turn, request.sessionId);
                SessionEvent event = SessionEvent::makeError(*streamFailure);
                event.turn = turn;
                channel->push(std::move(event));
                channel->finish(*streamFailure);
                co_return;
            }
            // Stopped while the answer streamed: the stop has kept it.
            checkCancelled(*channel);

            if (calls.isEmpty() || !request.context) {
                turn.isStreaming = false;
                control->turn = nullptr;
                store.appendTurn(turn, request.sessionId);
                channel->push(SessionEvent::makeFinished(turn));
                channel->finish();
                co_return;
            }

            QList<ai::ToolResult> results;
            for (const ai::ToolCall &call : std::as_const(calls)) {
                ToolStepResult step = co_await runToolStep(call, table, request, *channel);
                records.append(std::move(step.record));
                results.append(std::move(step.result));
            }
            // A stop during the last tool has kept the turn already.
            checkCancelled(*channel);
            turn.isStreaming = false;
            turn.toolUses = records;
            control->turn = nullptr;
            store.appendTurn(turn, request.sessionId);
            channel->push(SessionEvent::makeFinished(turn));

            appendToolRound(messages, turn.reasoning, turn.content, calls, results);
        }
        channel->finish();
    } catch (const RunCancelled &) {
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

QList<ai::LLMMessage> AgentSession::buildMessages(const QList<Turn> &history, const Turn &userTurn,
                                                  const QList<Turn> &extraUserTurns,
                                                  const std::optional<ai::ProviderConfig> &origin)
{
    using Part = ai::LLMMessage::ContentPart;
    using Role = ai::LLMMessage::Role;
    QList<ai::LLMMessage> messages;
    for (const Turn &turn : history) {
        if (turn.role == Turn::Role::system)
            continue;
        // A failed answer is shown to the user, not given to the model as
        // if it had been said.
        if (turn.role == Turn::Role::assistant && turn.error && turn.toolUses.isEmpty())
            continue;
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
                results.append(Part::makeToolResult(
                    ai::ToolResult{record.id, record.name, record.result.value_or(QString()), record.isError}));
            }
            messages.append(ai::LLMMessage(Role::Assistant, calls));
            messages.append(ai::LLMMessage(Role::User, results));
            continue;
        }
        messages.append(ai::LLMMessage(turn.role == Turn::Role::assistant ? Role::Assistant : Role::User,
                                       promptText(turn.content)));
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
    messages.append(ai::LLMMessage(Role::User, parts));

    for (const Turn &extra : extraUserTurns)
        messages.append(ai::LLMMessage(Role::User, promptText(extra.content)));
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
