#pragma once

#include "VeskAgent/RunFailure.h"
#include "VeskAgent/ToolUseRecord.h"
#include "VeskAgent/Turn.h"

#include <QString>

namespace vesk::agent {

// What an agent session reports while it runs one message. Which fields
// carry meaning depends on kind:
//   delta, thinkingDelta:                        text
//   toolInputDelta:                              toolId, toolName, partialJSON
//   toolUseStarted, toolUsePending,
//   toolUseCompleted:                            record
//   finished:                                    turn (a turn that has been stored)
//   error:                                       failure (the stream then ends with it);
//                                                turn: the failed answer as stored, when
//                                                the provider's stream failed (its error
//                                                set; metadata "retryable", "cutOff"),
//                                                else a turn with a null id
struct SessionEvent
{
    enum class Kind { delta, thinkingDelta, toolInputDelta, toolUseStarted, toolUsePending, toolUseCompleted, finished, error };

    Kind kind = Kind::delta;
    QString text;
    QString toolId;
    QString toolName;
    QString partialJSON;
    ToolUseRecord record;
    Turn turn;
    RunFailure failure;

    [[nodiscard]] static SessionEvent makeDelta(QString text);
    [[nodiscard]] static SessionEvent makeThinkingDelta(QString text);
    [[nodiscard]] static SessionEvent makeToolInputDelta(QString id, QString name, QString partialJSON);
    [[nodiscard]] static SessionEvent makeToolUse(Kind kind, ToolUseRecord record);
    [[nodiscard]] static SessionEvent makeFinished(Turn turn);
    [[nodiscard]] static SessionEvent makeError(RunFailure failure);
};

// A readable one-line form, for logs and test failure messages.
[[nodiscard]] QString describe(const SessionEvent &event);

} // namespace vesk::agent
