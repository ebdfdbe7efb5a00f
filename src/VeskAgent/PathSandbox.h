#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::agent {

// Keeps the file tools inside the folders of their context.
//
// Paths are compared after lexical standardisation ("." and ".." segments
// removed) AND after resolving symbolic links, both of the path and of the
// allowed folders: a link inside an allowed folder that points elsewhere
// leads outside and is refused, also when it dangles (a write through it
// would create the file at its target).
namespace PathSandbox {

// The path to work with when path is inside one of allowedFolders (every
// path when the list is empty), else none. The answer is the standardised
// path with its links resolved, so the caller touches exactly what was
// checked. A path holding a NUL character is always refused. Never fails;
// touches the file system only to look at links.
[[nodiscard]] std::optional<QString> validate(const QString &path, const QStringList &allowedFolders);

// path as given when it is absolute, else appended to workingDirectory and
// standardised. Links are not resolved.
[[nodiscard]] QString resolve(const QString &path, const QString &workingDirectory);

} // namespace PathSandbox
} // namespace vesk::agent
