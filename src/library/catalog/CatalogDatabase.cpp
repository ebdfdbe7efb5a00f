#include "library/catalog/CatalogDatabase.h"

#include "library/catalog/StagedItemFolder.h"
#include "library/support/DataFolder.h"
#include "library/support/LogCategory.h"
#include "platform/db/DatabaseError.h"
#include "platform/core/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace vesk {

namespace {

constexpr char kStorageKeyAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr quint64 kAlphabetSize = 36;
constexpr int kStorageKeyLength = 8;
constexpr int kBusyTimeoutMs = 5000;

// Uniform index in [0, 36) from 64-bit random values: multiply-and-shift,
// rejecting the low products that would favour some results.
int uniformIndex(QRandomGenerator *rng)
{
    const quint64 threshold = (0 - kAlphabetSize) % kAlphabetSize; // 2^64 mod 36
    for (;;) {
        const unsigned __int128 product = static_cast<unsigned __int128>(rng->generate64()) * kAlphabetSize;
        if (static_cast<quint64>(product) >= threshold)
            return int(product >> 64);
    }
}

bool isDigits(const QString &text, int from, int count)
{
    for (int i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

int number(const QString &text, int from, int count)
{
    int n = 0;
    for (int i = from; i < from + count; ++i)
        n = n * 10 + (text.at(i).unicode() - '0');
    return n;
}

} // namespace

DataFolderError::DataFolderError(QString path, QString reason)
    : m_path(std::move(path)), m_reason(std::move(reason))
{
    setMessage(QStringLiteral("Could not create the folder %1: %2").arg(m_path, m_reason));
}

CatalogNotWritableError::CatalogNotWritableError(QString path, QString reason)
    : m_path(std::move(path)), m_reason(std::move(reason))
{
    setMessage(QStringLiteral("Cannot write to the library %1: %2").arg(m_path, m_reason));
}

namespace {

// Why the catalogue cannot be written, when the file system says so; none
// when folder and file look writable (then SQLite's own error stands).
std::optional<QString> catalogNotWritableReason(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isWritable())
        return QStringLiteral("the folder %1 is read-only").arg(folder);
    if (file.exists() && !file.isWritable())
        return QStringLiteral("the file is read-only");
    return std::nullopt;
}

} // namespace

// --- Opening sequence

CatalogDatabase::CatalogDatabase(StagedFolders staged)
{
    createDataFolders();
    installAgentTemplates();

    const QString path = databasePath();
    try {
        m_queue = std::make_unique<db::DatabaseQueue>(path, databaseConfiguration());
        proveWritable(*m_queue);
        switchToWriteAheadLog(*m_queue);
        makeMigrator().migrate(*m_queue);
        m_queue->write([](db::Database &db) { seedSystemRows(db); });
    } catch (const db::DatabaseError &e) {
        // A catalogue that cannot even be created in a read-only folder is
        // the same fault as one that cannot be written.
        if (const std::optional<QString> reason = catalogNotWritableReason(path))
            throw CatalogNotWritableError(path, *reason);
        // Same error, naming the file it concerns.
        throw db::DatabaseError(e.code(), e.extendedCode(), path + QStringLiteral(": ") + e.userMessage(), e.sql());
    }
    if (staged == StagedFolders::recoverNow)
        recoverStagedFolders();
}

void CatalogDatabase::recoverStagedFolders()
{
    StagedItemFolder::recoverAbandoned(*m_queue);
}

CatalogDatabase::~CatalogDatabase() = default;

CatalogDatabase::CatalogDatabase(std::unique_ptr<db::DatabaseQueue> queue) : m_queue(std::move(queue)) {}

CatalogOpenError::CatalogOpenError(Reason reason, QString message) : VeskError(std::move(message)), m_reason(reason) {}

std::unique_ptr<CatalogDatabase> CatalogDatabase::openExisting()
{
    using Reason = CatalogOpenError::Reason;
    const QString path = databasePath();
    if (!QFileInfo(path).isFile())
        throw CatalogOpenError(Reason::missing, QStringLiteral("No library found at ") + path
                                                    + QStringLiteral(". Open Vesklore once to create it."));
    try {
        db::Configuration configuration = databaseConfiguration();
        // A guest of the application's file: what it commits stays in the
        // log for the application's checkpoints, and closing never rewrites
        // the file's pages (a run that was refused or only read leaves the
        // catalogue byte for byte as it found it). Its few commits are each
        // synced, as the process ends right after them.
        configuration.prepareDatabase = [](db::Database &db) {
            db.execute(QStringLiteral("PRAGMA synchronous = FULL"));
            sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        };
        auto queue = std::make_unique<db::DatabaseQueue>(path, configuration);
        // One read: the table is missing in a catalogue that was never
        // migrated (or is not ours).
        const QStringList recorded = queue->read([](db::Database &db) {
            QStringList ids;
            if (!db.tableExists(db::DatabaseMigrator::kTableName))
                return ids;
            for (const db::Row &row : db.fetchAll(QStringLiteral("SELECT identifier FROM ") + db::DatabaseMigrator::kTableName))
                ids.append(row.text(QStringLiteral("identifier")));
            return ids;
        });
        const QStringList &known = migrationIdentifiers();
        for (const QString &id : recorded) {
            if (!known.contains(id))
                throw CatalogOpenError(Reason::newer, QStringLiteral("The library at ") + path
                                                          + QStringLiteral(" was written by a newer version of Vesklore."));
        }
        for (const QString &id : known) {
            if (!recorded.contains(id))
                throw CatalogOpenError(Reason::older, QStringLiteral("The library at ") + path
                                                          + QStringLiteral(" needs updating: open Vesklore once, then try again."));
        }
        return std::unique_ptr<CatalogDatabase>(new CatalogDatabase(std::move(queue)));
    } catch (const db::DatabaseError &e) {
        if (e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED)
            throw CatalogOpenError(Reason::busy, QStringLiteral("The library is busy: another program holds its lock."));
        throw CatalogOpenError(Reason::unreadable, path + QStringLiteral(": ") + e.userMessage());
    }
}

void CatalogDatabase::proveWritable(db::DatabaseQueue &queue)
{
    try {
        queue.inDatabase([](db::Database &db) {
            db.execute(QStringLiteral("BEGIN IMMEDIATE"));
            try {
                // Setting the header's user version rewrites page 1 even to
                // the same value: the journal must be created beside the file.
                const qint64 version = db.fetchScalar(QStringLiteral("PRAGMA user_version")).value_or(0).toLongLong();
                db.execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
            } catch (...) {
                try {
                    db.execute(QStringLiteral("ROLLBACK"));
                } catch (const db::DatabaseError &) {
                    // Nothing was begun or it is gone already.
                }
                throw;
            }
            db.execute(QStringLiteral("ROLLBACK"));
        });
    } catch (const db::DatabaseError &e) {
        if (const std::optional<QString> reason = catalogNotWritableReason(queue.path()))
            throw CatalogNotWritableError(queue.path(), *reason);
        if (e.code() == SQLITE_READONLY || e.code() == SQLITE_CANTOPEN)
            throw CatalogNotWritableError(queue.path(), e.userMessage());
        throw;
    }
}

QString CatalogDatabase::openFailureDescription(const std::exception &error)
{
    if (const auto *dbError = dynamic_cast<const db::DatabaseError *>(&error))
        return dbError->description();
    if (const auto *vesk = dynamic_cast<const VeskError *>(&error))
        return vesk->userMessage();
    return QString::fromUtf8(error.what());
}

QString CatalogDatabase::openFailureMessage(const std::exception &error)
{
    return QStringLiteral("[AppState] Failed to initialize database: ") + openFailureDescription(error);
}

db::Configuration CatalogDatabase::databaseConfiguration()
{
    db::Configuration configuration;
    configuration.foreignKeysEnabled = true;
    // The command-line tool writes the same file from another process: wait
    // for its lock instead of failing at once.
    configuration.busyTimeoutMs = kBusyTimeoutMs;
    configuration.readOnly = false;
    // The store keeps lists read from tables that were not written since.
    configuration.countTableWrites = true;
    // Per connection: in the write-ahead log a commit is synced only at
    // checkpoints, and a power cut can take back at most the last commits,
    // never the file's integrity. (In the rollback journal, as before the
    // switch, NORMAL still syncs each commit.)
    configuration.prepareDatabase = [](db::Database &db) {
        db.execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
    };
    // Where the log's pages are written back (and the disk synced): on a
    // thread of the queue's own, never inside a commit on the main thread.
    configuration.backgroundCheckpointPages = 1000;
    return configuration;
}

bool CatalogDatabase::switchToWriteAheadLog(db::DatabaseQueue &queue)
{
    try {
        return queue.inDatabase([](db::Database &db) {
            const QString mode = db.fetchScalar(QStringLiteral("PRAGMA journal_mode")).value_or(QString()).toString();
            if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
                return true;
            // Needs every other connection out of the file for a moment;
            // the busy timeout waits for them.
            const QString now = db.fetchScalar(QStringLiteral("PRAGMA journal_mode = WAL")).value_or(QString()).toString();
            return now.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        });
    } catch (const db::DatabaseError &e) {
        if (e.code() != SQLITE_BUSY && e.code() != SQLITE_LOCKED)
            throw;
        // Another program kept the file past the timeout: the old journal
        // keeps working, and the next start tries again.
        logWarning(LogCategory::store, QStringLiteral("The catalogue stays in its rollback journal: ") + e.userMessage());
        return false;
    }
}

QStringList CatalogDatabase::dataFolderPaths()
{
    const QString root = dataDirectory();
    return {
        root,
        root + QStringLiteral("/storage"),
        root + QStringLiteral("/logs"),
        root + QStringLiteral("/notes"),
        noteAttachmentsDirectory(),
        root + QStringLiteral("/deck"),
        deckAttachmentsDirectory(),
        root + QStringLiteral("/chats"),
        chatAttachmentsDirectory(),
        root + QStringLiteral("/agent"),
        memoryLogDirectory(),
    };
}

void CatalogDatabase::createDataFolders()
{
    for (const QString &folder : dataFolderPaths()) {
        const QFileInfo info(folder);
        if (info.isDir())
            continue;
        if (info.exists() || info.isSymLink())
            throw DataFolderError(folder, QStringLiteral("a file is in the way (not a folder)"));
        std::error_code ec;
        std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), ec);
        if (ec || !QFileInfo(folder).isDir())
            throw DataFolderError(folder, ec ? QString::fromLocal8Bit(ec.message().c_str())
                                             : QStringLiteral("the folder was not created"));
    }
}

