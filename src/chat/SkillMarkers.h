#pragma once

// What a stored user message carries besides the typed text: skill markers
// at its start ("[[skill:<name>]]", one or more) and a referenced-documents
// block ("<referenced-documents>" ... "</referenced-documents>", one
// self-closing doc or note element per line). Pure; any thread; never fails.

#include <QString>
#include <QList>
#include <QStringList>

#include <functional>

namespace vesk {

struct SkillMarkers
{
    QStringList names; // in order, empty names left out
    QString remainder; // trimmed
    friend bool operator==(const SkillMarkers &, const SkillMarkers &) = default;
};

// Repeatedly trims the text and, while it begins with "[[skill:" and has a
// later "]]", takes the trimmed text between them as a name (kept when not
// empty) and goes on after the "]]".
[[nodiscard]] SkillMarkers parseSkillMarkers(const QString &text);

struct ReferencedDocument
{
    QString title;      // entities decoded
    QString symbolName; // "doc.text" for a library document, "note.text" for a note
    friend bool operator==(const ReferencedDocument &, const ReferencedDocument &) = default;
};

struct ReferencedDocuments
{
    QList<ReferencedDocument> documents; // all docs first, then all notes
    QString remainder;                   // the text without the block, trimmed
    friend bool operator==(const ReferencedDocuments &, const ReferencedDocuments &) = default;
};

// The first complete, well-ordered block's documents and the text around it
// joined directly and trimmed; with no such block, no documents and the text
// unchanged. Elements without a title or not self-closing are skipped.
[[nodiscard]] ReferencedDocuments parseReferencedDocuments(const QString &text);

// "&amp;", "&lt;", "&gt;" and "&quot;" decoded in one pass (a decoded
// ampersand never starts another entity); no other entity is touched.
[[nodiscard]] QString decodeAttributeEntities(const QString &value);

// A stored user message as a conversation's title: the typed text without
// its skill markers and referenced-documents block; the first skill's name
// (as `skillName` gives it for a marker's id) when nothing else is left,
// else "Go".
[[nodiscard]] QString plainMessageTitle(const QString &text,
                                        const std::function<QString(const QString &)> &skillName = {});

// The marker a message sent with a skill starts with: "[[skill:<id>]]", a
// line feed and the text; the marker alone when the text is empty.
[[nodiscard]] QString withSkillMarker(const QString &skillId, const QString &text);

} // namespace vesk
