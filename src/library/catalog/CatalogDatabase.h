#pragma once

// The library's catalogue, "library.sqlite" in the data folder, and the
// single source of the data folder's paths, the stored date text and new
// storage keys.
//
// Opening sequence (the constructor; blocking, main thread, once per run):
//   1. create the data folders (each with parents; existing ones stay), then
//      install the agent profile templates that are missing (never fails);
//   2. open the catalogue as one serial DatabaseQueue with foreign keys on
//      and a 5 s busy timeout (the `vesk` command-line tool shares the file);
//   3. prove it can be written (proveWritable(): a write transaction that
//      changes a page, so SQLite must create its journal beside the file,
//      then rolls back). An existing catalogue in a read-only folder opens
//      and reads fine, and nothing else writes before the user's first
//      change, which would then fail only in the log; then switch it to the
//      write-ahead log (switchToWriteAheadLog(); every connection runs with
//      synchronous = NORMAL);
//   4. apply the named migrations not yet recorded (makeMigrator());
//   5. insert the built-in rows in one write (seedSystemRows(); existing
//      rows are left alone);
//   6. finish or remove item folders that imports staged and a crash left
//      behind (StagedItemFolder::recoverAbandoned(); never fails), unless
//      the caller asked to run it itself (recoverStagedFolders()).
// Every step is idempotent, so a second start changes nothing. The first
// failure is thrown: DataFolderError for a folder, CatalogNotWritableError
// when the folder or the file cannot be written, DatabaseError (its message
// prefixed with the catalogue's path) for opening, migrating or seeding. A
// catalogue recorded by a newer version (unknown migrations) is refused and
// left untouched.
//
// The static members are pure (they touch no disk unless said) and may be
// called from any thread; paths are recomputed from HOME on every call.

#include "platform/core/Error.h"
#include "platform/db/DatabaseMigrator.h"
#include "platform/db/DatabaseQueue.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <memory>
#include <optional>

namespace vesk {

// A data folder that could not be created: names the folder and the reason.
class DataFolderError final : public VeskError
{
public:
    DataFolderError(QString path, QString reason);
    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] const QString &reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// A catalogue that opens but cannot be written (a read-only data folder or
// file, a read-only file system): names the file and the reason.
class CatalogNotWritableError final : public VeskError
{
public:
    CatalogNotWritableError(QString path, QString reason);
    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] const QString &reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// Why an existing catalogue could not be opened as it is (openExisting).
class CatalogOpenError final : public VeskError
{
public:
    enum class Reason {
        missing,    // no "library.sqlite" in the data folder
        newer,      // recorded by a newer version: left untouched
        older,      // not yet migrated: the application must open it once
        busy,       // another connection held its lock past the busy timeout
        unreadable, // not a catalogue, or SQLite failed
    };
    CatalogOpenError(Reason reason, QString message);
    [[nodiscard]] Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

class CatalogDatabase final
{
public:
    // Whether the opening sequence ends with step 6 or leaves it to the
    // caller (the application, which runs it on a worker while its window
    // is made: it lists the whole storage folder).
    enum class StagedFolders { recoverNow, leaveToCaller };
    // Runs the opening sequence; throws (see above).
    explicit CatalogDatabase(StagedFolders staged = StagedFolders::recoverNow);
    ~CatalogDatabase();
    // Opens the catalogue that is already there, for a second program over
    // the same library (the `vesk` tool): creates no folder or file, installs
    // nothing, never migrates or seeds. Its recorded migrations must be
    // exactly this build's. Its commits are synced one by one and stay in
    // the log for the application to write back (closing checkpoints
    // nothing). Blocks (up to the busy timeout); throws CatalogOpenError.
    [[nodiscard]] static std::unique_ptr<CatalogDatabase> openExisting();
    CatalogDatabase(const CatalogDatabase &) = delete;
    CatalogDatabase &operator=(const CatalogDatabase &) = delete;

    // Step 6 of the opening sequence on its own, for a catalogue opened
    // with leaveToCaller; safe beside running imports (they hold their
    // staging locks). Blocks on the disk; any thread; never throws.
    void recoverStagedFolders();

    // The open catalogue: every read and write of the application.
    [[nodiscard]] db::DatabaseQueue &dbQueue() { return *m_queue; }

    // The text the application shows when opening fails, then stops:
    // "[AppState] Failed to initialize database: " + the error's description.
    [[nodiscard]] static QString openFailureMessage(const std::exception &error);
    // The error's description alone (what the start-failure alert shows).
    [[nodiscard]] static QString openFailureDescription(const std::exception &error);

    // --- Stored dates: UTC, "yyyy-MM-ddTHH:mm:ss.zzzZ" (fixed width, so the
    // text sorts and compares like the instant, also in SQL).
    [[nodiscard]] static QString formatDate(const QDateTime &date);
    [[nodiscard]] static QString nowText();
    // Exactly that shape and a real calendar date and time, else nothing
    // (no other ISO 8601 form: no missing milliseconds, no offset).
    [[nodiscard]] static std::optional<QDateTime> parseDate(const QString &text);

