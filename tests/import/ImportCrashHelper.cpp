// Imports a folder into the library under $HOME through the import service
// and is killed (SIGKILL, so nothing is cleaned up) when an import reaches
// the given step for the given file (counting from 0). Arguments: <folder>
// <staged|committed> <file index>. Exits 0 only when the import ran
// through without reaching that point.
#include "citations/ReferenceService.h"
#include "import/ImportService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: import_service_crash_helper <folder> <staged|committed> <file index>\n", stderr);
        return 64;
    }
    using Step = vesk::ImportService::Step;
    const Step killAt = arguments.at(2) == QLatin1String("committed") ? Step::committed : Step::staged;
    const int killFile = arguments.at(3).toInt();

    vesk::CatalogDatabase catalog;
    vesk::LibraryStore store(catalog);
    vesk::ReferenceService references(catalog.dbQueue());
    vesk::ImportService importer(store, references);
    std::atomic<int> reached = 0; // "staged" is reported on the import worker
    std::mutex lock;
    std::condition_variable written;
    int committed = 0; // guarded by lock
    importer.onStep = [&](Step step, const QString &) {
        if (step == Step::committed) {
            std::lock_guard guard(lock);
            ++committed;
            written.notify_all();
        }
        if (step == killAt && reached++ == killFile) {
            // The worker stages the next file while the one before is still
            // being written: the kill falls once the files before it are in,
            // so the count the next start finds does not depend on the race.
            if (step == Step::staged) {
                std::unique_lock guard(lock);
                (void)written.wait_for(guard, std::chrono::seconds(10), [&] { return committed >= killFile; });
            }
            ::raise(SIGKILL);
        }
    };
    const int imported = QCoro::waitFor(store.importFolder(arguments.at(1), importer));
    std::printf("imported %d\n", imported);
    return 0;
}
