#include "chat/SkillMarkers.h"

namespace vesk {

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
        if (!name.isEmpty())
            result.names.append(name);
        rest = rest.mid(end + close.size()).trimmed();
    }
    result.remainder = rest;
    return result;
}

QString withSkillMarker(const QString &skillId, const QString &text)
{
    const QString marker = QStringLiteral("[[skill:") + skillId + QStringLiteral("]]");
    return text.isEmpty() ? marker : marker + QLatin1Char('\n') + text;
}

} // namespace vesk
