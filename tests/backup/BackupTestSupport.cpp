/*
 * Builds libraries, backup folders and zip archives on disk for the backup tests, and reads them
 * back in forms that are easy to compare. It calls SQLite and libzip directly, so most checks
 * don't pass through the application's own backup code. Helpers that write report trouble as a
 * fatal test failure, which ends the helper but not the test that called it. Helpers that read
 * return an empty value or -1 instead and leave the judgement to the caller.
 */
#include "BackupTestSupport.h"

#include "library/support/LogFileWriter.h"

#include "backup/BackupManifest.h"
#include "backup/BackupTypes.h"
#include "library/catalog/CatalogDatabase.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>

namespace backup_test_support {

// Creates missing parent folders and replaces any earlier content. A path below an existing file's
// name fails at the open, since no folder can be made there.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that can't be opened and an empty one both give an empty result, so a test that must tell
// them apart has to check for existence too.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Creates the database if the file is missing, which lets a test make a new one with a single
// statement.
void exec(const QString &database, const QString &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(database).constData(), &db), SQLITE_OK);
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    // The message is copied and the connection closed before the result is checked, because a
    // failing ASSERT returns at once and would skip the cleanup.
    const std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

// Returns the first column of the first row. The value -1 stands for a failed open, a faulty
// statement or no row alike, so it suits queries whose real answer is never negative. Opening
// read-only also keeps a missing file from being created.
qint64 scalar(const QString &database, const QString &sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it must still be
        // closed.
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt *statement = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    // The statement has to go before the connection, since sqlite3_close refuses to close while
    // one is open. Finalizing a null statement does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// Makes a library with the content a backup should take and, beside it, content it should leave
// out. The inner block closes the catalogue before the rows are added through other connections.
void makeFixtureLibrary(const QString &dataFolder, int items)
{
    { vesk::CatalogDatabase catalog; } // the real opening sequence: folders, migrations, seed
    const QString catalog = dataFolder + QStringLiteral("/library.sqlite");
    // The number fills each %1, so the third round adds ID2 with the key KEY2 and the title "Paper
    // 2".
    for (int i = 0; i < items; ++i)
        exec(catalog, QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, created_at, updated_at) "
                                     "VALUES ('ID%1', 'local', 'KEY%1', 'Paper %1', '2026-01-01T00:00:00.000Z', "
                                     "'2026-01-01T00:00:00.000Z')")
                          .arg(i));
    writeFile(dataFolder + QStringLiteral("/storage/AB12CD34/paper.pdf"), QByteArray("%PDF-1.4\n") + QByteArray(4000, 'x'));
    writeFile(dataFolder + QStringLiteral("/storage/AB12CD34/cover.png"), QByteArray(3000, 'p'));
    // This hidden file and the next one, below a hidden folder, are absent from
    // fixtureArchiveNames(), so an export that picks them up is noticed.
    writeFile(dataFolder + QStringLiteral("/storage/AB12CD34/.DS_Store"), "hidden");
    writeFile(dataFolder + QStringLiteral("/storage/.cache/thumb.png"), "below a hidden folder");
    writeFile(dataFolder + QStringLiteral("/notes/note one.md"), "# A note\n");
    // A line feed is allowed in a file name, and it breaks code that passes names as lines of
    // text.
    writeFile(dataFolder + QStringLiteral("/notes/two\nlines.md"), "a name with a line feed\n");
    writeFile(dataFolder + QStringLiteral("/chats/C1.jsonl"), "{\"role\":\"user\"}\n");
    writeFile(dataFolder + QStringLiteral("/agent/memory/2026-01-01.jsonl"), "{}\n");
    // An image-occlusion card's picture and the chat and note images.
    writeFile(dataFolder + QStringLiteral("/deck/attachments/CARD0001/occlusion.png"), QByteArray("\x89PNG\r\n", 6) + QByteArray(2000, 'o'));
    writeFile(dataFolder + QStringLiteral("/notes/attachments/NOTE0001/figure.jpg"), QByteArray(1500, 'j'));
    writeFile(dataFolder + QStringLiteral("/chats/attachments/C1/pasted.png"), QByteArray(700, 'c'));
    writeFile(dataFolder + QStringLiteral("/skills/my-skill/SKILL.md"), "---\nname: my-skill\n---\n");
    writeFile(dataFolder + QStringLiteral("/logs/vesklore.log"), "[log]\n");
    writeFile(dataFolder + QStringLiteral("/search.sqlite"), "not copied");
    // A symbolic link to a note in the same folder. It is not among the expected archive names
    // either.
    QFile::link(dataFolder + QStringLiteral("/notes/note one.md"), dataFolder + QStringLiteral("/notes/link.md"));
}

