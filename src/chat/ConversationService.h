#pragma once

// The catalogue's index of chat conversations: one row of "conversations"
// per conversation (title, item, message count, creation and last-activity
// times); the messages themselves live in the conversation's session file.
//
// The library-wide chat's item identifier, "library", names no row of
// "items", and item_id refers to items with foreign keys on, so its rows
// are written with a NULL item_id (a library-wide chat) and listed with
// item_id IS NULL. A document outside the library gets no service at all,
// so NULL rows are only ever the library chat's.
//
// Every operation is one synchronous read or write on the catalogue's
// serial queue, with bound statements; it blocks the caller for that one
// statement. create() never throws (a failure is logged in "store" and
// gives none); list(), update() and remove() throw db::DatabaseError.

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk {

class CatalogDatabase;
struct ConversationRecord;

// One listed conversation of a chat's history.
struct ConversationMeta
{
    QUuid id;
    QString title;
    std::optional<QUuid> itemId;
    QDateTime createdAt;
    QDateTime lastMessageAt;
    qint64 messageCount = 0;

    // Never fails: an id that is not a UUID becomes a fresh random one, an
    // item id that is not a UUID (or NULL) none, a date that does not read
    // as catalogue date text the current time.
    [[nodiscard]] static ConversationMeta fromRecord(const ConversationRecord &record);

    friend bool operator==(const ConversationMeta &, const ConversationMeta &) = default;
};

struct ConversationService
{
    // The library-wide chat's item identifier.
    static inline const QString libraryItemId = QStringLiteral("library");
    // The user every row is written for.
    static inline const QString localUserId = QStringLiteral("local");

    CatalogDatabase *database = nullptr;

    // Inserts the row (message count 0, both times now); none when the
    // insert fails (an id already taken, a database error).
    [[nodiscard]] std::optional<ConversationMeta> create(const QUuid &sessionId, const QString &title,
                                                         const std::optional<QString> &itemId) const;
    // The rows of that item, most recently active first; the library
    // chat's rows for "library", those without item for none.
    [[nodiscard]] std::vector<ConversationMeta> list(const std::optional<QString> &itemId) const;
    // Title, count and last-activity time of one row; an id that matches
    // no row changes nothing.
    void update(const QUuid &sessionId, const QString &title, qint64 messageCount) const;
    void remove(const QUuid &sessionId) const;

    // The item_id written for a chat's item identifier (NULL for the
    // library chat and for none).
    [[nodiscard]] static std::optional<QString> storedItemId(const std::optional<QString> &itemId);

    bool operator==(const ConversationService &) const = default;
};

} // namespace vesk
