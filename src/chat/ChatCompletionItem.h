#pragma once

// One thing the composer can reference in the message being typed: an
// installed skill, a library item or a note. The completion popup lists
// and filters items, a chip in the composer carries one, and the chat's
// active tokens are a list of them, from which the engine builds the skill
// marker and the referenced-documents block (it reads `kind` only).
//
// Identity is `id` ("skill:<skill id>", "lib:<storage key>") together
// with `trigger`: two items are equal when both agree, whatever their
// labels or payloads; the popup's hover lookup and the chat's token lists
// compare so. Nothing here makes note items; their kind, section and tint
// exist for a source that does.
//
// A plain value; any thread.

#include "VeskAgent/skills/Skill.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>
#include <vector>

namespace vesk {

struct LibraryItem;

struct ChatCompletionItem
{
    struct LibraryRefPayload
    {
        QString storageKey;
        QString title;
        QString author;
        std::optional<QString> citeKey;
        QString contentType; // "pdf", "html", "markdown", "audio" or "link"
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
    enum class KindTag { installedSkill, libraryReference, noteReference };

    // First, so a payload alone still initialises an item.
    Kind kind;
    QString id;
    QString icon;  // symbol name of the popup row and the chip
    QString label;
    QString description;
    QString trigger; // "/" for skills; empty for items inserted without typing

    // One item per skill, in the given order; nothing filtered or limited.
    [[nodiscard]] static QList<ChatCompletionItem> skillItems(const std::vector<agent::Skill> &skills);
    [[nodiscard]] static ChatCompletionItem skillItem(const agent::Skill &skill);
    // The reference to a library item: its title as label, "author — title"
    // as description (the title alone without an author), and the primary
    // attachment's content type and page count ("pdf" and 0 without one).
    [[nodiscard]] static ChatCompletionItem libraryItem(const LibraryItem &item);

    [[nodiscard]] KindTag kindTag() const { return static_cast<KindTag>(kind.index()); }
    // The label trimmed, less a leading trigger (then trimmed again).
    [[nodiscard]] QString displayLabel() const;
    // "Skills", "Library" or "Notes".
    [[nodiscard]] QString sectionTitle() const;

    friend bool operator==(const ChatCompletionItem &a, const ChatCompletionItem &b)
    {
        return a.id == b.id && a.trigger == b.trigger;
    }
};

} // namespace vesk

// Chips keep their item in a text format property.
Q_DECLARE_METATYPE(vesk::ChatCompletionItem)
