#include "import/zotero/NoteWriting.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>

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

namespace {

std::mutex g_hookMutex;
std::function<void()> g_bodyWritten;

} // namespace

void setImportedNoteBodyWrittenHook(std::function<void()> hook)
{
    const std::lock_guard lock(g_hookMutex);
    g_bodyWritten = std::move(hook);
}

QUuid importedNoteId(const QString &itemId, const QString &zoteroNoteKey)
{
    if (zoteroNoteKey.isEmpty())
        return {};
    static const QUuid kNamespace(QStringLiteral("{6f1d4c2a-93b5-4e0f-a7c8-2b9e5d3f1a64}"));
    return QUuid::createUuidV5(kNamespace, itemId + QLatin1Char('/') + zoteroNoteKey);
}

bool createImportedNote(CatalogDatabase &catalog, const QUuid &id, const QString &itemId, const QString &title,
                        const QString &markdown)
{
    const QString idText = CatalogDatabase::uuidText(id);
    const bool exists = catalog.dbQueue().read([&](db::Database &db) {
        return db.fetchOne(QStringLiteral("SELECT 1 AS found FROM notes WHERE id = ?"), {idText}).has_value();
    });
    if (exists)
        return false;
    const QString path = CatalogDatabase::noteFilePath(id);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw VeskError(QStringLiteral("The note could not be saved: its folder cannot be made"));
    QSaveFile file(path);
    const QByteArray bytes = markdown.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw VeskError(QStringLiteral("The note could not be saved: ") + file.errorString());
    {
        const std::lock_guard lock(g_hookMutex);
        if (g_bodyWritten)
            g_bodyWritten();
    }
    NoteRecord record;
    record.id = idText;
    record.userId = QStringLiteral("local");
    record.itemId = itemId;
    record.title = title;
    record.createdAt = record.updatedAt = CatalogDatabase::nowText();
    catalog.dbQueue().write([&](db::Database &db) { db.insert(record); });
    return true;
}

} // namespace vesk
