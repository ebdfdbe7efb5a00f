#pragma once

#include "VeskAgent/Turn.h"
#include "platform/core/Error.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QUuid>

namespace vesk::agent {

// A failing read or write of a conversation file; the message is the file
// system's, prefixed with what was being done.
class SessionStoreError final : public VeskError
{
public:
    explicit SessionStoreError(QString message) : VeskError(std::move(message)) {}
};

// The turns of conversations on disk.
//
// Layout under the base folder (a session id as upper-case UUID text):
//   <id>.jsonl                  one turn per line, each ended by "\n"
//   attachments/<id>/<uuid>.png captured images of the session's turns
//   <id>_attachments            an earlier layout; only ever removed
// A written line carries no image bytes: a captured image's "filePath" is
// the image file's bare name.
//
// Invariants: appending never touches earlier lines (an unreadable line, a
// truncated last line included, stays on disk as it is; a new line always
// starts after a line feed); creating and rewriting a file are atomic; an
// attachment's file is only ever read from the session's own image folder.
//
// Serialised: every operation takes the store's mutex, so a store may be
// used from any thread; the file work blocks the caller. Errors are thrown
// as SessionStoreError.
class SessionStore final
{
public:
    // Creates the base folder when missing; a failure shows up later.
    explicit SessionStore(QString baseDirectory);

    [[nodiscard]] const QString &baseDirectory() const { return m_base; }
    [[nodiscard]] QString sessionFilePath(const QUuid &sessionId) const;
    [[nodiscard]] QString imageDirectory(const QUuid &sessionId) const;
    [[nodiscard]] QString legacyDirectory(const QUuid &sessionId) const;

    // Stores the turn's images, then adds the turn as the file's last line.
    void appendTurn(const Turn &turn, const QUuid &sessionId);
    // Replaces the last line holding a turn with the same id (or appends),
    // rewriting the file atomically; unreadable lines are kept as they are.
    void updateTurn(const Turn &turn, const QUuid &sessionId);
    // The stored turns in file order with their image bytes; unreadable
    // lines are skipped and logged. An empty list when there is no file.
    [[nodiscard]] QList<Turn> loadTurns(const QUuid &sessionId) const;
    // Removes the file, the image folder and the legacy folder; never fails.
    void deleteSession(const QUuid &sessionId);
    // Replaces the whole file with the given turns.
    void saveTurns(const QList<Turn> &turns, const QUuid &sessionId);
    // Writes the turn's image bytes to files (an existing file is kept) and
    // returns the turn as it is written: image bytes out, file names in.
    [[nodiscard]] Turn persistAttachments(const Turn &turn, const QUuid &sessionId);

private:
    [[nodiscard]] Turn persistAttachmentsLocked(const Turn &turn, const QUuid &sessionId) const;
    [[nodiscard]] QByteArray encodeLine(const Turn &turn, const QUuid &sessionId) const;
    void writeWholeFile(const QString &path, const QByteArray &bytes) const;
    struct Line
    {
        qsizetype number; // one-based, in the file
        QByteArray bytes;
    };
    // The file's non-empty lines; throws when it exists but is unreadable.
    [[nodiscard]] QList<Line> readLines(const QUuid &sessionId) const;
    [[nodiscard]] static QList<Line> splitLines(const QByteArray &bytes);
    [[nodiscard]] std::optional<QByteArray> readImage(const QString &fileName, const QUuid &sessionId) const;

    QString m_base;
    mutable QMutex m_mutex;
};

} // namespace vesk::agent
