/*
 * Turns a catalogue row into the value note lists show, and gives that value its hash and its two
 * display texts.
 */
#include "notes/store/Note.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"

#include <QHashFunctions>

namespace vesk {

Note Note::fromRecord(const NoteRecord &record)
{
    Note note;
    note.id = QUuid::fromString(record.id);
    // QUuid reads braced texts too; a row id is the bare 36 characters.
    if (note.id.isNull() || record.id.size() != 36) {
        note.id = QUuid::createUuid();
        note.hasStoredId = false;
    }
    note.title = record.title;
    note.isPinned = record.isPinned;
    // One reading of the clock serves both fallbacks, so a row with two bad dates gets equal ones.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    note.createdAt = CatalogDatabase::parseDate(record.createdAt).value_or(now);
    note.updatedAt = CatalogDatabase::parseDate(record.updatedAt).value_or(now);
    return note;
}

size_t qHash(const Note &note, size_t seed) noexcept
{
    return qHashMulti(seed, note.id, note.title, note.isPinned, note.createdAt, note.updatedAt);
}

QString noteDisplayTitle(const Note &note)
{
    return note.title.isEmpty() ? QStringLiteral("New Note") : note.title;
}

QString noteDateText(const QDateTime &date)
{
    // The day is the reader's own: 23:30 UTC on 31 January reads "01/02" of that year in a UTC+1
    // zone.
    return date.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace vesk
