#pragma once

// Fixtures of the backup tests: a real data folder (a catalogue made by the
// application's own opening sequence, with items, stored files, hidden
// files, notes, chats, agent, skills, logs and a full-text index), SQL on
// files, archives read and built with libzip, and a folder's exact state.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace backup_test_support {

void writeFile(const QString &path, const QByteArray &bytes);
[[nodiscard]] QByteArray readFile(const QString &path);
// Runs SQL on a database file (created when missing); fails the test on error.
void exec(const QString &database, const QString &sql);
[[nodiscard]] qint64 scalar(const QString &database, const QString &sql);

// The data folder of the current HOME with `items` item rows and the files
// the backup takes and leaves.
void makeFixtureLibrary(const QString &dataFolder, int items = 3);
// The names the fixture's backup must hold, sorted.
[[nodiscard]] QStringList fixtureArchiveNames();

// Entry names of an archive (sorted); empty when it does not open.
[[nodiscard]] QStringList archiveEntries(const QString &archive);
[[nodiscard]] QByteArray archiveEntry(const QString &archive, const QString &name);
// The compression method of an entry (ZIP_CM_*), -1 when missing.
[[nodiscard]] int archiveEntryMethod(const QString &archive, const QString &name);

struct ZipEntry
{
    QByteArray name;
    QByteArray content;
    std::optional<quint32> unixMode; // full st_mode, e.g. S_IFLNK | 0777
    bool encrypted = false;
    bool store = false;
};
void writeZip(const QString &path, const QList<ZipEntry> &entries);
// Replaces every occurrence of `from` with `to` (same length) in a file.
void patchBytes(const QString &path, const QByteArray &from, const QByteArray &to);

// Every path below `folder` (hidden ones too) with its kind and content
// hash, one a line, sorted; "<absent>" when the folder does not exist.
[[nodiscard]] QString treeState(const QString &folder, bool withLogs = true);

// A backup folder of this build's layout: the fixture's catalogue (or the
// given one), a manifest with `schema`, one note.
void makeBackupFolder(const QString &folder, const QString &catalogSource, const QString &schema = QStringLiteral("v9"));

} // namespace backup_test_support