// The counterpart of makeFixtureLibrary: a file added there that belongs in a backup must be added
// here too. The manifest is listed although the library has none. The agent files are read from
// the home folder in force, so the fixture must exist before the call.
QStringList fixtureArchiveNames()
{
    QStringList names{QStringLiteral("library.sqlite"),
                      QStringLiteral("manifest.json"),
                      QStringLiteral("storage/AB12CD34/paper.pdf"),
                      QStringLiteral("storage/AB12CD34/cover.png"),
                      QStringLiteral("notes/note one.md"),
                      QStringLiteral("notes/two\nlines.md"),
                      QStringLiteral("chats/C1.jsonl"),
                      QStringLiteral("agent/memory/2026-01-01.jsonl"),
                      QStringLiteral("deck/attachments/CARD0001/occlusion.png"),
                      QStringLiteral("notes/attachments/NOTE0001/figure.jpg"),
                      QStringLiteral("chats/attachments/C1/pasted.png")};
    // The agent profile templates the opening sequence installs.
    for (const QString &name : QDir(QDir::homePath() + QStringLiteral("/Vesklore/agent")).entryList(QDir::Files))
        names << QStringLiteral("agent/") + name;
    // archiveEntries() sorts in the same way, so the two lists can be compared directly.
    std::sort(names.begin(), names.end());
    return names;
}

QStringList archiveEntries(const QString &archive)
{
    QStringList out;
    // ZIP_CHECKCONS adds consistency checks on the archive's headers, so a damaged archive gives
    // an empty list and not a partial one.
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, nullptr);
    if (!za)
        return out;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        out << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
    // Closes the archive without writing anything back.
    zip_discard(za);
    std::sort(out.begin(), out.end());
    return out;
}

QByteArray archiveEntry(const QString &archive, const QString &name)
{
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, nullptr);
    if (!za)
        return {};
    QByteArray out;
    if (zip_file_t *file = zip_fopen(za, name.toUtf8().constData(), 0)) {
        char buffer[8192];
        zip_int64_t n;
        // A read returns 0 at the end and a negative number on an error. Both end the loop, and
        // what was read so far is returned.
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            out.append(buffer, qsizetype(n));
        zip_fclose(file);
    }
    zip_discard(za);
    return out;
}

// Gives libzip's number for the compression method, where 0 means stored, and -1 if the archive or
// the entry can't be found.
int archiveEntryMethod(const QString &archive, const QString &name)
{
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, nullptr);
    if (!za)
        return -1;
    zip_stat_t st;
    int method = -1;
    if (zip_stat(za, name.toUtf8().constData(), 0, &st) == 0)
        method = st.comp_method;
    zip_discard(za);
    return method;
}

