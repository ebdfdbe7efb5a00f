#pragma once

// What the user is looking at when a message is sent: the collection
// selected in the library with the first part of its list, the open tabs'
// titles, and, for a chat beside a document, that document. A plain value,
// rebuilt for every message and dropped once the system prompt is made; it
// refers to no live object, so any thread may read it.

#include "library/model/LibraryEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace vesk {

struct ChatContextSnapshot
{
    struct CollectionItemSummary
    {
        QString title;
        QString author; // as stored, may be empty
        std::optional<QString> citeKey;
        friend bool operator==(const CollectionItemSummary &, const CollectionItemSummary &) = default;
    };

    struct NoteReference
    {
        QString title; // "New Note" for an untitled note
        QString path;  // the note's Markdown file
        friend bool operator==(const NoteReference &, const NoteReference &) = default;
    };

    struct DocumentContext
    {
        QString fileName;
        QString filePath; // empty without a library item
        ContentType contentType = ContentType::pdf;
        int pageCount = 0;
        int currentPageIndex = 0; // zero-based, as stored
        // A PDF's page whole; other kinds' text cut to 4000 characters.
        QString currentPageText;
        std::optional<QString> selectedText;
        QString title;
        QString author;
        std::optional<QString> citeKey;
        std::optional<QString> sourceURL;
        QStringList tags;
        QStringList collectionNames;
        std::optional<QString> referenceType;
        std::optional<QString> doi;
        std::optional<QString> journal;
        std::optional<qint64> year;
        std::optional<QString> abstract;
        std::optional<QString> volume;
        std::optional<QString> issue;
        std::optional<QString> pages;
        QList<NoteReference> notes;
        friend bool operator==(const DocumentContext &, const DocumentContext &) = default;
    };

    static constexpr qsizetype kMaxCollectionItems = 50;

    std::optional<QString> activeCollectionName;
    std::optional<qint64> activeCollectionItemCount; // the collection's own count
    QList<CollectionItemSummary> activeCollectionItems; // at most 50
    QStringList openTabTitles;
    std::optional<QString> activeTabTitle;
    std::optional<DocumentContext> document;

    friend bool operator==(const ChatContextSnapshot &, const ChatContextSnapshot &) = default;
};

} // namespace vesk
