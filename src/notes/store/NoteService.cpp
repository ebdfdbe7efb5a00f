/*
 * Keeps each note in two places, a catalogue row and a body file, and fixes the order in which the
 * two change. Creating a note writes the row first, saving writes the body first, and deleting
 * drops the row first, so a failure halfway leaves a state the reads can cope with. Body and image
 * writes go through writeFile, which throws on failure. Reads turn rows into Note values, and
 * loadBody tells a missing body from one that must not be overwritten.
 */
#include "notes/store/NoteService.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "platform/core/Error.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/core/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <atomic>

namespace vesk {

namespace {

std::atomic<int> g_failingWrites = 0;

// Shared by both reads, so an item's notes come in the same order whichever one fetched them.
const QString kOrder = QStringLiteral(" ORDER BY is_pinned DESC, updated_at DESC");

QList<Note> notesOf(const std::vector<NoteRecord> &records)
{
    QList<Note> notes;
    notes.reserve(qsizetype(records.size()));
    for (const NoteRecord &record : records)
        notes.append(Note::fromRecord(record));
    return notes;
}

QString attachmentsFolder(const QUuid &id)
{
    return CatalogDatabase::noteAttachmentsDirectory() + u'/' + CatalogDatabase::uuidText(id);
}

// Names the file but not its folder, and never returns, so callers need no return after it.
[[noreturn]] void failWrite(const QString &path, const QString &reason)
{
    throw VeskError(QStringLiteral("Could not write ") + QFileInfo(path).fileName() + QStringLiteral(": ") + reason);
}

// Whole and atomic: a failure leaves the old file as it was.
void writeFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        failWrite(path, QStringLiteral("its folder cannot be made"));
    // fetch_sub gives the count before the subtraction: after failNextFileWrites(2) two writes see
    // 2 and 1 and fail, and the third finds 0. The second test matters when two threads race for
    // the last failure: one sees 1 and fails, the other sees 0 and writes.
    if (g_failingWrites.load() > 0 && g_failingWrites.fetch_sub(1) > 0)
        failWrite(path, QStringLiteral("No space left on device"));
    if (const std::optional<QString> failure = files::writeFileAtomically(path, bytes))
        failWrite(path, *failure);
}

} // namespace

QList<Note> NoteService::fetchNotes(const QString &itemId) const
{
    return notesOf(database->dbQueue().read([&](db::Database &db) {
        return db.fetchAll<NoteRecord>(QStringLiteral("SELECT * FROM notes WHERE item_id = ?") + kOrder, {itemId});
    }));
}

QHash<QString, QList<Note>> NoteService::fetchNotesForItems(const QStringList &itemIds) const
{
    QHash<QString, QList<Note>> out;
    if (itemIds.isEmpty())
        return out;
    // One bound JSON array: any number of ids, none of them in the SQL text.
    const QString ids =
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(itemIds)).toJson(QJsonDocument::Compact));
    const std::vector<NoteRecord> records = database->dbQueue().read([&](db::Database &db) {
        return db.fetchAll<NoteRecord>(
            QStringLiteral("SELECT * FROM notes WHERE item_id IN (SELECT value FROM json_each(?))") + kOrder, {ids});
    });
    // The rows are sorted across all items together. Appending keeps that order within each item,
    // so no list needs sorting again.
    for (const NoteRecord &record : records)
        out[record.itemId].append(Note::fromRecord(record));
    return out;
}

Note NoteService::createNote(const QString &itemId) const
{
    NoteRecord record;
    record.id = CatalogDatabase::newIdText();
    record.userId = QStringLiteral("local");
    record.itemId = itemId;
    record.createdAt = record.updatedAt = CatalogDatabase::nowText();
    database->dbQueue().write([&](db::Database &db) { db.insert(record); });
    const Note note = Note::fromRecord(record);
    // If this throws, the row already exists without a body. loadBody reads that as an empty,
    // writable note, so it can still be opened and saved later.
    writeFile(CatalogDatabase::noteFilePath(note.id), QByteArray());
    return note;
}

void NoteService::saveNote(const QUuid &id, const QString &title, const QString &content) const
{
    writeFile(CatalogDatabase::noteFilePath(id), content.toUtf8());
    // Reached only once the body is on disk. If the update then throws, the new text is kept while
    // the row still has its old title and date.
    const QString now = CatalogDatabase::nowText();
    database->dbQueue().write([&](db::Database &db) {
        db.execute(QStringLiteral("UPDATE notes SET title = ?, updated_at = ? WHERE id = ?"),
                   {title, now, CatalogDatabase::uuidText(id)});
    });
}

void NoteService::setPinned(const QUuid &id, bool pinned) const
{
    // Pinning counts as a change, so the note also moves to the front of its pinned or unpinned
    // group.
    const QString now = CatalogDatabase::nowText();
    database->dbQueue().write([&](db::Database &db) {
        db.execute(QStringLiteral("UPDATE notes SET is_pinned = ?, updated_at = ? WHERE id = ?"),
                   {pinned, now, CatalogDatabase::uuidText(id)});
    });
}

void NoteService::deleteNote(const QUuid &id) const
{
    database->dbQueue().write([&](db::Database &db) {
        db.execute(QStringLiteral("DELETE FROM notes WHERE id = ?"), {CatalogDatabase::uuidText(id)});
    });
    QFile::remove(CatalogDatabase::noteFilePath(id));
    QDir(attachmentsFolder(id)).removeRecursively();
}

QString NoteService::loadContent(const QUuid &id) const { return loadBody(id).text; }

NoteService::Body NoteService::loadBody(const QUuid &id) const
{
    const QString path = CatalogDatabase::noteFilePath(id);
    // The default Body is empty and readable: with no file there is nothing a later save could
    // destroy.
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QString(), false};
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error. Without this test a half-read body would
    // pass as the whole text, and the next save would replace the file with it.
    if (file.error() != QFileDevice::NoError)
        return {QString(), false};
    std::optional<QString> text = files::decodeUtf8(bytes);
    if (!text)
        return {QString(), false};
    return {std::move(*text), true};
}

QString NoteService::saveAttachment(const QUuid &id, const QByteArray &data, const QString &extension) const
{
    // The pattern must match the whole text: "png" passes, while "tar.gz", "../x" and an empty
    // extension throw.
    static const QRegularExpression safeExtension(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]{1,8}")));
    if (!safeExtension.match(extension).hasMatch())
        throw VeskError(QStringLiteral("Not an image file extension: ") + extension);
    const QString folder = attachmentsFolder(id);
    if (!QDir().mkpath(folder))
        failWrite(folder, QStringLiteral("the folder cannot be made"));
    // Each image gets a new id as its name, so pasting the same picture twice makes two files and
    // replaces none.
    const QString name = CatalogDatabase::newIdText() + u'.' + extension;
    writeFile(folder + u'/' + name, data);
    return QStringLiteral("attachments/") + CatalogDatabase::uuidText(id) + u'/' + name;
}

QString NoteService::notesDirectory() { return CatalogDatabase::dataDirectory() + QStringLiteral("/notes"); }

// Sets the count and does not add to it; 0 ends the failures.
void NoteService::failNextFileWrites(int count) { g_failingWrites = count; }

} // namespace vesk
