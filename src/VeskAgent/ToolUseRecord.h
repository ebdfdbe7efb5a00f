#pragma once

#include "VeskAI/ToolCall.h"
#include "VeskAI/ToolInput.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vesk::agent {

// Where one tool call stands. Moves one way: pending -> executing ->
// completed, or pending -> denied; a call that needs no approval starts at
// executing.
enum class ToolUseStatus {
    pending,   // stored as "awaitingConfirmation"
    executing, // "executing"
    completed, // "completed"
    denied,    // "denied"
};

[[nodiscard]] QString toRawValue(ToolUseStatus status);
[[nodiscard]] std::optional<ToolUseStatus> toolUseStatusFromRawValue(const QString &text);

// One tool call of the model, from the request to its result. id, name and
// input are fixed at creation; result, isError and status follow the call.
struct ToolUseRecord
{
    QString id; // the provider's id of the call
    QString name;
    ai::ToolInput input;
    std::optional<QString> result;
    bool isError = false;
    ToolUseStatus status = ToolUseStatus::executing;

    // A record for a call that has not run yet: no result, status executing.
    [[nodiscard]] static ToolUseRecord fromToolCall(const ai::ToolCall &call);

    [[nodiscard]] bool isExecuting() const { return status == ToolUseStatus::executing; }
    // A call that never got its result: the answer was stopped while it ran
    // or waited for approval (only a finished turn can hold one).
    [[nodiscard]] bool isCutShort() const { return !result && (status == ToolUseStatus::executing || status == ToolUseStatus::pending); }
    // What the model is told of a call cut short: it was stopped, not run
    // to an empty result.
    [[nodiscard]] QString cutShortResult() const;
    // The input's "path" argument as text, absent when there is none.
    [[nodiscard]] std::optional<QString> path() const { return input.string(QStringLiteral("path")); }

    [[nodiscard]] QJsonObject toJson() const;
    // None when a required key is missing or of the wrong type, or the
    // status text is unknown.
    [[nodiscard]] static std::optional<ToolUseRecord> fromJson(const QJsonObject &object);

    friend bool operator==(const ToolUseRecord &, const ToolUseRecord &) = default;
};

} // namespace vesk::agent
