#pragma once

// The backup archive's zip layer over libzip, in process.
//
// Writing: every regular file below a folder becomes one entry named by
// its path relative to that folder (no enclosing folder), with Unix file
// attributes; content that is compressed already (PDF, images, audio,
// video, archives) is stored, the rest deflated; ZIP64 where sizes need it.
// Two files whose names give the same entry name (names that are not
// UTF-8) are refused, naming it. libzip writes a temporary file beside the
// destination and renames it over the destination at the end, so a failed
// write leaves no partial archive and an older file of that name as it
// was; the archive is left with mode 0600.
//
// Reading takes an archive from outside and trusts nothing in it. Every
// entry is checked before the first byte is written: names must be
// relative UTF-8 paths without "..", ".", empty parts, backslashes or NUL,
// each used once, no file where another entry needs a folder; no links,
// devices, FIFOs or sockets (by the Unix mode in the external attributes);
// no encryption, no unknown compression method; at most `maxEntries`
// entries, and twice the declared sizes must fit the free space of the
// destination's and the home folder's volumes. Files are then created
// afresh (never through a link, never overwritten) inside the destination
// only, and an entry that yields more bytes than it declares stops the
// extraction.
//
// Both block and may run on any thread; each call owns its archive.

#include <QString>

#include <functional>
#include <optional>

namespace vesk::backup {

// An error text, or none on success. `progress` (may be empty) hears the
// share written so far, 0 to 1, from libzip's close.
[[nodiscard]] std::optional<QString> compressDirectory(const QString &sourceFolder, const QString &destinationFile,
                                                       const std::function<void(double)> &progress = {});

struct ExtractionLimits
{
    qint64 maxEntries = 1'000'000;
    // Free bytes on the volume holding a path; none when unreadable (the
    // check is then skipped for that volume).
    std::function<std::optional<qint64>(const QString &path)> freeSpace;
    // The second volume that must hold the data: the home folder's.
    QString homePath;
    // Called after each file written, with its number and the count of
    // files (may be empty).
    std::function<void(qint64 written, qint64 total)> onFileWritten;
};

// The free space QStorageInfo reports for the volume of `path`.
[[nodiscard]] std::optional<qint64> volumeFreeSpace(const QString &path);

// Extracts into an existing, empty folder. An error text, or none.
[[nodiscard]] std::optional<QString> extractArchive(const QString &archiveFile, const QString &destinationFolder,
                                                    const ExtractionLimits &limits);

// Whether an entry of that file name is stored rather than deflated.
[[nodiscard]] bool isStoredUncompressed(const QString &fileName);

} // namespace vesk::backup
