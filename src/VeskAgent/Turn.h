#pragma once

#include "VeskAgent/ToolUseRecord.h"
#include "VeskAI/ReasoningBlock.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

namespace vesk::agent {

// One piece of context attached to a user turn: a text selection or a
// captured image. Fixed once created.
struct TurnAttachment
{
    enum class AttachmentType { textSelection, imageCapture };

    QUuid id;
    AttachmentType type = AttachmentType::textSelection;
    QString label;
    std::optional<QString> textContent;
    // For a stored captured image: the image file's name inside the
    // conversation's attachment folder.
    std::optional<QString> filePath;
    std::optional<QByteArray> imageData;
    std::optional<qint64> pageIndex; // zero-based

    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static std::optional<TurnAttachment> fromJson(const QJsonObject &object);

    friend bool operator==(const TurnAttachment &, const TurnAttachment &) = default;
};

[[nodiscard]] QString toRawValue(TurnAttachment::AttachmentType type);
[[nodiscard]] std::optional<TurnAttachment::AttachmentType> attachmentTypeFromRawValue(const QString &text);

// One message of a conversation. id, role and timestamp are fixed at
// creation; an assistant turn is filled in while its answer streams.
//
// JSON form (one compact object per line of a conversation file): UUIDs as
// upper-case text, timestamps as seconds since 2001-01-01 00:00:00 UTC,
// bytes as Base64, optional fields left out when absent, "/" escaped.
struct Turn
{
    enum class Role { user, assistant, system };

    QUuid id;
    Role role = Role::user;
    QString content;
    QDateTime timestamp;
    bool isStreaming = false;
    QMap<QString, QString> metadata; // "skill": the skill a user turn invoked
    std::optional<QString> error;
    QList<TurnAttachment> attachments;
    QList<ToolUseRecord> toolUses;
    std::optional<QString> thinking;
    // The provider's signed or encrypted reasoning of an assistant turn, in
    // arrival order, sent back with its tool results; never shown. Stored
    // under "reasoning" only when there is some.
    QList<ai::ReasoningBlock> reasoning;
    // The stored "reasoning" could not be read: the turn itself is kept and
    // shown, but its reasoning cannot be sent back.
    bool reasoningUnreadable = false;

    // A new turn with a random id and the current time.
    [[nodiscard]] static Turn make(Role role, QString content);

    [[nodiscard]] QJsonObject toJson() const;
    // The whole turn or none: any bad field, also inside an attachment or a
    // tool use, makes it unreadable. A bad "reasoning" is the exception: it
    // only marks the reasoning unreadable, so what was shown stays.
    [[nodiscard]] static std::optional<Turn> fromJson(const QJsonObject &object);

    // One line of a conversation file, without the line feed.
    [[nodiscard]] QByteArray toJsonLine() const;
    [[nodiscard]] static std::optional<Turn> fromJsonLine(const QByteArray &line);

    friend bool operator==(const Turn &, const Turn &) = default;
};

[[nodiscard]] QString toRawValue(Turn::Role role);
[[nodiscard]] std::optional<Turn::Role> turnRoleFromRawValue(const QString &text);

// Seconds since 2001-01-01 00:00:00 UTC, the stored form of a date-time.
[[nodiscard]] double toReferenceSeconds(const QDateTime &time);
[[nodiscard]] QDateTime fromReferenceSeconds(double seconds);

// The stored form of a UUID: 36 characters, upper-case, no braces.
[[nodiscard]] QString uuidText(const QUuid &id);

} // namespace vesk::agent
