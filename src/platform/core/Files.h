#pragma once

#include <QString>

namespace vesk::files {

// Deletes the file, link or folder (with everything in it) at path and drops
// any failure. For temporary files and folders whose removal is best effort:
// a leftover in the temporary folder must never turn a finished operation
// into an error. A link is removed itself, never what it points to.
void removeItemIgnoringErrors(const QString &path);

} // namespace vesk::files
