// Runs one export or restore of the library under $HOME (temporary folder
// from TMPDIR) and is killed (SIGKILL, so nothing is cleaned up) when the
// service reaches the named step. Arguments: <export|restore> <archive>
// <step>. Exits 0 only when the operation ran through without reaching it.
#include "backup/BackupService.h"

#include <QCoreApplication>
#include <QUrl>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: backup_crash_helper <export|restore> <archive> <step>\n", stderr);
        return 64;
    }
    const QString killAt = arguments.at(3);
    vesk::BackupService::Options options;
    options.checkpointWait = [](std::chrono::milliseconds) {};
    options.onStep = [killAt](const QString &step) {
        if (step == killAt)
            ::raise(SIGKILL);
    };
    const vesk::BackupService service(options);
    const QUrl archive = QUrl::fromLocalFile(arguments.at(2));
    if (arguments.at(1) == QLatin1String("export")) {
        const vesk::BackupResult result = service.exportBackupNow(archive, {});
        std::printf("exported %d\n", result.outputURL ? 1 : 0);
    } else {
        const vesk::RestoreResult result = service.restoreBackupNow(archive, {});
        std::printf("restored %d %s\n", result.success ? 1 : 0, qPrintable(result.errors.join(u' ')));
    }
    return 0;
}