void CatalogDatabase::installAgentTemplates(const QString &resourceFolder)
{
    static const char *const kNames[] = {"USER", "MEMORY", "VOICE"};
    for (const char *name : kNames) {
        const QString fileName = QString::fromLatin1(name) + QStringLiteral(".md");
        const QString destination = agentFilePath(fileName);
        if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
            continue; // a user's profile is never overwritten
        QFile resource(resourceFolder + QLatin1Char('/') + fileName);
        if (!resource.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(resource.readAll());
        // A failed write leaves nothing half-written behind.
        (void)files::writeFileAtomically(destination, text.toUtf8());
    }
}

// --- Dates

QString CatalogDatabase::formatDate(const QDateTime &date)
{
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second(), t.msec());
}

QString CatalogDatabase::nowText()
{
    return formatDate(QDateTime::currentDateTimeUtc());
}

std::optional<QDateTime> CatalogDatabase::parseDate(const QString &text)
{
    // Shape first: Qt's own ISO parser would also take other forms (no
    // milliseconds, offsets), which must not read as stored dates.
    //   0123456789012345678901234
    //   yyyy-MM-ddTHH:mm:ss.zzzZ
    if (text.size() != 24)
        return std::nullopt;
    const auto at = [&](int i, char c) { return text.at(i) == QLatin1Char(c); };
    if (!at(4, '-') || !at(7, '-') || !at(10, 'T') || !at(13, ':') || !at(16, ':') || !at(19, '.') || !at(23, 'Z'))
        return std::nullopt;
    if (!isDigits(text, 0, 4) || !isDigits(text, 5, 2) || !isDigits(text, 8, 2) || !isDigits(text, 11, 2)
        || !isDigits(text, 14, 2) || !isDigits(text, 17, 2) || !isDigits(text, 20, 3))
        return std::nullopt;
    const QDate date(number(text, 0, 4), number(text, 5, 2), number(text, 8, 2));
    const QTime time(number(text, 11, 2), number(text, 14, 2), number(text, 17, 2), number(text, 20, 3));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

// --- Ids and keys

QString CatalogDatabase::generateStorageKey()
{
    QRandomGenerator *rng = QRandomGenerator::system();
    QString key;
    key.reserve(kStorageKeyLength);
    for (int i = 0; i < kStorageKeyLength; ++i)
        key.append(QLatin1Char(kStorageKeyAlphabet[uniformIndex(rng)]));
    return key;
}

bool CatalogDatabase::isValidStorageKey(const QString &key)
{
    if (key.size() != kStorageKeyLength)
        return false;
    for (const QChar c : key) {
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return false;
    }
    return true;
}

bool CatalogDatabase::isValidAttachmentFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            return false;
    }
    return true;
}

