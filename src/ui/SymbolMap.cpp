/*
 * Symbol names are looked up in a hash parsed from a tab-separated resource, with one neutral file
 * for names it lacks. The shared map is filled on first use and stays constant afterwards.
 */
#include "ui/SymbolMap.h"

#include <QFile>
#include <QStringList>

namespace vesk {

const SymbolMap &SymbolMap::shared()
{
    static const SymbolMap map = [] {
        QFile file(QStringLiteral(":/symbols/symbols.tsv"));
        // A failed open leaves an empty map for the whole run, as the static is never filled
        // again.
        if (!file.open(QIODevice::ReadOnly))
            return SymbolMap{};
        return parse(QString::fromUtf8(file.readAll()));
    }();
    return map;
}

SymbolMap SymbolMap::parse(const QString &text)
{
    SymbolMap map;
    const QStringList lines = text.split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Skipping empty parts lets several tabs align the columns. A name listed twice keeps its
        // last file.
        const QStringList fields = line.split(u'\t', Qt::SkipEmptyParts);
        if (fields.size() != 2)
            continue;
        const QString name = fields[0].trimmed();
        const QString file = fields[1].trimmed();
        if (name.isEmpty() || file.isEmpty())
            continue;
        if (name == u'*')
            map.m_neutral = file;
        else
            map.m_files.insert(name, file);
    }
    return map;
}

QString SymbolMap::fileFor(const QString &symbolName) const
{
    return m_files.value(symbolName, m_neutral);
}

QString SymbolMap::resourcePathFor(const QString &symbolName) const
{
    return QStringLiteral(":/lucide/") + fileFor(symbolName) + QStringLiteral(".svg");
}

} // namespace vesk
