/*
 * Builds completion items from skills and library items and derives the text shown for them. Each
 * builder copies what it needs into the item's kind, so the item does not point back to its
 * source. The id prefix keeps a skill and a library item apart even when their own keys agree.
 */
#include "chat/ChatCompletionItem.h"

#include "library/model/LibraryItem.h"

namespace vesk {

ChatCompletionItem ChatCompletionItem::skillItem(const agent::Skill &skill)
{
    ChatCompletionItem item;
    item.kind = skill;
    item.id = QStringLiteral("skill:") + skill.id;
    item.icon = skill.icon;
    item.label = skill.name;
    item.description = skill.description;
    item.trigger = QStringLiteral("/");
    return item;
}

QList<ChatCompletionItem> ChatCompletionItem::skillItems(const std::vector<agent::Skill> &skills)
{
    QList<ChatCompletionItem> items;
    items.reserve(qsizetype(skills.size()));
    for (const agent::Skill &skill : skills)
        items.append(skillItem(skill));
    return items;
}

ChatCompletionItem ChatCompletionItem::libraryItem(const LibraryItem &source)
{
    LibraryRefPayload payload;
    payload.storageKey = source.storageKey;
    payload.title = source.title;
    payload.author = source.author;
    payload.citeKey = source.citeKey;
    const Attachment *primary = source.primaryAttachment();
    // The primary attachment may be null; the item then counts as a PDF with no pages.
    payload.contentType = primary ? toRawValue(primary->contentType) : toRawValue(ContentType::pdf);
    payload.pageCount = primary ? primary->pageCount : 0;

    ChatCompletionItem item;
    // The trigger stays empty, so equality rests on this id alone among library items and
    // displayLabel only trims.
    item.id = QStringLiteral("lib:") + source.storageKey;
    item.icon = source.iconName();
    item.label = source.title;
    // An author of spaces still counts as an author.
    item.description = source.author.isEmpty() ? source.title : source.author + QStringLiteral(" \u2014 ") + source.title;
    item.kind = std::move(payload);
    return item;
}

QString ChatCompletionItem::displayLabel() const
{
    QString text = label.trimmed();
    // Removes one trigger at most: "/ outline" becomes "outline", but "//outline" keeps its second
    // slash.
    if (!trigger.isEmpty() && text.startsWith(trigger))
        text = text.mid(trigger.size()).trimmed();
    return text;
}

QString ChatCompletionItem::sectionTitle() const
{
    switch (kindTag()) {
    case KindTag::installedSkill:
        return QStringLiteral("Skills");
    case KindTag::libraryReference:
        return QStringLiteral("Library");
    case KindTag::noteReference:
        return QStringLiteral("Notes");
    }
    return QStringLiteral("Skills");
}

} // namespace vesk
