#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// How skill folders are read. Skill folders come from outside (a download,
// a clone, a copy), so every read here holds to three rules:
//   - only regular files are read, and none larger than kMaxFileBytes; a
//     FIFO, a socket, a device or a folder under a file's name counts as
//     unreadable, and opening one never blocks;
//   - a file named inside a folder (SKILL.md, skill.json, an ignore file)
//     may be a link only when its target lies inside that folder: a skill
//     cannot make us read what lies outside it;
//   - text is UTF-8, strictly: invalid or cut-off sequences make the file
//     unreadable, and a byte-order mark is kept as a character.
// Paths beginning with ":/" name the application's own resources (the
// built-in skill catalogue); they hold no links or special files and are
// read through Qt, under the same size cap.
// All functions block on the disk, never throw and never log; any thread.
namespace vesk::agent::skillfiles {

// 8 MiB. SKILL.md files, manifests and ignore files are a few kilobytes.
inline constexpr qint64 kMaxFileBytes = qint64(8) * 1024 * 1024;

// The whole file at path, following links wherever they lead. None when it
// is missing, not a regular file, over the cap or cannot be read. For a
// file the user placed directly in a top folder.
[[nodiscard]] std::optional<QByteArray> readRegularFile(const QString &path);

// The whole file `name` directly inside folder. As readRegularFile, and
// none for a link whose target lies outside the folder. With realPath, also
// gives the real path of the file read; realFolder, when known, spares
// resolving the folder's.
[[nodiscard]] std::optional<QByteArray> readFileInFolder(const QString &folder, const QString &name,
                                                         QString *realPath = nullptr,
                                                         const QString &realFolder = QString());

// Strict UTF-8; none for invalid or cut-off sequences.
[[nodiscard]] std::optional<QString> decodeUtf8(const QByteArray &bytes);

// True when anything at all is at path: a file, a folder, a FIFO, or a
// link even when its target is gone.
[[nodiscard]] bool itemExists(const QString &path);

// True for a path into the application's resources (":/...").
[[nodiscard]] bool isResourcePath(const QString &path);

// True when path lies strictly below folder; both are real paths.
[[nodiscard]] bool liesInside(const QString &path, const QString &folder);

} // namespace vesk::agent::skillfiles
