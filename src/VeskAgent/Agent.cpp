#include "VeskAgent/Agent.h"

#include "VeskAgent/AgentError.h"
#include "VeskAgent/ChunkReader.h"
#include "VeskAgent/ToolRound.h"
#include "VeskAgent/skills/SkillPromptFormatter.h"
#include "VeskAI/LLMProviderError.h"

namespace vesk::agent {
namespace {

using LoopChannel = StreamChannel<AgentEvent>;

struct LoopCancelled
{
};

struct LoopInput
{
    std::shared_ptr<ai::LLMProviderService> provider;
    QList<ai::LLMMessage> messages;
    QString model;
    std::optional<QString> systemPrompt;
    int maxTokens = 4096;
    std::optional<QList<ai::ToolDefinition>> definitions;
    std::unordered_map<QString, AgentToolPtr> toolsByName;
    ToolExecutionContext context;
    int maxIterations = 0;
    ToolConfirmation confirmation;
};

void checkLoopCancelled(const LoopChannel &channel)
{
    if (channel.isCancelled())
        throw LoopCancelled{};
}

AgentEvent toolEvent(AgentEvent::Kind kind, const ToolUseRecord &record)
{
    AgentEvent event;
    event.kind = kind;
    event.record = record;
    return event;
}

QCoro::Task<> runLoop(LoopInput input, std::shared_ptr<LoopChannel> channel)
{
    auto reader = std::make_shared<ChunkReader *>(nullptr);
    channel->setOnCancel([reader] {
        if (*reader)
            (*reader)->interrupt();
    });
    try {
        for (int iteration = 0; iteration < input.maxIterations; ++iteration) {
            checkLoopCancelled(*channel);
            QString text;
            QList<ai::ToolCall> calls;
            QList<ai::ReasoningBlock> reasoning;
            {
                ChunkReader chunks(input.provider->sendMessage(input.messages, input.model, input.systemPrompt,
                                                               input.maxTokens, input.definitions));
                *reader = &chunks;
                struct Clear
                {
                    ChunkReader **slot;
                    ~Clear() { *slot = nullptr; }
                } clear{reader.get()};
                while (true) {
                    auto chunk = co_await chunks.next();
                    checkLoopCancelled(*channel);
                    if (!chunk)
                        break;
                    if (chunk->kind == ai::StreamChunk::Kind::Delta) {
                        text += chunk->text;
                        AgentEvent event;
                        event.kind = AgentEvent::Kind::delta;
                        event.text = chunk->text;
                        channel->push(std::move(event));
                    } else if (chunk->kind == ai::StreamChunk::Kind::ToolUse) {
                        calls.append(chunk->toolCall);
                    } else if (chunk->kind == ai::StreamChunk::Kind::Reasoning) {
                        reasoning.append(chunk->reasoning);
                    } else if (chunk->kind == ai::StreamChunk::Kind::Error) {
                        throw ai::LLMProviderError::streamError(chunk->text);
                    }
                }
            }

            if (calls.isEmpty()) {
                AgentEvent done;
                done.kind = AgentEvent::Kind::iterationCompleted;
                done.text = text;
                channel->push(std::move(done));
                channel->finish();
                co_return;
            }

            QList<ToolUseRecord> records;
            QList<ai::ToolResult> results;
            for (const ai::ToolCall &call : std::as_const(calls)) {
                checkLoopCancelled(*channel);
                ToolUseRecord record = ToolUseRecord::fromToolCall(call);
                const auto found = input.toolsByName.find(call.name);
                const AgentToolPtr tool = found == input.toolsByName.end() ? nullptr : found->second;

                std::optional<QString> refusal;
                if (input.confirmation) {
                    record.status = ToolUseStatus::pending;
                    channel->push(toolEvent(AgentEvent::Kind::toolUsePending, record));
                    if (!co_await input.confirmation(call))
                        refusal = QStringLiteral("User denied tool execution.");
                } else if (tool && tool->categoryFor(call.input) == ToolCategory::dangerous) {
                    // Nobody can be asked: a shell command the model wrote
                    // does not run unseen.
                    refusal = Agent::NoConfirmationText;
                }
                if (refusal) {
                    record.status = ToolUseStatus::denied;
                    record.result = *refusal;
                    record.isError = true;
                    results.append(ai::ToolResult{call.id, call.name, *refusal, true});
                    records.append(record);
                    channel->push(toolEvent(AgentEvent::Kind::toolUseCompleted, record));
                    continue;
                }

                record.status = ToolUseStatus::executing;
                channel->push(toolEvent(AgentEvent::Kind::toolUseStarted, record));
                QCoro::Task<ToolOutput> running = executeToolCall(tool, call, input.context);
                const ToolOutput output = co_await running;
                record.status = ToolUseStatus::completed;
                record.result = output.content;
                record.isError = output.isError;
                results.append(ai::ToolResult{call.id, call.name, output.content, output.isError});
                records.append(record);
                channel->push(toolEvent(AgentEvent::Kind::toolUseCompleted, record));
            }

            AgentEvent done;
            done.kind = AgentEvent::Kind::iterationCompleted;
            done.text = text;
            done.toolUses = records;
            channel->push(std::move(done));

            appendToolRound(input.messages, reasoning, text, calls, results);
        }
        channel->finish();
    } catch (const LoopCancelled &) {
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
    static const AgentConfiguration value{};
    return value;
}

Agent::Agent(AgentToolList tools, ToolExecutionContext context, AgentConfiguration config)
    : m_tools(std::move(tools)), m_context(std::move(context)), m_config(std::move(config))
{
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
    LoopInput input;
    input.provider = std::move(provider);
    input.messages = std::move(messages);
    input.model = std::move(model);
    input.maxTokens = maxTokens;
    if (!m_tools.empty())
        input.definitions = toolDefinitions();

    QString prompt = systemPrompt.value_or(QString());
    if (m_toolsByName.count(QStringLiteral("read")))
        prompt += SkillPromptFormatter::formatForPrompt(m_config.skills);
    if (!prompt.isEmpty())
        input.systemPrompt = prompt;

    input.toolsByName = m_toolsByName;
    input.context = m_context;
    input.maxIterations = std::max(0, m_config.maxIterations);
    input.confirmation = std::move(toolConfirmation);

    auto channel = std::make_shared<LoopChannel>();
    if (!input.provider) {
        try {
            throw AgentError::noProvider();
        } catch (...) {
            channel->finish(RunFailure::fromCurrentException());
        }
        return EventStream<AgentEvent>(channel);
    }
    (void)runLoop(std::move(input), channel);
    return EventStream<AgentEvent>(channel);
}

} // namespace vesk::agent
