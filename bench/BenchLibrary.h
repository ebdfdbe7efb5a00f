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

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

#include <unistd.h>

namespace vesk::bench {

// What a generated item's attachment folder holds beside its rows.
enum class GeneratedCovers {
    none,
    placeholder, // 512 bytes on every item: a file to read, not an image
    photos,      // a JPEG of 20-60 KiB on every third item, as real libraries have
};

// Six JPEG covers of 20-60 KiB (a gradient under noise, so they do not
// squeeze to nothing), one per shade.
inline std::vector<QByteArray> photoCovers()
{
    std::vector<QByteArray> covers;
    for (int k = 0; k < 6; ++k) {
        QImage image(240, 320, QImage::Format_RGB32);
        quint32 seed = 2166136261u + quint32(k);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int(seed >> 27) - 16;
                line[x] = qRgb(qBound(0, 40 * k + x / 2 + noise, 255), qBound(0, 80 + y / 3 + noise, 255),
                               qBound(0, 200 - 25 * k + noise, 255));
            }
        }
        QByteArray bytes;
        for (int quality = 92; quality >= 40; quality -= 8) {
            bytes.clear();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG", quality);
            if (bytes.size() <= 60 * 1024)
                break;
        }
        covers.push_back(bytes);
    }
    return covers;
}

// Writes `count` items into the catalogue in one write: titles and
// authors, one PDF attachment each (with cover files as `covers` says), a
// tag, a rating, every other item in one folder. Photo covers are hard
// links to six files in the home folder, so a large library costs
// little disk; each item's cover is still a file of its own name. Gives
// the first item's id (empty for none).
inline QString writeGeneratedLibrary(CatalogDatabase &catalog, std::int64_t count, GeneratedCovers covers)
{
    std::vector<QString> photoFiles;
    if (covers == GeneratedCovers::photos) {
        // Outside the data folder: nothing of the program's looks there.
        const QString folder = QDir::homePath() + QStringLiteral("/.bench-covers");
        QDir().mkpath(folder);
        const std::vector<QByteArray> photos = photoCovers();
        for (std::size_t k = 0; k < photos.size(); ++k) {
            QFile file(folder + QStringLiteral("/cover%1.jpg").arg(k));
            if (file.open(QIODevice::WriteOnly))
                file.write(photos[k]);
            photoFiles.push_back(file.fileName());
        }
    }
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
            if (covers == GeneratedCovers::placeholder) {
                const QString attFolder = CatalogDatabase::attachmentDirectory(itemKey, attKey);
                QDir().mkpath(attFolder);
                QFile cover(attFolder + QStringLiteral("/cover.webp"));
                if (cover.open(QIODevice::WriteOnly))
                    cover.write(QByteArray(512, char(i % 251)));
            } else if (covers == GeneratedCovers::photos && i % 3 == 0) {
                const QString attFolder = CatalogDatabase::attachmentDirectory(itemKey, attKey);
                QDir().mkpath(attFolder);
                const QString target = attFolder + QStringLiteral("/cover.webp");
                const QString &source = photoFiles[std::size_t(i / 3) % photoFiles.size()];
                if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
                    (void)QFile::copy(source, target);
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
