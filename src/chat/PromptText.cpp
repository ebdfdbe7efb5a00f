#include "chat/PromptText.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <algorithm>

namespace vesk::PromptText {

QString resource(const QString &name)
{
    // Read once per name: every message builds its prompt from these.
    static QMutex mutex;
    static QHash<QString, QString> cache;
    QMutexLocker lock(&mutex);
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    QFile file(QStringLiteral(":/ChatPrompts/") + name);
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    cache.insert(name, text);
    return text;
}

QString toolDescription(const QString &toolName)
{
    return resource(QStringLiteral("tools/") + toolName + QStringLiteral(".txt"));
}

QString escapeAttribute(QString value)
{
    // One pass; a value with nothing to escape (most titles and keys) is
    // returned as it came, without a copy.
    const auto special = [](QChar c) { return c == u'&' || c == u'<' || c == u'>' || c == u'"'; };
    const QChar *begin = value.constData();
    const QChar *end = begin + value.size();
    const QChar *first = std::find_if(begin, end, special);
    if (first == end)
        return value;
    QString out;
    out.reserve(value.size() + 16);
    out.append(begin, first - begin);
    for (const QChar *p = first; p < end; ++p) {
        switch (p->unicode()) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        default: out += *p; break;
        }
    }
    return out;
}

} // namespace vesk::PromptText