// Writes the entries in the order given. Names are passed as raw bytes, so one that is not valid
// UTF-8 reaches the archive unchanged. A name ending in a slash becomes a folder entry and its
// content is ignored.
void writeZip(const QString &path, const QList<ZipEntry> &entries)
{
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(za) << error;
    for (const ZipEntry &entry : entries) {
        zip_int64_t index;
        if (entry.name.endsWith('/')) {
            index = zip_dir_add(za, entry.name.constData(), ZIP_FL_ENC_RAW);
        } else {
            // libzip keeps the buffer until the archive is written.
            auto *copy = static_cast<char *>(malloc(size_t(std::max<qsizetype>(entry.content.size(), 1))));
            // An empty entry still gets one byte of memory, so the pointer is valid, but libzip is
            // told the real size of 0.
            memcpy(copy, entry.content.constData(), size_t(entry.content.size()));
            // The final 1 hands the buffer to libzip, which releases it with free(); that is why
            // it comes from malloc.
            zip_source_t *source = zip_source_buffer(za, copy, zip_uint64_t(entry.content.size()), 1);
            index = zip_file_add(za, entry.name.constData(), source, ZIP_FL_ENC_RAW);
        }
        ASSERT_GE(index, 0) << zip_strerror(za);
        // Zip keeps the Unix mode in the upper 16 bits of the attributes. A symbolic link with
        // mode 0120777, which is 0xA1FF, is stored as 0xA1FF0000.
        if (entry.unixMode)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, *entry.unixMode << 16);
        if (entry.store)
            zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
        if (entry.encrypted)
            ASSERT_EQ(zip_file_set_encryption(za, zip_uint64_t(index), ZIP_EM_AES_256, "secret"), 0) << zip_strerror(za);
    }
    // libzip does the actual writing here, so errors in the content or the encryption may appear
    // only now.
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// Both texts must have the same length, or the offsets stored in the archive would no longer fit.
// Every occurrence is replaced, which changes a name in the entry's own header and in the central
// directory alike. A text that isn't found fails the test, so a patch can't silently do nothing.
void patchBytes(const QString &path, const QByteArray &from, const QByteArray &to)
{
    ASSERT_EQ(from.size(), to.size());
    QByteArray bytes = readFile(path);
    ASSERT_TRUE(bytes.contains(from));
    bytes.replace(from, to);
    writeFile(path, bytes);
}

// Turns a folder into sorted lines: "notes/" for a folder, a name and a SHA-1 for a file, a name
// and its target for a link. A missing folder gives "<absent>", which differs from the empty text
// of an empty one.
QString treeState(const QString &folder, bool withLogs)
{
    // The file log writes on its own thread: lines logged before this call
    // are on the disk first, so two states taken around a step differ only
    // by what the step did.
    if (withLogs)
        vesk::LogFileWriter::shared().flush();
    if (!QFileInfo::exists(folder))
        return QStringLiteral("<absent>");
    QStringList lines;
    // Hidden and System bring in dot files, broken links and special files, so such leftovers show
    // up too. Links are listed but not followed.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString line = base.relativeFilePath(info.filePath());
        // Leaves out the log folder with its content, and also any other path that begins with
        // "logs".
        if (!withLogs && line.startsWith(QStringLiteral("logs")))
            continue;
        // A reader killed while the catalogue was open leaves SQLite's
        // index of its log and an empty log: neither holds data, and the
        // next open rebuilds them.
        if (line.endsWith(QLatin1String("-shm")) || (line.endsWith(QLatin1String("-wal")) && info.size() == 0))
            continue;
        // Links are tested first, because isDir() looks at the target and would report a link to a
        // folder as a folder.
        if (info.isSymLink())
            line += QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isDir())
            line += QLatin1Char('/');
        else
            line += QLatin1Char(' ')
                    + QString::fromLatin1(QCryptographicHash::hash(readFile(info.filePath()), QCryptographicHash::Sha1).toHex());
        lines << line;
    }
    // The order in which a folder is listed is not fixed, so equal trees give equal text only
    // after sorting.
    std::sort(lines.begin(), lines.end());
    return lines.join(QLatin1Char('\n'));
}

// Lays out an unpacked backup: catalogue, manifest and one note. Only the main database file is
// copied, so commits still in a write-ahead log would be missing; the source should be closed. The
// folder must not hold a catalogue yet, as QFile::copy doesn't overwrite.
void makeBackupFolder(const QString &folder, const QString &catalogSource, const QString &schema)
{
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(catalogSource, folder + QStringLiteral("/library.sqlite")));
    // The item count is always 3 here, whatever the copied catalogue holds.
    vesk::BackupManifest manifest{vesk::backup::kFormatIdentifier, QStringLiteral("1.0"),
                                  QStringLiteral("2026-03-01T09:05:07Z"), schema, 3};
    writeFile(folder + QStringLiteral("/manifest.json"), manifest.encode());
    writeFile(folder + QStringLiteral("/notes/restored.md"), "restored note\n");
}

} // namespace backup_test_support
