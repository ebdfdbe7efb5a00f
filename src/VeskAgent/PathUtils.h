#pragma once

#include <QString>

namespace vesk::agent {

// Lexical path helpers: "." segments dropped, each ".." removes the segment
// before it (never above the root), no trailing "/". Symbolic links are not
// resolved (PathSandbox does that where it matters).
namespace PathUtils {

// path when it is absolute, else base + "/" + path; standardised.
[[nodiscard]] QString resolve(const QString &path, const QString &base);

// path standardised; a relative path is taken relative to the process's
// current folder.
[[nodiscard]] QString normalize(const QString &path);

} // namespace PathUtils
} // namespace vesk::agent
