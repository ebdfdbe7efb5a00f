#pragma once

// A chip of the composer: an installed skill, a library item or a note
// the next message refers to. The chat reads only which kind it is and
// its payload.
//
// Stand-in: the chat interface's completion items replace this; they keep
// these names. Any thread; a plain value.

#include "VeskAgent/skills/Skill.h"

#include <QString>
#include <QUuid>

#include <variant>

namespace vesk {

struct ChatCompletionItem
{
    struct LibraryRefPayload
    {
        QString storageKey;
        QString title;
        QString author;
        std::optional<QString> citeKey;
        QString contentType;
        qint64 pageCount = 0;
        friend bool operator==(const LibraryRefPayload &, const LibraryRefPayload &) = default;
    };
    struct NoteRefPayload
    {
        QUuid noteId;
        QString title;
        QString path;
        friend bool operator==(const NoteRefPayload &, const NoteRefPayload &) = default;
    };
    // installedSkill, libraryReference, noteReference, in this order.
    using Kind = std::variant<agent::Skill, LibraryRefPayload, NoteRefPayload>;

    Kind kind;

    friend bool operator==(const ChatCompletionItem &, const ChatCompletionItem &) = default;
};

} // namespace vesk
