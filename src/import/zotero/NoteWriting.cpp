/*
 * Stores imported notes in two places, a Markdown file on disk and a row in the notes table, and
 * reads the stored bodies back. createImportedNotes takes a batch through three passes: look up
 * which ids have rows, write the files of the others, then insert their rows. Vectors indexed like
 * the input carry the state from pass to pass, so a failure stays with its own note.
 * createImportedNote sends a batch of one down the same path, and importedNoteId supplies the
 * repeatable ids that the lookup depends on.
 */
#include "import/zotero/NoteWriting.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/core/Error.h"
#include "platform/core/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace vesk {

QStringList noteContentsOfItem(CatalogDatabase &catalog, const QString &itemId)
{
    const std::vector<db::Row> rows = catalog.dbQueue().read([&](db::Database &db) {
        return db.fetchAll(QStringLiteral("SELECT id FROM notes WHERE item_id = ?"), {itemId});
    });
    // The files are opened after the read has returned, so slow disk work does not run inside the
    // database callback.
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
    // Changing this namespace would change the derived ids, and a rerun would no longer find the
    // notes of earlier imports.
    static const QUuid kNamespace(QStringLiteral("{6f1d4c2a-93b5-4e0f-a7c8-2b9e5d3f1a64}"));
    // The item id is part of the hashed name, so one Zotero note under two library items gets two
    // ids.
    return QUuid::createUuidV5(kNamespace, itemId + QLatin1Char('/') + zoteroNoteKey);
}

std::vector<ImportedNoteOutcome> createImportedNotes(CatalogDatabase &catalog, const std::vector<ImportedNote> &notes)
{
    // A default outcome, not created and without an error, already says "there already", so
    // skipped notes need no further handling.
    std::vector<ImportedNoteOutcome> out(notes.size());
    std::vector<bool> exists(notes.size(), false);
    catalog.dbQueue().read([&](db::Database &db) {
        for (size_t i = 0; i < notes.size(); ++i)
            exists[i] = db.fetchOne(QStringLiteral("SELECT 1 AS found FROM notes WHERE id = ?"),
                                    {CatalogDatabase::uuidText(notes[i].id)})
                            .has_value();
    });
    std::vector<bool> written(notes.size(), false);
    for (size_t i = 0; i < notes.size(); ++i) {
        if (exists[i])
            continue;
        const QString path = CatalogDatabase::noteFilePath(notes[i].id);
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            out[i].error = QStringLiteral("The note could not be saved: its folder cannot be made");
            continue;
        }
        if (const std::optional<QString> failure = files::writeFileAtomically(path, notes[i].markdown.toUtf8())) {
            out[i].error = QStringLiteral("The note could not be saved: ") + *failure;
            continue;
        }
        written[i] = true;
        // The lock is held while the hook runs, so a hook must not call
        // setImportedNoteBodyWrittenHook: the mutex is not recursive.
        const std::lock_guard lock(g_hookMutex);
        if (g_bodyWritten)
            g_bodyWritten();
    }
    const QString now = CatalogDatabase::nowText();
    catalog.dbQueue().write([&](db::Database &db) {
        for (size_t i = 0; i < notes.size(); ++i) {
            if (!written[i])
                continue;
            NoteRecord record;
            record.id = CatalogDatabase::uuidText(notes[i].id);
            record.userId = QStringLiteral("local");
            record.itemId = notes[i].itemId;
            record.title = notes[i].title;
            record.createdAt = record.updatedAt = now;
            // A refused insert sets the error of this note and the loop goes on to the next one.
            if (db.tryStep([&](db::Database &step) { step.insert(record); }))
                out[i].created = true;
            else
                out[i].error = QStringLiteral("The note's row could not be written");
        }
    });
    return out;
}

bool createImportedNote(CatalogDatabase &catalog, const QUuid &id, const QString &itemId, const QString &title,
                        const QString &markdown)
{
    const std::vector<ImportedNoteOutcome> outcome = createImportedNotes(catalog, {{id, itemId, title, markdown}});
    if (!outcome.front().error.isEmpty())
        throw VeskError(outcome.front().error);
    return outcome.front().created;
}

} // namespace vesk
