/*
 * Converts references, names and dates between the CSL structs and JSON, accepting several
 * spellings on reading and writing one. Each object reader starts from a copy of the JSON object,
 * moves the members it understands into typed fields and removes them from the copy; what is left
 * becomes otherMembers. The writers go the other way: they start from otherMembers and insert the
 * known members on top, so a known value replaces a leftover of the same key. Helpers report an
 * unreadable value as nullopt, which lets the object reader leave that member in its copy.
 */
#include "library/model/CSLItemJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <utility>

namespace vesk {

namespace {

// The five date members and their CSL keys, in writing order.
struct DateMember
{
    const char *key;
    std::optional<CSLDate> CSLItem::*member;
};
constexpr DateMember kDateMembers[] = {
    {"issued", &CSLItem::issued},
    {"accessed", &CSLItem::accessed},
    {"submitted", &CSLItem::submitted},
    {"original-date", &CSLItem::originalDate},
    {"event-date", &CSLItem::eventDate},
};

// Pairs a JSON key with the CSLName field it fills. The name reader and writer loop over the same
// table, so a part added there works in both directions.
struct NamePart
{
    const char *key;
    std::optional<QString> CSLName::*member;
};
constexpr NamePart kNameParts[] = {
    {"family", &CSLName::family},
    {"given", &CSLName::given},
    {"literal", &CSLName::literal},
    {"suffix", &CSLName::suffix},
    {"dropping-particle", &CSLName::droppingParticle},
    {"non-dropping-particle", &CSLName::nonDroppingParticle},
};

// Up to this magnitude a double holds every integer exactly; beyond it neighbouring integers
// collapse into one value.
constexpr double kMaxExactInteger = 9007199254740992.0; // 2^53

std::optional<qint64> integralNumber(double d)
{
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > kMaxExactInteger)
        return std::nullopt;
    return static_cast<qint64>(d);
}

// A number written where a text belongs ("volume": 12) reads as its decimal text.
QString numberText(double d)
{
    if (const auto n = integralNumber(d))
        return QString::number(*n);
    // Reached for fractions and very large values. The shortest form that reads back as the same
    // double turns 12.5 into "12.5" without stray digits.
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// A text or a number; nothing for any other JSON value.
std::optional<QString> textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return numberText(v.toDouble());
    return std::nullopt;
}

// A date part: an integral number or a text of digits ("2021", "03").
std::optional<qint64> datePartOf(const QJsonValue &v)
{
    if (v.isDouble())
        return integralNumber(v.toDouble());
    if (v.isString()) {
        bool ok = false;
        // The default base is 10, so a leading zero does no harm: "03" gives 3. Text such as
        // "March" leaves ok false.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

bool isBlankPart(const QJsonValue &v)
{
    return v.isNull() || (v.isString() && v.toString().trimmed().isEmpty());
}

// One unreadable part fails the whole entry, so that later parts cannot slip into the wrong place:
// ["2021", "", "15"] gives nothing, because only trailing blanks are cut. An entry of blanks alone
// gives an empty list.
std::optional<QList<qint64>> datePartsEntry(const QJsonArray &entry)
{
    // Trailing blanks (["2021", "", ""]) are how some tools write a bare year.
    qsizetype end = entry.size();
    while (end > 0 && isBlankPart(entry.at(end - 1)))
        --end;
    QList<qint64> parts;
    for (qsizetype i = 0; i < end; ++i) {
        const auto part = datePartOf(entry.at(i));
        if (!part)
            return std::nullopt;
        parts.append(*part);
    }
    return parts;
}

std::optional<QList<QList<qint64>>> datePartsOf(const QJsonValue &v)
{
    if (!v.isArray())
        return std::nullopt;
    const QJsonArray outer = v.toArray();
    QList<QList<qint64>> out;
    // Flat means at least one element and no arrays among them. An empty outer array is therefore
    // not flat, passes the loop below untouched and gives an empty list; a mix such as [[2021], 3]
    // is not flat either and is refused there.
    bool flat = !outer.isEmpty();
    for (const QJsonValue &e : outer)
        flat = flat && !e.isArray();
    if (flat) { // [2021, 3] instead of [[2021, 3]]
        const auto entry = datePartsEntry(outer);
        if (!entry)
            return std::nullopt;
        out.append(*entry);
        return out;
    }
    for (const QJsonValue &e : outer) {
        if (!e.isArray())
            return std::nullopt;
        const auto entry = datePartsEntry(e.toArray());
        if (!entry)
            return std::nullopt;
        out.append(*entry);
    }
    return out;
}

// "2021", "2021-03", "2021-03-15", and ranges of those joined by "/".
std::optional<QList<QList<qint64>>> isoDateParts(const QString &text)
{
    static const QRegularExpression one(
        QStringLiteral("^([+-]?\\d{1,6})(?:-(\\d{1,2})(?:-(\\d{1,2}))?)?$"));
    // "2021-03/2021-05" splits into two ends and gives [[2021, 3], [2021, 5]]. "2021/" has an
    // empty second end, which does not match, so cslDateFromJson keeps that text as raw.
    const QStringList ends = text.trimmed().split(QLatin1Char('/'));
    if (ends.size() > 2)
        return std::nullopt;
    QList<QList<qint64>> out;
    for (const QString &end : ends) {
        const auto m = one.match(end);
        if (!m.hasMatch())
            return std::nullopt;
        QList<qint64> parts{m.captured(1).toLongLong()};
        for (int g = 2; g <= 3; ++g)
            if (m.hasCaptured(g) && !m.captured(g).isEmpty())
                parts.append(m.captured(g).toLongLong());
        out.append(parts);
    }
    return out;
}

std::optional<QList<CSLName>> nameListOf(const QJsonValue &v)
{
    QJsonArray elements;
    if (v.isArray())
        elements = v.toArray();
    else if (v.isObject() || v.isString())
        elements.append(v); // a lone name where a list belongs
    else
        return std::nullopt;
    QList<CSLName> out;
    for (const QJsonValue &e : elements) {
        // A null element is skipped, but another unreadable one refuses the whole list, so the
        // caller can keep the original array instead of losing a name.
        if (e.isNull())
            continue;
        auto name = cslNameFromJson(e);
        if (!name)
            return std::nullopt;
        out.append(std::move(*name));
    }
    return out;
}

} // namespace

// --- writing

QJsonObject toCSLJson(const CSLName &name)
{
    QJsonObject o = name.otherMembers;
    for (const NamePart &p : kNameParts)
        if (const auto &value = name.*p.member)
            o.insert(QLatin1String(p.key), *value);
    return o;
}

QJsonObject toCSLJson(const CSLDate &date)
{
    QJsonObject o = date.otherMembers;
    if (date.dateParts) {
        QJsonArray outer;
        for (const auto &entry : *date.dateParts) {
            QJsonArray inner;
            for (qint64 part : entry)
                inner.append(QJsonValue(part));
            outer.append(inner);
        }
        o.insert(QStringLiteral("date-parts"), outer);
    }
    if (date.raw)
        o.insert(QStringLiteral("raw"), *date.raw);
    if (date.literal)
        o.insert(QStringLiteral("literal"), *date.literal);
    return o;
}

QJsonObject toCSLJson(const CSLItem &item)
{
    QJsonObject o = item.otherMembers;
    o.insert(QStringLiteral("type"), item.type);
    for (const auto &[key, text] : item.fields)
        o.insert(cslName(key), text);
    for (const auto &[role, list] : item.creators) {
        // An empty list writes nothing, so a value kept under the same role in otherMembers stays
        // in the output.
        if (list.isEmpty())
            continue;
        QJsonArray names;
        for (const CSLName &name : list)
            names.append(toCSLJson(name));
        o.insert(cslName(role), names);
    }
    for (const DateMember &d : kDateMembers)
        if (const auto &date = item.*d.member)
            o.insert(QLatin1String(d.key), toCSLJson(*date));
    return o;
}

QByteArray encodeCSLJson(const CSLItem &item, CSLJsonLayout layout)
{
    return QJsonDocument(toCSLJson(item))
        .toJson(layout == CSLJsonLayout::compact ? QJsonDocument::Compact : QJsonDocument::Indented);
}

// --- reading

std::optional<CSLName> cslNameFromJson(const QJsonValue &value)
{
    CSLName name;
    if (value.isString()) { // "author": ["World Health Organization"]
        name.literal = value.toString();
        return name;
    }
    if (!value.isObject())
        return std::nullopt;
    QJsonObject rest = value.toObject();
    for (const NamePart &p : kNameParts) {
        const QString key = QLatin1String(p.key);
        const auto it = rest.constFind(key);
        if (it == rest.constEnd())
            continue;
        // Copied because removing the key invalidates the iterator. A null counts as an absent
        // part and is dropped; a part that was read is removed, or it would reappear on writing
        // after the field had been cleared.
        const QJsonValue v = *it;
        if (v.isNull()) {
            rest.remove(key);
        } else if (const auto text = textOf(v)) {
            name.*p.member = *text;
            rest.remove(key);
        } // anything else stays, verbatim, among the other members
    }
    name.otherMembers = rest;
    return name;
}

std::optional<CSLDate> cslDateFromJson(const QJsonValue &value)
{
    CSLDate date;
    if (value.isString()) { // EDTF-style text
        if (const auto parts = isoDateParts(value.toString()))
            date.dateParts = parts;
        else
            date.raw = value.toString();
        return date;
    }
    if (value.isDouble()) {
        // A bare whole number is taken as the year: 2021 gives [[2021]], while 2021.5 gives
        // nothing.
        if (const auto year = integralNumber(value.toDouble()))
            return CSLDate::fromParts(*year);
        return std::nullopt;
    }
    if (!value.isObject())
        return std::nullopt;
    QJsonObject rest = value.toObject();
    // Unreadable date-parts stay in rest, and raw and literal are still tried below, so a date can
    // be filled in part.
    if (const auto it = rest.constFind(QStringLiteral("date-parts")); it != rest.constEnd()) {
        if (it->isNull()) {
            rest.remove(QStringLiteral("date-parts"));
        } else if (auto parts = datePartsOf(*it)) {
            date.dateParts = std::move(parts);
            rest.remove(QStringLiteral("date-parts"));
        }
    }
    for (const char *key : {"raw", "literal"}) {
        const QString k = QLatin1String(key);
        const auto it = rest.constFind(k);
        if (it == rest.constEnd())
            continue;
        if (it->isNull()) {
            rest.remove(k);
            continue;
        }
        if (const auto text = textOf(*it)) {
            (k == QLatin1String("raw") ? date.raw : date.literal) = *text;
            rest.remove(k);
        }
    }
    date.otherMembers = rest;
    return date;
}

std::optional<CSLItem> cslItemFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    QJsonObject rest = value.toObject();
    CSLItem item(QStringLiteral("document"));

    if (const QJsonValue type = rest.take(QStringLiteral("type")); type.isString())
        item.type = type.toString();

    for (CSLFieldKey key : allCSLFieldKeys()) {
        const QString k = cslName(key);
        const auto it = rest.constFind(k);
        if (it == rest.constEnd())
            continue;
        std::optional<QString> text = textOf(*it);
        // Only a one-element array is unwrapped. With two titles, or a lone element that is
        // neither text nor number, text stays unset and the array is kept whole in otherMembers.
        if (!text && it->isArray()) { // ["Title"], as some harvesters write
            const QJsonArray a = it->toArray();
            if (a.size() == 1)
                text = textOf(a.first());
        }
        if (text) {
            item.fields[key] = *text; // stored as read, also when empty
            rest.remove(k);
        }
    }

    for (CSLCreatorRole role : allCSLCreatorRoles()) {
        const QString k = cslName(role);
        const auto it = rest.constFind(k);
        if (it == rest.constEnd())
            continue;
        // A role given as null or as a number is no name list and stays in rest.
        if (auto list = nameListOf(*it)) {
            // No names is no list: the item is the one without the member,
            // as setCreators and the writer have it.
            if (!list->isEmpty())
                item.creators[role] = std::move(*list);
            rest.remove(k);
        }
    }

    for (const DateMember &d : kDateMembers) {
        const QString k = QLatin1String(d.key);
        const auto it = rest.constFind(k);
        if (it == rest.constEnd())
            continue;
        if (it->isNull()) {
            rest.remove(k);
        } else if (auto date = cslDateFromJson(*it)) {
            item.*d.member = std::move(date);
            rest.remove(k);
        }
    }

    // Must follow the three loops, since each removes from rest what it has read.
    item.otherMembers = rest;
    return item;
}

std::optional<CSLItem> cslItemFromJsonText(const QByteArray &utf8)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    // A well-formed array at the top level is refused like malformed JSON, so a list of references
    // does not yield its first one.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return cslItemFromJson(doc.object());
}

} // namespace vesk
