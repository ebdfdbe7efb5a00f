/*
 * Reads and writes the tags carried inside a message's text: skill markers at its front and a
 * block of referenced documents. Each parser returns what it found together with the text that is
 * left, and plainMessageTitle chains the two to get a title. Nothing reports an error; a marker or
 * block that is not closed stays in the text.
 */
#include "chat/SkillMarkers.h"

#include "ui/SymbolMap.h"

#include <QRegularExpression>

namespace vesk {

// Takes markers from the front only: "[[skill:a]] [[skill:b]] hi" gives a, b and "hi", while a
// marker after other words stays text.
SkillMarkers parseSkillMarkers(const QString &text)
{
    static const QString open = QStringLiteral("[[skill:");
    static const QString close = QStringLiteral("]]");
    SkillMarkers result;
    QString rest = text.trimmed();
    while (rest.startsWith(open)) {
        const qsizetype end = rest.indexOf(close, open.size());
        if (end < 0)
            break;
        const QString name = rest.mid(open.size(), end - open.size()).trimmed();
        // A marker with a blank name is removed but not listed.
        if (!name.isEmpty())
            result.names.append(name);
        // Trimming lets the next marker follow after spaces or a line break.
        rest = rest.mid(end + close.size()).trimmed();
    }
    result.remainder = rest;
    return result;
}

// Undoes PromptText::escapeAttribute in one pass, so decoded text is not decoded again: "&amp;lt;"
// becomes "&lt;", not "<". Other entities stay as they are.
QString decodeAttributeEntities(const QString &value)
{
    static const std::pair<QLatin1StringView, QChar> entities[] = {
        {QLatin1StringView("&amp;"), QLatin1Char('&')},
        {QLatin1StringView("&lt;"), QLatin1Char('<')},
        {QLatin1StringView("&gt;"), QLatin1Char('>')},
        {QLatin1StringView("&quot;"), QLatin1Char('"')},
    };
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size();) {
        bool replaced = false;
        if (value.at(i) == QLatin1Char('&')) {
            for (const auto &[entity, character] : entities) {
                if (QStringView(value).mid(i).startsWith(entity)) {
                    out.append(character);
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out.append(value.at(i++));
    }
    return out;
}

ReferencedDocuments parseReferencedDocuments(const QString &text)
{
    static const QString open = QStringLiteral("<referenced-documents>");
    static const QString close = QStringLiteral("</referenced-documents>");
    // Relies on > and the double quote being escaped inside attribute values.
    static const QRegularExpression docReference(QStringLiteral("<doc\\s[^>]*?title=\"([^\"]*)\"[^>]*/>"));
    static const QRegularExpression noteReference(QStringLiteral("<note\\s[^>]*?title=\"([^\"]*)\"[^>]*/>"));

    ReferencedDocuments result;
    const qsizetype start = text.indexOf(open);
    const qsizetype end = text.indexOf(close);
    // Also covers a closing tag that comes before the opening one. The text is then returned
    // untouched, not even trimmed.
    if (start < 0 || end < 0 || end < start + open.size()) {
        result.remainder = text;
        return result;
    }
    const qsizetype blockEnd = end + close.size();
    const QString block = text.mid(start, blockEnd - start);
    result.remainder = (text.left(start) + text.mid(blockEnd)).trimmed();
    const auto collect = [&](const QRegularExpression &pattern, const QString &symbol) {
        auto it = pattern.globalMatch(block);
        while (it.hasNext())
            result.documents.append({decodeAttributeEntities(it.next().captured(1)), symbol});
    };
    // Documents come first and notes after them, whatever their order in the block.
    collect(docReference, namedSymbol(u"doc.text"));
    collect(noteReference, namedSymbol(u"note.text"));
    return result;
}

QString plainMessageTitle(const QString &text, const std::function<QString(const QString &)> &skillName)
{
    const SkillMarkers markers = parseSkillMarkers(text);
    const QString rest = parseReferencedDocuments(markers.remainder).remainder;
    // A lone "/" beside a skill marker counts as no text, so the skill gives the title.
    if (!rest.isEmpty() && !(rest == QLatin1String("/") && !markers.names.isEmpty()))
        return rest;
    if (markers.names.isEmpty())
        return QStringLiteral("Go");
    const QString &id = markers.names.first();
    // Without a lookup, or when it finds no name, the id itself is shown.
    const QString name = skillName ? skillName(id) : QString();
    return name.isEmpty() ? id : name;
}

// The line break is trimmed off again by parseSkillMarkers. The id must not contain "]]", which
// would end the marker early.
QString withSkillMarker(const QString &skillId, const QString &text)
{
    const QString marker = QStringLiteral("[[skill:") + skillId + QStringLiteral("]]");
    return text.isEmpty() ? marker : marker + QLatin1Char('\n') + text;
}

} // namespace vesk
