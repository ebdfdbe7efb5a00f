#include "VeskAgent/skills/ToolResolver.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

namespace vesk::ToolResolver {

std::optional<QString> resolve(const QString &name) { return which(name); }

std::optional<QString> findBinary(const QString &name, const QStringList &searchPaths)
{
    for (QString path : searchPaths) {
        if (path.startsWith(QLatin1Char('~')))
            path = QDir::homePath() + path.mid(1);
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return path;
    }
    return which(name);
}

std::optional<QString> which(const QString &name)
{
    QProcess process;
    process.setProgram(QStringLiteral("/usr/bin/env"));
    // The name is one argument: no shell sees it.
    process.setArguments({QStringLiteral("which"), name});
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return std::nullopt;
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = QString(decoder.decode(process.readAllStandardOutput())).trimmed();
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace vesk::ToolResolver
