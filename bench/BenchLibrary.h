#pragma once

// A library in a fresh home folder for the benchmarks that import: the
// settings file, the catalogue, the store, the reference service and the
// import service over them (unless the benchmark brings its own), made in
// that order.

#include "citations/ReferenceService.h"
#include "import/ImportService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace vesk::bench {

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
