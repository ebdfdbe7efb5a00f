#pragma once

// Whether a folder the user chose holds a Zotero library. Where one is
// looked for first is ZoteroMigrationService::detectDataDirectory.

#include <QDir>
#include <QString>

#include <optional>

namespace vesk {

inline const QString kZoteroDatabaseFileName = QStringLiteral("zotero.sqlite");

// Whether `folder` holds the Zotero database as a file.
[[nodiscard]] bool holdsZoteroDatabase(const QString &folder);

} // namespace vesk
