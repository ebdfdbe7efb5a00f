// Opens the catalogue under $HOME in a process of its own, so a test can
// open it as another user, and says how it went on stdout:
//   exit 0, "opened"
//   exit 2, the application's failure line, for CatalogNotWritableError
//   exit 3, the application's failure line, for any other error
#include "library/catalog/CatalogDatabase.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        vesk::CatalogDatabase catalog;
        std::puts("opened");
        return 0;
    } catch (const vesk::CatalogNotWritableError &error) {
        std::puts(qPrintable(vesk::CatalogDatabase::openFailureMessage(error)));
        return 2;
    } catch (const std::exception &error) {
        std::puts(qPrintable(vesk::CatalogDatabase::openFailureMessage(error)));
        return 3;
    }
}