QString CatalogDatabase::uuidText(const QUuid &id)
{
    // Written digit by digit: the store forms thousands of these per read
    // (tag ids to match), and toString() then toUpper() makes two strings.
    static constexpr char digits[] = "0123456789ABCDEF";
    const unsigned char bytes[16] = {
        uchar(id.data1 >> 24), uchar(id.data1 >> 16), uchar(id.data1 >> 8), uchar(id.data1),
        uchar(id.data2 >> 8),  uchar(id.data2),       uchar(id.data3 >> 8), uchar(id.data3),
        id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4], id.data4[5], id.data4[6], id.data4[7],
    };
    QString text(36, Qt::Uninitialized);
    QChar *out = text.data();
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = QLatin1Char('-');
        *out++ = QLatin1Char(digits[bytes[i] >> 4]);
        *out++ = QLatin1Char(digits[bytes[i] & 0xF]);
    }
    return text;
}

QString CatalogDatabase::newIdText()
{
    return uuidText(QUuid::createUuid());
}

// --- Paths

QString CatalogDatabase::dataDirectory()
{
    return dataFolderPath();
}

QString CatalogDatabase::databasePath()
{
    return dataDirectory() + QStringLiteral("/library.sqlite");
}

QString CatalogDatabase::storageDirectory(const QString &itemStorageKey)
{
    return dataDirectory() + QStringLiteral("/storage/") + itemStorageKey;
}

