/*
 * Drives one run as a coroutine: it streams an answer from the client, runs the tool calls the
 * answer asked for, adds both to the messages and asks again, until an answer needs no tools or
 * the iterations are used up. Progress goes out through the sink. Meanwhile the control points at
 * the live reader, turn, records and current call, so that a stop can keep what exists so far.
 * Those are locals of the coroutine, so each pointer is cleared before its target goes.
 */
#include "VeskAgent/ToolLoop.h"

#include "VeskAgent/ToolRound.h"
#include "VeskAI/LLMProviderError.h"

namespace vesk::agent {
namespace {

using Step = ToolLoopSink::ToolStep;

// Leaves by exception, so the guards on the way out still clear the control's pointers. It is
// called again after waits, since a stop can come during any of them.
void checkCancelled(const ToolLoopSink &sink)
{
    if (sink.isCancelled())
        throw ToolLoopCancelled{};
}

struct ToolStepResult
{
    ToolUseRecord record;
    ai::ToolResult result;
};

// A refusal does not end the run: the model gets the reason as an error result under the call's
// own id and can answer it in the next round.
ToolStepResult refused(ToolUseRecord record, const ai::ToolCall &call, const QString &why, ToolLoopSink &sink)
{
    record.status = ToolUseStatus::denied;
    record.result = why;
    record.isError = true;
    sink.toolStep(Step::completed, record);
    return ToolStepResult{record, ai::ToolResult{call.id, call.name, why, true}};
}

QCoro::Task<ToolStepResult> runToolStep(const ai::ToolCall &call, const ToolLoopRequest &request, ToolLoopSink &sink,
                                        ToolLoopControl &control)
{
    checkCancelled(sink);
    ToolUseRecord record = ToolUseRecord::fromToolCall(call);
    // A stop keeps this call as it stands, so the model later hears that it
    // was cut short.
    control.current = &record;
    struct ForgetCurrent
    {
        // Declared after the record, so it is destroyed first and the control never points at a
        // dead record, whichever way the step ends.
        ToolLoopControl &control;
        ~ForgetCurrent() { control.current = nullptr; }
    } forgetCurrent{control};
    const auto found = request.tools.find(call.name);
    const AgentToolPtr tool = found == request.tools.end() ? nullptr : found->second;

    if (request.confirm) {
        // An unknown tool name is still put to the user, as readOnly; the null tool then goes on
        // to executeToolCall.
        const ToolCategory category = tool ? tool->categoryFor(call.input) : ToolCategory::readOnly;
        record.status = ToolUseStatus::pending;
        sink.toolStep(Step::pending, record);
        const bool approved = co_await request.confirm(call, category);
        // Stopped while the user decided: nothing more runs.
        checkCancelled(sink);
        if (!approved)
            co_return refused(record, call, QStringLiteral("User denied tool execution."), sink);
    } else if (request.unaskedDangerousRefusal && tool && tool->categoryFor(call.input) == ToolCategory::dangerous) {
        // Nobody can be asked: a shell command the model wrote does not
        // run unseen.
        co_return refused(record, call, *request.unaskedDangerousRefusal, sink);
    }

    record.status = ToolUseStatus::executing;
    sink.toolStep(Step::started, record);

    QCoro::Task<ToolOutput> running = executeToolCall(tool, call, *request.context);
    const ToolOutput output = co_await running;
    // Completed means the tool ran to its end, even with an error; isError alone tells the two
    // apart.
    record.status = ToolUseStatus::completed;
    record.result = output.content;
    record.isError = output.isError;
    sink.toolStep(Step::completed, record);
    co_return ToolStepResult{record, ai::ToolResult{call.id, call.name, output.content, output.isError}};
}

} // namespace

// The request is taken by value and lives in the coroutine; the sink and control are references
// and must outlive it.
QCoro::Task<> runToolLoop(ToolLoopRequest request, ToolLoopSink &sink, ToolLoopControl &control)
{
    QList<ai::LLMMessage> &messages = request.messages;
    // With maxIterations 2 and tools asked for in both rounds, the run ends after the second
    // answer(turn, false), with no further request. A limit of 0 sends nothing.
    for (int iteration = 0; iteration < request.maxIterations; ++iteration) {
        checkCancelled(sink);
        // Asked anew each round, because the messages have grown by the last tool round.
        const int maxTokens = request.maxTokens(messages);
        ChunkReader reader(request.client->sendMessage(messages, request.model, request.systemPrompt, maxTokens,
                                                       request.definitions, request.thinkingBudget,
                                                       request.thinkingEffort));
        control.reader = &reader;
        struct ClearReader
        {
            ToolLoopControl &control;
            ~ClearReader() { control.reader = nullptr; }
        } clearReader{control};

        Turn turn = Turn::make(Turn::Role::assistant, QString());
        turn.isStreaming = true;
        QList<ai::ToolCall> calls;
        QList<ToolUseRecord> records;
        control.turn = &turn;
        control.records = &records;
        struct ForgetTurn
        {
            ToolLoopControl &control;
            ~ForgetTurn()
            {
                control.turn = nullptr;
                control.records = nullptr;
            }
        } forgetTurn{control};

        // A stream that fails keeps what it showed: the partial answer goes
        // to the sink with its error ("retryable" says whether sending
        // again may work).
        std::optional<RunFailure> streamFailure;
        try {
            while (auto chunk = co_await reader.next()) {
                checkCancelled(sink);
                switch (chunk->kind) {
                case ai::StreamChunk::Kind::Delta:
                    turn.content += chunk->text;
                    sink.delta(chunk->text);
                    break;
                case ai::StreamChunk::Kind::Thinking:
                    turn.thinking = turn.thinking.value_or(QString()) + chunk->text;
                    sink.thinkingDelta(chunk->text);
                    break;
                case ai::StreamChunk::Kind::ToolUse:
                    // Only gathered here; tools run once the stream has ended.
                    calls.append(chunk->toolCall);
                    break;
                case ai::StreamChunk::Kind::ToolInputDelta:
                    sink.toolInputDelta(chunk->toolId, chunk->toolName, chunk->partialJSON);
                    break;
                case ai::StreamChunk::Kind::Reasoning: {
                    ai::ReasoningBlock block = chunk->reasoning;
                    // Marks the block with the provider and model it came from; without an origin
                    // it keeps the values it arrived with.
                    if (request.origin) {
                        block.providerId = request.origin->providerId;
                        block.model = request.origin->model;
                    }
                    turn.reasoning.append(std::move(block));
                    break;
                }
                // Leaves only the switch; reading goes on until the reader has no more chunks.
                case ai::StreamChunk::Kind::Finished:
                    break;
                case ai::StreamChunk::Kind::Error: {
                    // Taken from the control before the sink gets the turn, so a stop no longer
                    // finds a turn already handed over.
                    control.turn = nullptr;
                    turn.isStreaming = false;
                    turn.error = chunk->text;
                    RunFailure failure;
                    try {
                        // Thrown and caught on the spot because fromCurrentException needs an
                        // exception being handled.
                        throw ai::LLMProviderError::streamError(chunk->text);
                    } catch (...) {
                        failure = RunFailure::fromCurrentException();
                    }
                    sink.answerFailed(turn, failure, true);
                    co_return;
                }
                }
            }
        } catch (const ToolLoopCancelled &) {
            // A stop is not a failed stream, so it must pass by the handler below.
            throw;
        } catch (...) {
            streamFailure = RunFailure::fromCurrentException();
        }
        if (streamFailure) {
            control.turn = nullptr;
            turn.isStreaming = false;
            turn.error = streamFailure->message;
            if (streamFailure->retryable)
                turn.metadata.insert(QStringLiteral("retryable"), QStringLiteral("true"));
            if (streamFailure->cutOff)
                turn.metadata.insert(QStringLiteral("cutOff"), QStringLiteral("true"));
            sink.answerFailed(turn, *streamFailure, false);
            co_return;
        }
        // Stopped while the answer streamed: the stop has kept it.
        checkCancelled(sink);

        // Without a context no tool can run, so the answer is final even if it asked for some.
        if (calls.isEmpty() || !request.context) {
            turn.isStreaming = false;
            control.turn = nullptr;
            sink.answer(turn, true);
            co_return;
        }

        QList<ai::ToolResult> results;
        for (const ai::ToolCall &call : std::as_const(calls)) {
            ToolStepResult step = co_await runToolStep(call, request, sink, control);
            // The control sees this list grow: a stop during the third call finds two finished
            // records here and the third as current.
            records.append(std::move(step.record));
            results.append(std::move(step.result));
        }
        // A stop during the last tool has kept the turn already.
        checkCancelled(sink);
        turn.isStreaming = false;
        turn.toolUses = records;
        control.turn = nullptr;
        sink.answer(turn, false);

        // Must come last: messages is the list the next round sends, and the model needs its calls
        // together with their results.
        appendToolRound(messages, turn.reasoning, turn.content, calls, results);
    }
}

} // namespace vesk::agent
