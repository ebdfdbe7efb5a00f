// Opens the catalogue under $HOME in a process of its own, so a test can
// open it as another user or write it from a second process, and says how
// it went on stdout:
//   (no arguments)  exit 0, "opened"
//                   exit 2, the application's failure line, for CatalogNotWritableError
//                   exit 3, the application's failure line, for any other error
//   write <n> <tag> opens the existing catalogue as the command-line tool
//                   does and commits n collections named "<tag> <i>", one
//                   write each; exit 0, "wrote", or 3 and the error
//   hold <ms>       takes the catalogue's write lock with an insert of the
//                   collection "held", says "locked", keeps it <ms> (the
//                   other program's long write), then commits; exit 0
//   crash-mid-write in the rollback journal, inserts the collection
//                   "torn" with a large icon text into a cache too small
//                   to hold the change, so pages reach the file, and ends
//                   the process before the commit: a hot journal is left
#include "library/catalog/CatalogDatabase.h"

#include <QCoreApplication>
#include <QFile>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

void insertCollection(vesk::db::Database &db, const QString &name)
{
    const QString now = vesk::CatalogDatabase::nowText();
    db.execute(QStringLiteral("INSERT INTO collections (id, user_id, name, icon, sort_order, is_smart, is_system, "
                              "created_at, updated_at) VALUES (?, 'local', ?, 'folder', 50, 0, 0, ?, ?)"),
               {vesk::CatalogDatabase::newIdText(), name, now, now});
}

int writeMany(int count, const QString &tag)
{
    try {
        auto catalog = vesk::CatalogDatabase::openExisting();
        for (int i = 0; i < count; ++i)
            catalog->dbQueue().write([&](vesk::db::Database &db) { insertCollection(db, tag + QStringLiteral(" %1").arg(i)); });
        std::puts("wrote");
        return 0;
    } catch (const std::exception &error) {
        std::puts(qPrintable(vesk::CatalogDatabase::openFailureMessage(error)));
        return 3;
    }
}

int hold(int milliseconds)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(vesk::CatalogDatabase::databasePath()).constData(), &db) != SQLITE_OK)
        return 3;
    const QString sql = QStringLiteral("BEGIN IMMEDIATE; INSERT INTO collections (id, user_id, name, icon, sort_order, "
                                       "is_smart, is_system, created_at, updated_at) VALUES ('%1', 'local', 'held', "
                                       "'folder', 60, 0, 0, 'x', 'x');")
                            .arg(vesk::CatalogDatabase::newIdText());
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return 3;
    std::puts("locked");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 3;
}

int crashMidWrite()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(vesk::CatalogDatabase::databasePath()).constData(), &db) != SQLITE_OK)
        return 3;
    const QString big(200'000, QLatin1Char('x'));
    const QString sql = QStringLiteral("PRAGMA journal_mode = DELETE; PRAGMA cache_size = 2; BEGIN IMMEDIATE; "
                                       "INSERT INTO collections (id, user_id, name, icon, sort_order, is_smart, "
                                       "is_system, created_at, updated_at) VALUES ('%1', 'local', 'torn', '%2', 70, 0, "
                                       "0, 'x', 'x'); UPDATE collections SET updated_at = 'torn';")
                            .arg(vesk::CatalogDatabase::newIdText(), big);
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return 3;
    std::puts("torn");
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("write"))
        return writeMany(arguments[2].toInt(), arguments[3]);
    if (arguments.size() == 3 && arguments[1] == QLatin1String("hold"))
        return hold(arguments[2].toInt());
    if (arguments.size() == 2 && arguments[1] == QLatin1String("crash-mid-write"))
        return crashMidWrite();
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