QString CatalogDatabase::attachmentDirectory(const QString &itemStorageKey, const QString &attachmentStorageKey)
{
    return storageDirectory(itemStorageKey) + QStringLiteral("/attachments/") + attachmentStorageKey;
}

std::optional<QString> CatalogDatabase::checkedStorageDirectory(const QString &itemStorageKey)
{
    if (!isValidStorageKey(itemStorageKey))
        return std::nullopt;
    return storageDirectory(itemStorageKey);
}

std::optional<QString> CatalogDatabase::checkedAttachmentDirectory(const QString &itemStorageKey,
                                                                   const QString &attachmentStorageKey)
{
    if (!isValidStorageKey(itemStorageKey) || !isValidStorageKey(attachmentStorageKey))
        return std::nullopt;
    return attachmentDirectory(itemStorageKey, attachmentStorageKey);
}

std::optional<QString> CatalogDatabase::checkedAttachmentFile(const QString &itemStorageKey,
                                                              const QString &attachmentStorageKey,
                                                              const QString &fileName)
{
    if (!isValidAttachmentFileName(fileName))
        return std::nullopt;
    const std::optional<QString> folder = checkedAttachmentDirectory(itemStorageKey, attachmentStorageKey);
    if (!folder)
        return std::nullopt;
    return *folder + QLatin1Char('/') + fileName;
}

QString CatalogDatabase::idFilePath(const QString &folder, const QUuid &id, const QString &extension)
{
    return dataDirectory() + QLatin1Char('/') + folder + QLatin1Char('/') + uuidText(id) + extension;
}

QString CatalogDatabase::noteFilePath(const QUuid &noteId)
{
    return idFilePath(QStringLiteral("notes"), noteId, QStringLiteral(".md"));
}

QString CatalogDatabase::chatSessionPath(const QUuid &conversationId)
{
    return idFilePath(QStringLiteral("chats"), conversationId, QStringLiteral(".jsonl"));
}

QString CatalogDatabase::nestedDirectory(const QString &folder, const QString &subfolder)
{
    return dataDirectory() + QLatin1Char('/') + folder + QLatin1Char('/') + subfolder;
}

QString CatalogDatabase::noteAttachmentsDirectory()
{
    return nestedDirectory(QStringLiteral("notes"), QStringLiteral("attachments"));
}

QString CatalogDatabase::deckAttachmentsDirectory()
{
    return nestedDirectory(QStringLiteral("deck"), QStringLiteral("attachments"));
}

QString CatalogDatabase::chatAttachmentsDirectory()
{
    return nestedDirectory(QStringLiteral("chats"), QStringLiteral("attachments"));
}

QString CatalogDatabase::memoryLogDirectory()
{
    return nestedDirectory(QStringLiteral("agent"), QStringLiteral("memory"));
}

QString CatalogDatabase::agentFilePath(const QString &fileName)
{
    return dataDirectory() + QStringLiteral("/agent/") + fileName;
}

QString CatalogDatabase::userProfilePath()
{
    return agentFilePath(QStringLiteral("USER.md"));
}

QString CatalogDatabase::memoryFilePath()
{
    return agentFilePath(QStringLiteral("MEMORY.md"));
}

QString CatalogDatabase::voiceProfilePath()
{
    return agentFilePath(QStringLiteral("VOICE.md"));
}

QString CatalogDatabase::datedMemoryFilePath(const QDateTime &date, const QString &pattern, const QString &extension)
{
    // Local time: a log written just after local midnight names the new day.
    const QString name = QLocale::c().toString(date.toLocalTime(), pattern);
    return memoryLogDirectory() + QLatin1Char('/') + name + extension;
}

QString CatalogDatabase::dailyLogPath(const QDateTime &date)
{
    return datedMemoryFilePath(date, QStringLiteral("yyyy-MM-dd"), QStringLiteral(".jsonl"));
}

QString CatalogDatabase::monthlySummaryPath(const QDateTime &date)
{
    return datedMemoryFilePath(date, QStringLiteral("yyyy-MM"), QStringLiteral(".md"));
}

QString CatalogDatabase::yearlySummaryPath(const QDateTime &date)
{
    return datedMemoryFilePath(date, QStringLiteral("yyyy"), QStringLiteral(".md"));
}

} // namespace vesk
