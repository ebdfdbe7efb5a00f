/*
 * Runs a helper program as a child process, waits for it and turns its exit code into a result.
 * Both runners accept exit codes 0 and 1 as answers and treat a crash or another code as failure.
 * They differ in what failure means: the reader throws, since its text is the command's answer,
 * while the notice poster warns and returns false.
 */
#include "cli/HelperPrograms.h"

#include "cli/CliCommand.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace vesk::cli {

QString helperProgramPath(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

DocumentText readDocumentWith(const QString &program, const QString &filePath, ContentType type,
                              const std::optional<QString> &pages)
{
    // Builds the exception without throwing it, so each call site shows its own throw.
    const auto failed = [&](const QString &why) {
        return CliFailure(ExitCode::failure, QStringLiteral("The document reader \"") + program + QStringLiteral("\" ")
                                                 + why);
    };
    // Tested before the start to give a missing program its own message.
    if (!QFileInfo(program).isExecutable())
        throw failed(QStringLiteral("is missing: reinstall Vesklore."));
    // Without pages the third argument is left out altogether, not passed empty.
    QStringList arguments{filePath, toRawValue(type)};
    if (pages)
        arguments.append(*pages);
    QProcess process;
    // Its warnings reach the terminal as this program's would.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child reads end of file at once and cannot wait on the terminal's input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        throw failed(QStringLiteral("could not be started: ") + process.errorString());
    // No time limit of its own: a long document takes what it takes, and a
    // caller with a limit ends this program (the reader then ends with it).
    process.waitForFinished(-1);
    // Exit 1 still carries text on standard output, so it passes here and becomes isError below.
    if (process.exitStatus() != QProcess::NormalExit || (process.exitCode() != 0 && process.exitCode() != 1))
        throw failed(QStringLiteral("stopped without an answer."));
    return DocumentText{QString::fromUtf8(process.readAllStandardOutput()), process.exitCode() == 1};
}

bool postNoticeWith(const QString &program, const QVariantMap &userInfo)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    // A key absent from userInfo becomes an empty argument, which keeps the three positions fixed.
    process.start(program,
                  {userInfo.value(QStringLiteral("source")).toString(),
                   userInfo.value(QStringLiteral("operation")).toString(),
                   userInfo.value(QStringLiteral("message")).toString()},
                  QIODevice::ReadOnly);
    // False both when the program could not start and when 5 seconds ran out. The short second
    // wait lets the killed child be collected before the QProcess goes away.
    if (!process.waitForFinished(5000)) {
        qWarning("The library-change notice was not posted: %s", qPrintable(process.errorString()));
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || (process.exitCode() != 0 && process.exitCode() != 1)) {
        qWarning("The library-change notice was not posted: %s ended with %d", qPrintable(program), process.exitCode());
        return false;
    }
    return process.exitCode() == 0; // 1: no session bus, nobody to tell
}

} // namespace vesk::cli
