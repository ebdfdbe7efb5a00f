#include "import/zotero/NoteWriting.h"

#include "library/catalog/CatalogDatabase.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"

#include <QFile>

namespace vesk {

QStringList noteContentsOfItem(CatalogDatabase &catalog, const QString &itemId)
{
    const std::vector<db::Row> rows = catalog.dbQueue().read([&](db::Database &db) {
        return db.fetchAll(QStringLiteral("SELECT id FROM notes WHERE item_id = ?"), {itemId});
    });
    QStringList out;
    for (const db::Row &row : rows) {
        QFile file(CatalogDatabase::noteFilePath(QUuid::fromString(row.text(QStringLiteral("id")))));
        if (file.open(QIODevice::ReadOnly))
            out.append(QString::fromUtf8(file.readAll()));
    }
    return out;
}

} // namespace vesk
