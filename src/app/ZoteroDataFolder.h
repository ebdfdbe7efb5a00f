#pragma once

// Where a local Zotero library is looked for before the user is asked:
// the folder "Zotero" in the home folder, when it holds "zotero.sqlite".
// The Zotero import service answers the same question once it is in;
// until then the Import from Zotero command asks this.

#include <QDir>
#include <QString>

#include <optional>

namespace vesk {

inline const QString kZoteroDatabaseFileName = QStringLiteral("zotero.sqlite");

// Reads the disk (two stats).
[[nodiscard]] std::optional<QString> detectZoteroDataDirectory(const QString &homePath = QDir::homePath());
// Whether `folder` holds the Zotero database as a file.
[[nodiscard]] bool holdsZoteroDatabase(const QString &folder);

} // namespace vesk
