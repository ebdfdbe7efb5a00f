/*
 * Implements name formatting, date access and member lookup for the reference model. Lookups by
 * text name first resolve to an enum key and then go through the enum-keyed getters and setters,
 * so the rules about empty values live in one place. The setters also clear the key from
 * otherMembers, so a variable is not held there as well.
 */
#include "library/model/CSLItem.h"

#include "platform/core/Text.h"

#include <QStringList>

namespace vesk {

// Counting graphemes instead of QChars keeps a surrogate pair or a letter with a combining accent
// whole in the initials citationName makes.
QString firstCharacter(const QString &text)
{
    return text::leftGraphemes(text, 1);
}

// --- CSLName

QString CSLName::citationName() const
{
    if (isSet(literal))
        return *literal;
    // With particle "van", family "Dam" and given "Anna", first becomes "van Dam" and second "A.",
    // joined as "van Dam, A.". Empty pieces stay out of the join, so a family name alone gets no
    // trailing comma. The dropping particle is not used here.
    QString first;
    if (isSet(nonDroppingParticle))
        first = *nonDroppingParticle + QLatin1Char(' ');
    first += family.value_or(QString());
    const QString second = isSet(given) ? firstCharacter(*given) + QLatin1Char('.') : QString();
    QStringList pieces;
    if (!first.isEmpty())
        pieces << first;
    if (!second.isEmpty())
        pieces << second;
    QString out = pieces.join(QStringLiteral(", "));
    if (isSet(suffix))
        out += QStringLiteral(", ") + *suffix;
    return out;
}

QString CSLName::fullName() const
{
    if (isSet(literal))
        return *literal;
    QStringList parts;
    for (const auto *part : {&given, &droppingParticle, &nonDroppingParticle, &family})
        if (isSet(*part))
            parts << **part;
    QString out = parts.join(QLatin1Char(' '));
    if (isSet(suffix))
        out += QStringLiteral(", ") + *suffix;
    return out;
}

// --- CSLDate

CSLDate CSLDate::fromParts(qint64 year, std::optional<qint64> month, std::optional<qint64> day)
{
    QList<qint64> parts{year};
    if (month)
        parts.append(*month);
    if (day)
        parts.append(*day);
    CSLDate date;
    date.dateParts = QList<QList<qint64>>{parts};
    return date;
}

std::optional<qint64> CSLDate::year() const
{
    // Each test guards the next access: first() must not be called on an empty list, and
    // date-parts read from JSON may be [] or [[]].
    if (!dateParts || dateParts->isEmpty() || dateParts->first().isEmpty())
        return std::nullopt;
    return dateParts->first().first();
}

// --- CSLItem

std::optional<QString> CSLItem::field(CSLFieldKey key) const
{
    const auto it = fields.find(key);
    if (it == fields.end())
        return std::nullopt;
    return it->second;
}

std::optional<QList<CSLName>> CSLItem::names(CSLCreatorRole role) const
{
    const auto it = creators.find(role);
    if (it == creators.end())
        return std::nullopt;
    return it->second;
}

// Looks at the known variables only; a value kept in otherMembers is not found by its key.
std::optional<QString> CSLItem::fieldNamed(const QString &cslVariableName) const
{
    if (const auto key = cslFieldKeyByCSLName(cslVariableName))
        return field(*key);
    return std::nullopt;
}

std::optional<QList<CSLName>> CSLItem::namesNamed(const QString &cslRoleName) const
{
    if (const auto role = cslCreatorRoleByCSLName(cslRoleName))
        return names(*role);
    return std::nullopt;
}

void CSLItem::setField(const std::optional<QString> &value, CSLFieldKey key)
{
    // A kept unreadable value under the same key must not come back once the
    // variable is set or cleared on purpose.
    otherMembers.remove(cslName(key));
    if (!value || value->isEmpty())
        fields.erase(key);
    else
        fields[key] = *value;
}

void CSLItem::setCreators(const std::optional<QList<CSLName>> &list, CSLCreatorRole role)
{
    // Done before the list is looked at, so clearing a role also drops an unreadable value kept
    // under its name.
    otherMembers.remove(cslName(role));
    if (!list || list->isEmpty())
        creators.erase(role);
    else
        creators[role] = *list;
}

void CSLItem::setFieldNamed(const std::optional<QString> &value, const QString &cslVariableName)
{
    if (const auto key = cslFieldKeyByCSLName(cslVariableName))
        setField(value, *key);
}

void CSLItem::setCreatorsNamed(const std::optional<QList<CSLName>> &list, const QString &cslRoleName)
{
    if (const auto role = cslCreatorRoleByCSLName(cslRoleName))
        setCreators(list, *role);
}

} // namespace vesk
