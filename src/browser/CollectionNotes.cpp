#include "browser/CollectionNotes.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/support/LogCategory.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/db/RowReader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <exception>

namespace vesk {

QHash<QString, QList<Note>> NoteService::fetchNotesForItems(db::Database &db, const QStringList &itemIds)
{
    QHash<QString, QList<Note>> out;
    if (itemIds.isEmpty())
        return out;
    const QString ids = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(itemIds)).toJson(QJsonDocument::Compact));
    for (const db::Row &row : db.fetchAll(
             QStringLiteral("SELECT id, item_id, title, is_pinned, created_at, updated_at FROM notes "
                            "WHERE item_id IN (SELECT value FROM json_each(?)) ORDER BY updated_at DESC, id"),
             {ids})) {
        Note note;
        note.id = QUuid::fromString(row.text(QStringLiteral("id")));
        note.title = row.text(QStringLiteral("title"));
        note.isPinned = row.flag(QStringLiteral("is_pinned"));
        note.createdAt = CatalogDatabase::parseDate(row.text(QStringLiteral("created_at"))).value_or(QDateTime());
        note.updatedAt = CatalogDatabase::parseDate(row.text(QStringLiteral("updated_at"))).value_or(QDateTime());
        out[row.text(QStringLiteral("item_id")).toUpper()].append(note);
    }
    return out;
}

QString CollectionNoteRow::id() const
{
    return CatalogDatabase::uuidText(item.id) + QLatin1Char('-') + CatalogDatabase::uuidText(note.id);
}

QList<CollectionNoteRow> buildNoteRows(const QList<LibraryItem> &items, const QHash<QString, QList<Note>> &notes)
{
    QList<CollectionNoteRow> rows;
    for (const LibraryItem &item : items) {
        const auto it = notes.constFind(CatalogDatabase::uuidText(item.id));
        if (it == notes.cend())
            continue;
        for (const Note &note : *it)
            rows.append(CollectionNoteRow{item, note});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const CollectionNoteRow &a, const CollectionNoteRow &b) {
        if (a.note.isPinned != b.note.isPinned)
            return a.note.isPinned;
        return a.note.updatedAt > b.note.updatedAt;
    });
    return rows;
}

QList<CollectionNoteRow> loadNoteRows(CatalogDatabase &catalog, const QList<LibraryItem> &items)
{
    if (items.isEmpty())
        return {};
    QStringList ids;
    ids.reserve(items.size());
    for (const LibraryItem &item : items)
        ids.append(CatalogDatabase::uuidText(item.id));
    try {
        const auto notes = catalog.dbQueue().read(
            [&](db::Database &db) { return NoteService::fetchNotesForItems(db, ids); });
        return buildNoteRows(items, notes);
    } catch (const std::exception &error) {
        logError(LogCategory::store, QStringLiteral("fetchNotesForItems failed: ") + QString::fromUtf8(error.what()));
        return {};
    }
}

QString notesSubtitle(qsizetype count, const QString &title)
{
    return QString::number(count) + QStringLiteral(" notes in ") + title;
}

QString noteDisplayTitle(const Note &note)
{
    return note.title.isEmpty() ? QStringLiteral("New Note") : note.title;
}

QString noteDateText(const QDateTime &date)
{
    return date.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace vesk
