// Imports the Zotero folder into the library under $HOME and is killed
// (SIGKILL, so nothing is cleaned up) at the n-th time (counting from 1)
// the run reaches a step: "itemImported", "notesImported", or "noteBody"
// (a note's text written, its row not yet). Arguments: <zotero folder>
// <step> <n>. Exits 0 only when the run went through without reaching it.
#include "citations/ReferenceService.h"
#include "import/LibraryCoverService.h"
#include "import/zotero/NoteWriting.h"
#include "import/zotero/ZoteroMigrationService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <atomic>
#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: zotero_crash_helper <zotero folder> <step> <n>\n", stderr);
        return 64;
    }
    const QString killAt = arguments.at(2);
    const int killAfter = arguments.at(3).toInt();
    std::atomic<int> reached = 0;
    const auto reach = [&](const QString &step) {
        if (step == killAt && ++reached == killAfter)
            ::raise(SIGKILL);
    };

    vesk::CatalogDatabase catalog;
    vesk::LibraryStore store(catalog);
    vesk::LibraryCoverService covers;
    vesk::ReferenceService references(catalog.dbQueue());
    vesk::ZoteroMigrationService service(store, covers, references, catalog);
    service.setStepHook(reach);
    vesk::setImportedNoteBodyWrittenHook([&] { reach(QStringLiteral("noteBody")); });
    const vesk::ZoteroMigrationResult result = QCoro::waitFor(service.run(arguments.at(1), {}));
    std::printf("imported %lld\n", static_cast<long long>(result.itemCount));
    return 0;
}
