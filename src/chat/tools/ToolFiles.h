#pragma once

// File helpers shared by the application's agent tools: strict UTF-8
// reads, one lock per agent file, atomic rewrites and whole-line appends,
// and where the agent files live (a data folder the owner may choose, so
// tests and a second library need no HOME of their own).
//
// Everything here blocks and may run on any thread.

#include "platform/core/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace vesk::chat {

// A file-system failure of an agent tool, thrown to the agent loop (which
// reports "Tool error: " and the text to the model).
class AgentFileError final : public VeskError
{
public:
    explicit AgentFileError(QString message) : VeskError(std::move(message)) {}
};

// The current moment; injectable so tests can pin dates and midnights.
using ToolClock = std::function<QDateTime()>;
[[nodiscard]] ToolClock systemToolClock();

// Where the agent files of one data folder are.
struct AgentFiles
{
    QString dataFolder;

    // The application's data folder (~/Vesklore), by the catalogue's paths.
    [[nodiscard]] static AgentFiles standard();

    [[nodiscard]] QString agentFolder() const;        // agent
    [[nodiscard]] QString memoryFile() const;         // agent/MEMORY.md
    [[nodiscard]] QString userProfile() const;        // agent/USER.md
    [[nodiscard]] QString memoryLogDirectory() const; // agent/memory
    // Named by the local date, Gregorian with ASCII digits whatever the
    // user's locale.
    [[nodiscard]] QString dailyLog(const QDateTime &date) const;       // yyyy-MM-dd.jsonl
    [[nodiscard]] QString monthlySummary(const QDateTime &date) const; // yyyy-MM.md
    [[nodiscard]] QString yearlySummary(const QDateTime &date) const;  // yyyy.md

    bool operator==(const AgentFiles &) const = default;
};

namespace toolfiles {

// The file's bytes; none when it cannot be read.
[[nodiscard]] std::optional<QByteArray> readFileBytes(const QString &path);
// The file as UTF-8 text; none when it cannot be read or is not valid UTF-8.
[[nodiscard]] std::optional<QString> readUtf8File(const QString &path);
// Bytes that decode as UTF-8 without a fault.
[[nodiscard]] std::optional<QString> decodeUtf8(const QByteArray &bytes);

// The lock of one file: every read-modify-write and append of an agent
// file holds it, so two chats (or threads) never lose each other's change.
[[nodiscard]] std::mutex &lockFor(const QString &path);

// Creates the folder with its parents; throws AgentFileError.
void createFolder(const QString &path);
// The file's text, or none when it does not exist. Throws AgentFileError
// when it exists but cannot be read or is not UTF-8 (it is left alone).
[[nodiscard]] std::optional<QString> readExistingUtf8(const QString &path);
// Replaces the file with text as UTF-8 through a temporary file renamed
// into place; throws AgentFileError, leaving the old file as it was.
void writeAtomically(const QString &path, const QString &text);
// Appends one line (which must end with a line feed) in one write. When
// the file does not end with a line feed the line starts on a new one; a
// write that fails part-way is cut back, so the file only ever holds whole
// lines. A missing file is written atomically. Throws AgentFileError.
void appendLine(const QString &path, const QByteArray &line);

} // namespace toolfiles

} // namespace vesk::chat