    // --- Ids and keys
    // 8 characters drawn uniformly from A-Z0-9 (system random source).
    [[nodiscard]] static QString generateStorageKey();
    // Whether text has the shape of a storage key (so it is safe as one
    // path component); rows from outside (restores, imports) may not.
    [[nodiscard]] static bool isValidStorageKey(const QString &key);
    // Whether text is safe as an attachment's file name inside its folder:
    // one path component (not empty, not "." or "..", no "/" or backslash, no
    // NUL). Together with isValidStorageKey this is the one check for names
    // taken from rows that become paths.
    [[nodiscard]] static bool isValidAttachmentFileName(const QString &name);
    // A UUID's canonical text: 36 characters, capital hex digits.
    [[nodiscard]] static QString uuidText(const QUuid &id);
    [[nodiscard]] static QString newIdText();

    // --- Paths (absolute, no trailing slash)
    [[nodiscard]] static QString dataDirectory();
    [[nodiscard]] static QString databasePath();            // library.sqlite
    [[nodiscard]] static QString storageDirectory(const QString &itemStorageKey);
    [[nodiscard]] static QString attachmentDirectory(const QString &itemStorageKey, const QString &attachmentStorageKey);
    // The same folders, and a file in an attachment folder, for names read
    // from rows: nothing when a key or the file name fails the checks above,
    // so a crafted row can never point outside the storage folder.
    [[nodiscard]] static std::optional<QString> checkedStorageDirectory(const QString &itemStorageKey);
    [[nodiscard]] static std::optional<QString> checkedAttachmentDirectory(const QString &itemStorageKey,
                                                                           const QString &attachmentStorageKey);
    [[nodiscard]] static std::optional<QString> checkedAttachmentFile(const QString &itemStorageKey,
                                                                      const QString &attachmentStorageKey,
                                                                      const QString &fileName);
    [[nodiscard]] static QString noteFilePath(const QUuid &noteId);          // notes/<id>.md
    [[nodiscard]] static QString noteAttachmentsDirectory();
    [[nodiscard]] static QString deckAttachmentsDirectory();
    [[nodiscard]] static QString chatAttachmentsDirectory();
    [[nodiscard]] static QString chatSessionPath(const QUuid &conversationId); // chats/<id>.jsonl
    [[nodiscard]] static QString userProfilePath();    // agent/USER.md
    [[nodiscard]] static QString memoryFilePath();     // agent/MEMORY.md
    [[nodiscard]] static QString voiceProfilePath();   // agent/VOICE.md
    [[nodiscard]] static QString memoryLogDirectory(); // agent/memory
    // Dated files under agent/memory, named by the date in local time.
    [[nodiscard]] static QString dailyLogPath(const QDateTime &date);       // yyyy-MM-dd.jsonl
    [[nodiscard]] static QString monthlySummaryPath(const QDateTime &date); // yyyy-MM.md
    [[nodiscard]] static QString yearlySummaryPath(const QDateTime &date);  // yyyy.md
    [[nodiscard]] static QString agentFilePath(const QString &fileName);
    [[nodiscard]] static QString datedMemoryFilePath(const QDateTime &date, const QString &pattern, const QString &extension);
    [[nodiscard]] static QString idFilePath(const QString &folder, const QUuid &id, const QString &extension);
    [[nodiscard]] static QString nestedDirectory(const QString &folder, const QString &subfolder);

    // --- Steps of the opening sequence (public for tests and tools)
    // The folders created at start, in creation order.
    [[nodiscard]] static QStringList dataFolderPaths();
    // Creates them; throws DataFolderError on the first failure.
    static void createDataFolders();
    // Copies USER.md, MEMORY.md and VOICE.md from the resource folder into
    // agent/ where missing; existing files are never overwritten. Failures
    // are skipped silently.
    static void installAgentTemplates(const QString &resourceFolder = QStringLiteral(":/AgentTemplates"));
    [[nodiscard]] static db::Configuration databaseConfiguration();
    // Runs a write transaction that dirties a page and rolls it back, so the
    // file is left byte for byte as it was. Throws CatalogNotWritableError
    // when the file or its folder is not writable, else the DatabaseError.
    static void proveWritable(db::DatabaseQueue &queue);
    // Puts the catalogue in the write-ahead log, where it then stays (for
    // every connection and process): readers no longer wait on a writer and
    // a commit costs one sync at most. An existing file in the rollback
    // journal switches in place (a hot journal was rolled back by the first
    // read). Blocks up to the busy timeout; false (logged) when another
    // program kept the file that long, and the old journal stays in use;
    // throws any other DatabaseError.
    static bool switchToWriteAheadLog(db::DatabaseQueue &queue);
    // The eleven migrations in order.
    [[nodiscard]] static db::DatabaseMigrator makeMigrator();
    [[nodiscard]] static const QStringList &migrationIdentifiers();
    // Inserts the built-in rows that are missing; call inside a write.
    // Throws DatabaseError.
    static void seedSystemRows(db::Database &db);

private:
    explicit CatalogDatabase(std::unique_ptr<db::DatabaseQueue> queue);

    std::unique_ptr<db::DatabaseQueue> m_queue;
};

} // namespace vesk
