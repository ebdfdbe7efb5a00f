#pragma once

// Libraries for the benchmarks: a generated library of any size written
// into a catalogue, and a library in a fresh home folder for the
// benchmarks that import (the settings file, the catalogue, the store, the
// reference service and the import service over them, unless the
// benchmark brings its own, made in that order).

#include "citations/ReferenceService.h"
#include "import/ImportService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <memory>

namespace vesk::bench {

// Writes `count` items into the catalogue in one write: titles and
// authors, one PDF attachment each (with a small cover file when `covers`),
// a tag, a rating, every other item in one folder. Gives the first item's
// id (empty for none).
inline QString writeGeneratedLibrary(CatalogDatabase &catalog, std::int64_t count, bool covers)
{
    QString firstId;
    const QString folder = CatalogDatabase::newIdText();
    const QString tag = CatalogDatabase::newIdText();
    const QString now = CatalogDatabase::nowText();
    const char *words[] = {"Neural", "Quantum", "Protein", "Climate", "Graph", "Sparse", "Bayesian", "Ocean"};
    catalog.dbQueue().write([&](db::Database &db) {
        db.execute(QStringLiteral("INSERT INTO collections (id, user_id, name, icon, sort_order, is_smart, is_system, "
                                  "created_at, updated_at) VALUES (?, 'local', 'Folder', 'folder', 20, 0, 0, ?, ?)"),
                   {folder, now, now});
        db.execute(QStringLiteral("INSERT INTO property_options (id, property_id, name, color_hex, position) "
                                  "VALUES (?, '00000000-0000-0000-0001-000000000001', 'tag', 'FF0000', 0)"),
                   {tag});
        for (std::int64_t i = 0; i < count; ++i) {
            const QString id = CatalogDatabase::newIdText();
            if (i == 0)
                firstId = id;
            const QString itemKey = QStringLiteral("I%1").arg(i, 7, 10, QLatin1Char('0'));
            const QString attKey = QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0'));
            const QString title = QStringLiteral("%1 %2 methods, part %3")
                                      .arg(QLatin1String(words[i % 8]), QLatin1String(words[(i / 8) % 8]))
                                      .arg(i);
            db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, created_at, updated_at) "
                                      "VALUES (?, 'local', ?, ?, ?, ?, ?)"),
                       {id, itemKey, title, QStringLiteral("Author %1").arg(i % 977), now, now});
            db.execute(QStringLiteral("INSERT INTO attachments (id, item_id, storage_key, file_name, content_type, "
                                      "file_size, is_primary, created_at, updated_at) VALUES (?, ?, ?, ?, 'pdf', ?, 1, ?, ?)"),
                       {CatalogDatabase::newIdText(), id, attKey, QStringLiteral("paper%1.pdf").arg(i), qint64(i * 37), now, now});
            db.execute(QStringLiteral("INSERT INTO item_property_values (id, item_id, property_id, option_id) "
                                      "VALUES (?, ?, '00000000-0000-0000-0001-000000000001', ?)"),
                       {CatalogDatabase::newIdText(), id, tag});
            db.execute(QStringLiteral("INSERT INTO item_property_values (id, item_id, property_id, text_value) "
                                      "VALUES (?, ?, '00000000-0000-0000-0001-000000000003', '4')"),
                       {CatalogDatabase::newIdText(), id});
            if (i % 2 == 0)
                db.execute(QStringLiteral("INSERT INTO collection_items (item_id, collection_id, created_at) VALUES (?, ?, ?)"),
                           {id, folder, now});
            if (covers) {
                const QString attFolder = CatalogDatabase::attachmentDirectory(itemKey, attKey);
                QDir().mkpath(attFolder);
                QFile cover(attFolder + QStringLiteral("/cover.webp"));
                if (cover.open(QIODevice::WriteOnly))
                    cover.write(QByteArray(512, char(i % 251)));
            }
        }
    });
    // A library at rest: its log written back into the file.
    (void)catalog.dbQueue().checkpointNow();
    return firstId;
}

struct ImportLibrary
{
    explicit ImportLibrary(const QString &home, bool withImportService = true)
    {
        QDir().mkpath(home);
        qputenv("HOME", QFile::encodeName(home));
        preferences = std::make_unique<Preferences>(home + QStringLiteral("/prefs.conf"));
        catalog = std::make_unique<CatalogDatabase>();
        LibraryStoreOptions options;
        options.preferences = preferences.get();
        store = std::make_unique<LibraryStore>(*catalog, std::move(options));
        references = std::make_unique<ReferenceService>(catalog->dbQueue());
        if (withImportService)
            service = std::make_unique<ImportService>(*store, *references);
    }
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<CatalogDatabase> catalog;
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<ReferenceService> references;
    std::unique_ptr<ImportService> service;
};

} // namespace vesk::bench
