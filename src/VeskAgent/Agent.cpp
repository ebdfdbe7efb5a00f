/*
 * Runs the model and tool loop for a caller and reports it as a stream of events. Agent::run
 * builds a request from copies of the tools, context and settings, then starts the coroutine
 * runLoop, which gives the request and an EventSink to runToolLoop. The sink pushes events into a
 * channel shared with the returned stream. A stop goes the other way, from the channel's cancel
 * hook to the run's token and reader.
 */
#include "VeskAgent/Agent.h"

#include "VeskAgent/AgentError.h"
#include "VeskAgent/ToolLoop.h"
#include "VeskAgent/skills/SkillPromptFormatter.h"

namespace vesk::agent {
namespace {

using LoopChannel = StreamChannel<AgentEvent>;

// Reports the loop's progress and keeps nothing: the caller has its own
// message list.
class EventSink final : public ToolLoopSink
{
public:
    // Keeps only a reference; runLoop's shared pointer holds the channel for as long as the sink
    // exists.
    explicit EventSink(LoopChannel &channel) : m_channel(channel) {}

    bool isCancelled() const override { return m_channel.isCancelled(); }
    void delta(const QString &text) override
    {
        AgentEvent event;
        event.kind = AgentEvent::Kind::delta;
        event.text = text;
        m_channel.push(std::move(event));
    }
    // The stand-alone events have no thinking or partial tool input.
    void thinkingDelta(const QString &) override {}
    void toolInputDelta(const QString &, const QString &, const QString &) override {}
    void toolStep(ToolStep step, const ToolUseRecord &record) override
    {
        AgentEvent event;
        event.kind = step == ToolStep::pending   ? AgentEvent::Kind::toolUsePending
                     : step == ToolStep::started ? AgentEvent::Kind::toolUseStarted
                                                 : AgentEvent::Kind::toolUseCompleted;
        event.record = record;
        m_channel.push(std::move(event));
    }
    void answer(const Turn &turn, bool) override
    {
        AgentEvent event;
        event.kind = AgentEvent::Kind::iterationCompleted;
        event.text = turn.content;
        event.toolUses = turn.toolUses;
        m_channel.push(std::move(event));
    }
    void answerFailed(const Turn &, const RunFailure &failure, bool) override { m_channel.finish(failure); }

private:
    LoopChannel &m_channel;
};

// Takes its arguments by value because the coroutine goes on after Agent::run has returned. Its
// provider keeps the raw request.client pointer valid until the loop ends.
QCoro::Task<> runLoop(std::shared_ptr<ai::LLMProviderService> provider, ToolLoopRequest request,
                      std::shared_ptr<LoopChannel> channel)
{
    auto control = std::make_shared<ToolLoopControl>();
    // The run's tools watch this token: a stop ends them too.
    auto stop = std::make_shared<net::CancellationToken>();
    // The context gets a raw pointer; the shared pointer in this frame keeps the token alive while
    // the loop runs.
    if (request.context)
        request.context->cancellation = stop.get();
    // Set before the loop starts, so a stop during the first request is seen. The hook owns
    // control and stop, but does not capture channel: a channel holding a hook that owns it would
    // never be freed.
    channel->setOnCancel([control, stop] {
        stop->cancel();
        if (control->reader)
            control->reader->interrupt();
    });
    request.client = provider.get();
    EventSink sink(*channel);
    try {
        co_await runToolLoop(std::move(request), sink, *control);
        channel->finish();
    } catch (const ToolLoopCancelled &) {
        // A stop ends the stream normally, without a failure.
        channel->finish();
    } catch (...) {
        channel->finish(RunFailure::fromCurrentException());
    }
}

} // namespace

const QString Agent::NoConfirmationText =
    QStringLiteral("This tool needs the user's approval, and no approval can be asked for here. It did not run.");

const AgentConfiguration &AgentConfiguration::defaultConfiguration()
{
    // Built on first use, so another static initialiser can ask for it safely.
    static const AgentConfiguration value{};
    return value;
}

Agent::Agent(AgentToolList tools, ToolExecutionContext context, AgentConfiguration config)
    : m_tools(std::move(tools)), m_context(std::move(context)), m_config(std::move(config))
{
    // Null entries must go before the loop below and toolDefinitions() call into each tool.
    std::erase(m_tools, nullptr);
    for (const AgentToolPtr &tool : m_tools)
        m_toolsByName[tool->name()] = tool;
}

QList<ai::ToolDefinition> Agent::toolDefinitions() const
{
    QList<ai::ToolDefinition> definitions;
    for (const AgentToolPtr &tool : m_tools)
        definitions.append(tool->toolDefinition());
    return definitions;
}

EventStream<AgentEvent> Agent::run(std::shared_ptr<ai::LLMProviderService> provider, QList<ai::LLMMessage> messages,
                                   QString model, std::optional<QString> systemPrompt, int maxTokens,
                                   ToolConfirmation toolConfirmation) const
{
    ToolLoopRequest input;
    input.messages = std::move(messages);
    input.model = std::move(model);
    input.maxTokens = [maxTokens](const QList<ai::LLMMessage> &) { return maxTokens; };
    if (!m_tools.empty())
        input.definitions = toolDefinitions();

    QString prompt = systemPrompt.value_or(QString());
    // The skills text depends on a tool registered as "read". It follows the caller's prompt
    // directly, and becomes the whole prompt when the caller gave none.
    if (m_toolsByName.count(QStringLiteral("read")))
        prompt += SkillPromptFormatter::formatForPrompt(m_config.skills);
    if (!prompt.isEmpty())
        input.systemPrompt = prompt;

    input.tools = m_toolsByName;
    input.context = m_context;
    // A negative limit counts as 0: -3 gives a run without model requests.
    input.maxIterations = std::max(0, m_config.maxIterations);
    if (toolConfirmation) {
        // The handler's signature has no category, so it is dropped here and the handler decides
        // from the call alone.
        input.confirm = [ask = std::move(toolConfirmation)](ai::ToolCall call, ToolCategory) {
            return ask(std::move(call));
        };
    } else {
        input.unaskedDangerousRefusal = NoConfirmationText;
    }

    auto channel = std::make_shared<LoopChannel>();
    if (!provider) {
        // fromCurrentException() stores and rethrows the exception being handled, so the error has
        // to be thrown first; with none active, its rethrow would end the program.
        try {
            throw AgentError::noProvider();
        } catch (...) {
            channel->finish(RunFailure::fromCurrentException());
        }
        return EventStream<AgentEvent>(channel);
    }
    (void)runLoop(std::move(provider), std::move(input), channel);
    // runLoop has already run to its first wait, so the channel may hold events, or be finished,
    // before the caller sees the stream.
    return EventStream<AgentEvent>(channel);
}

} // namespace vesk::agent
