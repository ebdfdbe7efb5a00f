#pragma once

#include "VeskAgent/AgentTool.h"
#include "VeskAgent/EventStream.h"
#include "VeskAgent/ProviderClientFactory.h"
#include "VeskAgent/SessionEvent.h"
#include "VeskAgent/SessionStore.h"
#include "VeskAgent/Turn.h"
#include "VeskAgent/skills/AgentSkill.h"
#include "VeskAI/LLMMessage.h"
#include "VeskAI/ProviderConfig.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vesk::agent {

// Asked before each tool call when given: true runs the tool, false denies
// it. Awaited without a time limit; must not throw.
using ConfirmToolUse = std::function<QCoro::Task<bool>(ai::ToolCall call, ToolCategory category)>;

// Everything one run needs; the caller passes all of it.
struct SessionRunRequest
{
    QString message; // may start with skill markers
    QList<TurnAttachment> attachments;
    QList<Turn> history; // oldest first
    QUuid sessionId;
    ai::ProviderConfig config;
    QString systemPrompt;
    QMap<QString, QString> metadata;
    QList<Turn> extraUserTurns;
    std::optional<AgentToolList> tools;            // absent: none
    std::optional<ToolExecutionContext> context;   // absent: no tool runs
    std::vector<AgentSkill> skills;                // offered only with a "read" tool
    int maxIterations = 10;
    std::optional<int> thinkingBudget;
    std::optional<QString> thinkingEffort;
    ConfirmToolUse confirmToolUse;                 // empty: every tool runs unasked
};

// The engine behind a chat: runs one user message through the provider with
// tools and stores each finished turn.
//
// A run, started by run():
//   1. refuses at once (error event, then failure) when another run of the
//      same conversation is still going: two runs would interleave its file;
//   2. stores the user turn (and the extra turns), announcing each with
//      `finished`;
//   3. resolves the credential and builds the client; with maxIterations 0
//      it ends here;
//   4. per iteration: streams the answer (delta, thinkingDelta,
//      toolInputDelta as chunks arrive); when the stream ends with tool
//      calls and a context, runs each call in order (pending -> confirm ->
//      started -> completed, or pending -> completed as denied), stores the
//      assistant turn and announces it, feeds the results back; without
//      tool calls it stores and announces the turn and ends.
// It ends exactly once: normally, with a failure (an `error` event first,
// except for a provider error chunk, whose partial turn is stored with the
// error; a failing provider stream stores its partial turn with the error
// too and hands it in the `error` event), or by cancellation (normally, no
// further events; a partial answer is stored with metadata "stopped", with
// the call it cut short, running or awaiting approval, kept without a
// result). Cancellation
// is checked before each step and after each chunk; a wait for the next
// chunk is cut short (the partial answer is then stored when the iteration
// had no tool calls); a confirmation wait and a running tool are not.
//
// Threading: the session and its runs live on the thread that created the
// session (the main thread in the chat); run() and the stream's reader must
// be on it. A run holds the store and the client factory, so it may outlive
// the session object. The store is serialised by its own mutex.
class AgentSession final
{
public:
    // Creates the session and its store over directory.
    AgentSession(QString directory, std::shared_ptr<ProviderClientFactory> clients);
    ~AgentSession();
    AgentSession(const AgentSession &) = delete;
    AgentSession &operator=(const AgentSession &) = delete;

    // Starts a run and returns its events at once. Dropping or cancelling
    // the stream stops the run.
    [[nodiscard]] EventStream<SessionEvent> run(SessionRunRequest request);

    // The stored turns of a conversation. Blocks; throws SessionStoreError.
    [[nodiscard]] QList<Turn> loadTurns(const QUuid &sessionId) const;
    // Removes a conversation's files; never fails.
    void deleteSession(const QUuid &sessionId);
    // True while a run of that conversation is going.
    [[nodiscard]] bool isRunning(const QUuid &sessionId) const;

    [[nodiscard]] SessionStore &store();

    // The turns of a history the model hears of: system turns and failed
    // answers left out (a failed answer that called tools stays), and the
    // questions of an exchange left without any answer left out with it.
    [[nodiscard]] static QList<Turn> answeredTurns(const QList<Turn> &history);
    // The provider messages of a run's first request: the answered turns of
    // the history (tool exchanges as assistant/user pairs, a call cut short
    // by a stop answered as such, with an error), the new user turn with its
    // attachments, then the extra turns; neighbouring user messages are
    // joined into one, so the roles alternate. The stored reasoning of a tool exchange goes first
    // in its assistant message when it came from `origin`'s provider and
    // model; reasoning from anywhere else is left out.
    [[nodiscard]] static QList<ai::LLMMessage> buildMessages(const QList<Turn> &history, const Turn &userTurn,
                                                             const QList<Turn> &extraUserTurns,
                                                             const std::optional<ai::ProviderConfig> &origin = std::nullopt);
    // The text the model sees for a message: leading skill markers
    // ("[[skill:name]]") taken out; "Go", or the first skill's name, when
    // nothing else is left.
    [[nodiscard]] static QString promptText(const QString &text);
    // The media type of encoded image bytes, by their signature; "image/png"
    // when unknown.
    [[nodiscard]] static QString imageMediaType(const QByteArray &bytes);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace vesk::agent
