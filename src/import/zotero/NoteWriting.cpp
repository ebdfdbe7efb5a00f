#include "import/zotero/NoteWriting.h"

#include "library/catalog/CatalogDatabase.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vesk {

namespace {

void writeNoteFile(const QString &path, const QString &content)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw VeskError(QStringLiteral("Failed to write ") + QFileInfo(path).fileName() + QStringLiteral(": the folder cannot be made"));
    QSaveFile file(path);
    const QByteArray bytes = content.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw VeskError(QStringLiteral("Failed to write ") + QFileInfo(path).fileName() + QStringLiteral(": ")
                        + file.errorString());
}

} // namespace

Note NoteService::createNote(CatalogDatabase &catalog, const QString &itemId)
{
    Note note;
    note.id = QUuid::createUuid();
    const QString now = CatalogDatabase::nowText();
    note.createdAt = CatalogDatabase::parseDate(now).value_or(QDateTime::currentDateTimeUtc());
    note.updatedAt = note.createdAt;
    const QString path = CatalogDatabase::noteFilePath(note.id);
    writeNoteFile(path, QString());
    try {
        catalog.dbQueue().write([&](db::Database &db) {
            db.execute(QStringLiteral("INSERT INTO notes (id, user_id, item_id, title, is_pinned, created_at, updated_at) "
                                      "VALUES (?, 'local', ?, '', 0, ?, ?)"),
                       {CatalogDatabase::uuidText(note.id), itemId, now, now});
        });
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    return note;
}

void NoteService::saveNote(CatalogDatabase &catalog, const Note &note, const QString &title, const QString &content)
{
    writeNoteFile(CatalogDatabase::noteFilePath(note.id), content);
    const QString now = CatalogDatabase::nowText();
    catalog.dbQueue().write([&](db::Database &db) {
        db.execute(QStringLiteral("UPDATE notes SET title = ?, updated_at = ? WHERE id = ?"),
                   {title, now, CatalogDatabase::uuidText(note.id)});
    });
}

QStringList NoteService::noteContentsOfItem(CatalogDatabase &catalog, const QString &itemId)
{
    const std::vector<db::Row> rows = catalog.dbQueue().read([&](db::Database &db) {
        return db.fetchAll(QStringLiteral("SELECT id FROM notes WHERE item_id = ?"), {itemId});
    });
    QStringList out;
    for (const db::Row &row : rows) {
        QFile file(CatalogDatabase::noteFilePath(QUuid::fromString(row.text(QStringLiteral("id")))));
        if (file.open(QIODevice::ReadOnly))
            out.append(QString::fromUtf8(file.readAll()));
    }
    return out;
}

} // namespace vesk
