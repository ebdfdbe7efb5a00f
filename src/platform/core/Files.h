#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vesk::files {

// Deletes the file, link or folder (with everything in it) at path and drops
// any failure. For temporary files and folders whose removal is best effort:
// a leftover in the temporary folder must never turn a finished operation
// into an error. A link is removed itself, never what it points to.
void removeItemIgnoringErrors(const QString &path);

// How strict a UTF-8 reading is beyond refusing every invalid sequence.
struct Utf8Reading
{
    // A sequence cut off at the very end (a capped read, a stream) is
    // dropped instead of refused.
    bool endMayBeCut = false;
    // An initial byte order mark stays in the text as U+FEFF (so the text
    // saves back unchanged) instead of being skipped.
    bool keepInitialBom = false;
};

// The bytes as UTF-8 text; none when they are not valid UTF-8. Pure.
[[nodiscard]] std::optional<QString> decodeUtf8(QByteArrayView bytes, Utf8Reading reading = {});

// The whole file (or Qt resource) as UTF-8 text; none when it cannot be
// opened or read, or is not valid UTF-8. Blocks on the read.
[[nodiscard]] std::optional<QString> readUtf8File(const QString &path, Utf8Reading reading = {});

// Writes the bytes to path through a temporary file beside it that is
// renamed over it once complete, so the file holds all of them or stays as
// it was. None on success, else why it failed (the file's error text, which
// callers put in their own message). Blocks on the write.
[[nodiscard]] std::optional<QString> writeFileAtomically(const QString &path, QByteArrayView bytes);

} // namespace vesk::files
