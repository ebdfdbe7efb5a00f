#include "chat/PromptText.h"

#include <QFile>
#include <QHash>
#include <QMutex>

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
    value.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    value.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    value.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    value.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return value;
}

} // namespace vesk::PromptText
