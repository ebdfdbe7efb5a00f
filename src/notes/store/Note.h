#pragma once

// A note's metadata as lists show it: one row of table notes. The body is
// the Markdown file named by the id (NoteService); a Note carries no text.

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace vesk {

struct NoteRecord;

struct Note
{
    QUuid id;
    QString title;
    bool isPinned = false;
    QDateTime createdAt;
    QDateTime updatedAt;
    // False when the row's id text is not a UUID: `id` is then a fresh one
    // that names no row and no file, so nothing may be written under it.
    // Not part of the note's identity (equality and hash use the five
    // fields above).
    bool hasStoredId = true;

    // From a catalogue row: the id parsed in either case (a fresh one when it
    // is not a UUID), dates that do not parse read as now.
    [[nodiscard]] static Note fromRecord(const NoteRecord &record);

    friend bool operator==(const Note &a, const Note &b)
    {
        return a.id == b.id && a.title == b.title && a.isPinned == b.isPinned && a.createdAt == b.createdAt
            && a.updatedAt == b.updatedAt;
    }
};

[[nodiscard]] size_t qHash(const Note &note, size_t seed = 0) noexcept;

// A listed note's title: its own, or "New Note" when it has none.
[[nodiscard]] QString noteDisplayTitle(const Note &note);
// A listed note's date: "dd/MM/yyyy" in local time.
[[nodiscard]] QString noteDateText(const QDateTime &date);

} // namespace vesk
