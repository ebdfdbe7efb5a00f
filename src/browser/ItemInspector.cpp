/*
 * Works out what the item inspector shows and writes, from values passed in and without touching
 * the store. A property's editor is fed by the lookups over the item's property values, and a
 * choice in a single-select menu becomes a write description that the caller carries out. The rest
 * formats the file facts and picks the cover, where stored bytes win over generated ones.
 */
#include "browser/ItemInspector.h"


namespace vesk {

QSet<QUuid> assignedOptionIds(const LibraryItem &item, const PropertyDefinition &property)
{
    QSet<QUuid> out;
    for (const PropertyValue &value : item.propertyValues)
        if (value.propertyId == property.id && value.option)
            out.insert(value.option->id);
    return out;
}

QList<PropertyDefinition> editableProperties(const QList<PropertyDefinition> &properties)
{
    QList<PropertyDefinition> out;
    for (const PropertyDefinition &p : properties)
        if (p.type == PropertyType::multiSelect || p.type == PropertyType::singleSelect)
            out.append(p);
    return out;
}

QList<PropertyValue> valuesOf(const LibraryItem &item, const PropertyDefinition &property)
{
    QList<PropertyValue> out;
    for (const PropertyValue &value : item.propertyValues)
        if (value.propertyId == property.id)
            out.append(value);
    return out;
}

std::optional<PropertyOption> currentOption(const LibraryItem &item, const PropertyDefinition &property)
{
    // Stops at the first value of the property even when it holds no option; a later value with an
    // option is not looked at.
    for (const PropertyValue &value : item.propertyValues)
        if (value.propertyId == property.id)
            return value.option;
    return std::nullopt;
}

SingleSelectWrite singleSelectWrite(const std::optional<PropertyOption> &current,
                                    const std::optional<PropertyOption> &chosen)
{
    // A chosen option gives a set even when it equals the current one. Without a choice, the
    // current option is returned as the one to remove; with neither, the default kind, nothing,
    // stands.
    if (chosen)
        return {SingleSelectWrite::Kind::set, chosen};
    if (current)
        return {SingleSelectWrite::Kind::remove, current};
    return {};
}

QString abbreviatedDate(const QDateTime &date, const QLocale &locale)
{
    // Qt has no abbreviated date style: the short month name, the day and
    // the full year, in the order of the locale's short date.
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat).trimmed();
    // Day first unless the short format starts with M or y. "M/d/yy" gives month first,
    // "yyyy-MM-dd" year first, and "dd.MM.yy" keeps this default.
    QString format = QStringLiteral("d MMM yyyy");
    if (shortFormat.startsWith(QLatin1Char('M')))
        format = QStringLiteral("MMM d, yyyy");
    else if (shortFormat.startsWith(QLatin1Char('y')))
        format = QStringLiteral("yyyy MMM d");
    // Converted to local time before the time is cut off, so a moment near midnight UTC shows the
    // user's own day.
    return locale.toString(date.toLocalTime().date(), format);
}

QList<InfoRow> fileInfoRows(const LibraryItem &item, const QLocale &locale)
{
    const Attachment *primary = item.primaryAttachment();
    // An item without attachments still gets these rows, with an empty name, 0 pages and a size of
    // 0.
    QList<InfoRow> rows{
        {QStringLiteral("File Name"), primary ? primary->fileName : QString()},
        {QStringLiteral("Pages"), QString::number(primary ? primary->pageCount : 0)},
        {QStringLiteral("Size"), locale.formattedDataSize(primary ? primary->fileSize : 0, 1, QLocale::DataSizeSIFormat)},
        {QStringLiteral("Added"), abbreviatedDate(item.dateAdded, locale)},
    };
    if (item.lastOpenedAt)
        rows.append({QStringLiteral("Opened"), abbreviatedDate(*item.lastOpenedAt, locale)});
    return rows;
}

std::optional<QByteArray> shownCoverBytes(const QUuid &itemId, const std::optional<QByteArray> &stored,
                                          const std::optional<QByteArray> &generated,
                                          const std::optional<QUuid> &generatedFor)
{
    if (stored)
        return stored;
    // The id check keeps a cover generated for another item from showing here. An unset
    // generatedFor equals no id, so it also gives none.
    if (generated && generatedFor == itemId)
        return generated;
    return std::nullopt;
}

bool wantsGeneratedCover(const LibraryItem &item, const std::optional<QByteArray> &stored)
{
    // Tests only whether bytes are present, as shownCoverBytes does, so stored bytes that are
    // empty or no image still rule out generating.
    if (stored)
        return false;
    const Attachment *primary = item.primaryAttachment();
    return primary && primary->contentType == ContentType::html;
}

} // namespace vesk
