/*
 * Packs a folder's regular files into a zip archive and extracts an archive into a folder through
 * libzip, returning nothing on success or the text of the first problem. Extraction takes two
 * passes: the first checks the entries' names, kinds and collisions, collects them as a plan and
 * compares their declared sizes with the free space; the second makes the folders and writes the
 * files from that plan, holding each file to its declared size. Packing only queues the files
 * until zip_close reads and writes them, so an earlier return leaves the destination as it was.
 */
#include "backup/ZipArchive.h"

#include "backup/BackupTypes.h"
#include "platform/core/Files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStorageInfo>

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace vesk::backup {

namespace {

// zip_discard frees the archive without writing anything, which makes every early return in
// compressDirectory leave an existing destination file alone. After a successful zip_close the
// archive is already freed, so the handle has to be released by then.
struct ArchiveDiscard
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveDiscard>;

// The handle is a local of writeEntry, so an entry is closed while its archive is still open.
struct EntryClose
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using EntryHandle = std::unique_ptr<zip_file_t, EntryClose>;

// For a failed zip_open, which yields a code but no archive to ask for its error. The text belongs
// to the error object and is copied before zip_error_fini frees it.
QString zipCodeText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Copies the archive's last error, so the text stays valid after the handle has discarded the
// archive on return.
QString archiveErrorText(zip_t *archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

QString systemErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Regular files below `root`, relative paths with "/", sorted.
QStringList regularFilesBelow(const QString &root)
{
    QStringList out;
    // Hidden files are listed too, so whatever the caller put into the folder is packed. Without
    // the FollowSymlinks flag the iterator does not enter linked folders.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // isFile() follows links and would accept a link to a regular file, hence the separate
        // link test. Sockets and other special files let in by QDir::System drop out here.
        if (info.isSymLink() || !info.isFile())
            continue;
        out.append(base.relativeFilePath(info.filePath()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// --- Checks of an outside archive's entries

struct PlannedEntry
{
    zip_uint64_t index = 0;
    QString path; // relative, no trailing "/"
    // Set from a trailing "/" in the name or from a folder mode in the attributes; either is
    // enough.
    bool folder = false;
    // The declared uncompressed size. The free-space check adds these up, and writeEntry accepts
    // exactly this many bytes.
    zip_uint64_t size = 0;
};

// The problem with a raw entry name, or none; `path` gets the name.
std::optional<QString> checkName(const char *raw, zip_uint64_t rawLength, QString &path, bool &folder)
{
    const QByteArray bytes(raw, qsizetype(rawLength));
    if (bytes.contains('\0'))
        return QStringLiteral("an entry name holds a NUL character");
    const std::optional<QString> decoded = files::decodeUtf8(bytes);
    // Bytes that do not decode cannot be shown as they are, so the message percent-encodes them:
    // the bytes 61 FF appear as "a%FF". A "/" stays readable.
    if (!decoded)
        return QStringLiteral("the entry name %1 is not valid UTF-8").arg(quoted(QString::fromLatin1(bytes.toPercentEncoding("/"))));
    const QString name = *decoded;
    if (name.isEmpty())
        return QStringLiteral("an entry has an empty name");
    if (name.startsWith(QLatin1Char('/')))
        return QStringLiteral("the entry %1 has an absolute name").arg(quoted(name));
    if (name.contains(QLatin1Char('\\')))
        return QStringLiteral("the entry %1 has a backslash in its name").arg(quoted(name));
    // "notes/" gives the folder "notes". Only one slash is cut, so "notes//" becomes "notes/",
    // whose last part is empty and is refused in the loop below.
    folder = name.endsWith(QLatin1Char('/'));
    path = folder ? name.chopped(1) : name;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            return QStringLiteral("the entry %1 leads out of the archive (\"..\")").arg(quoted(name));
        if (part.isEmpty() || part == QLatin1String("."))
            return QStringLiteral("the entry %1 has an empty or \".\" part in its name").arg(quoted(name));
    }
    return std::nullopt;
}

// The entry's kind from the Unix mode in its external attributes, when the
// archive was made on Unix; a problem for anything but files and folders.
std::optional<QString> checkKind(zip_t *archive, zip_uint64_t index, const QString &name, bool &folder)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return QStringLiteral("the attributes of %1 cannot be read: %2").arg(quoted(name), archiveErrorText(archive));
    // The upper attribute bits are a Unix mode only when the entry says it was made on Unix;
    // otherwise the trailing slash alone decides.
    if (system != ZIP_OPSYS_UNIX)
        return std::nullopt;
    // The mode sits in the upper 16 bits: 0x81A40000 gives 0x81A4, octal 0100644, whose type bits
    // are S_IFREG.
    const zip_uint32_t type = (attributes >> 16) & S_IFMT;
    switch (type) {
    case 0:
        return std::nullopt; // no mode recorded: the name decides
    case S_IFREG:
        if (folder)
            return QStringLiteral("the entry %1 is named as a folder but is a file").arg(quoted(name));
        return std::nullopt;
    case S_IFDIR:
        // An entry "notes" without a slash but with a folder mode becomes a folder here. The
        // caller's collision test and writing pass depend on this corrected flag.
        folder = true;
        return std::nullopt;
    case S_IFLNK:
        return QStringLiteral("the entry %1 is a symbolic link").arg(quoted(name));
    default:
        return QStringLiteral("the entry %1 is a device, FIFO or socket").arg(quoted(name));
    }
}

// Makes each folder of `relative` below `root` (0700), refusing anything
// in the way that is not a folder we may enter.
std::optional<QString> makeFolders(const QByteArray &root, const QString &relative)
{
    // Works on one path part at a time: "storage/A" makes root/storage, then root/storage/A. The
    // root itself is not made and has to exist.
    QByteArray path = root;
    for (const QString &part : relative.split(QLatin1Char('/'))) {
        path += '/';
        path += QFile::encodeName(part);
        if (::mkdir(path.constData(), 0700) == 0)
            continue;
        // Kept because lstat may overwrite errno, while the message has to give mkdir's reason.
        const int error = errno;
        struct stat status;
        // An existing folder is normal: "storage/a.pdf" and "storage/b.pdf" both ask for
        // "storage". lstat looks at the link itself, so a symbolic link to a folder is refused
        // instead of entered.
        if (error == EEXIST && ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode))
            continue;
        return QStringLiteral("the folder %1 cannot be created: %2").arg(quoted(relative), systemErrorText(error));
    }
    return std::nullopt;
}

// Streams one entry into a new file. On a problem the partly written file stays in place; removing
// it is left to whoever owns the destination folder.
std::optional<QString> writeEntry(zip_t *archive, const PlannedEntry &entry, const QByteArray &target)
{
    EntryHandle file(zip_fopen_index(archive, entry.index, 0));
    if (!file)
        return QStringLiteral("the entry %1 cannot be read: %2").arg(quoted(entry.path), archiveErrorText(archive));
    // O_EXCL makes an existing file an error instead of overwriting it, for instance when a
    // case-insensitive volume treats two entry names as one. The mode is fixed at 0600; the one
    // recorded in the archive is not applied.
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("the file %1 cannot be created: %2").arg(quoted(entry.path), systemErrorText(errno));
    std::optional<QString> problem;
    std::vector<char> buffer(256 * 1024);
    zip_uint64_t written = 0;
    while (!problem) {
        // Reading goes on until zip_fread returns 0 rather than stopping at the declared size,
        // since only that reveals surplus data.
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n < 0) {
            problem = QStringLiteral("the entry %1 cannot be read: %2")
                          .arg(quoted(entry.path), QString::fromUtf8(zip_file_strerror(file.get())));
            break;
        }
        if (n == 0)
            break;
        // Tested before the chunk is written, so the file never grows past the size the free-space
        // check counted. With 100 bytes declared and 100 written, one more byte ends the
        // extraction.
        if (written + zip_uint64_t(n) > entry.size) {
            problem = QStringLiteral("the entry %1 yields more than the %2 bytes it declares")
                          .arg(quoted(entry.path))
                          .arg(entry.size);
            break;
        }
        const char *p = buffer.data();
        zip_int64_t left = n;
        while (left > 0) {
            // write may take fewer bytes than offered; p and left then move on by what was taken.
            // After EINTR the same range is offered again.
            const ssize_t w = ::write(fd, p, size_t(left));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                problem = QStringLiteral("the file %1 cannot be written: %2").arg(quoted(entry.path), systemErrorText(errno));
                break;
            }
            p += w;
            left -= w;
        }
        written += zip_uint64_t(n);
    }
    if (!problem && written != entry.size)
        problem = QStringLiteral("the entry %1 is shorter than the %2 bytes it declares").arg(quoted(entry.path)).arg(entry.size);
    // close stands first in the condition so the descriptor is closed even after a problem. Its
    // own error counts only when no earlier one would be hidden by it.
    if (::close(fd) != 0 && !problem)
        problem = QStringLiteral("the file %1 cannot be written: %2").arg(quoted(entry.path), systemErrorText(errno));
    return problem;
}

// Reads the zip format's little-endian numbers byte by byte, whatever the alignment or the
// machine's byte order: 78 56 34 12 gives 0x12345678. Each byte is widened before its shift, so a
// high last byte does not overflow a signed int.
quint32 le32(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint64 le64(const uchar *p)
{
    return quint64(le32(p)) | quint64(le32(p + 4)) << 32;
}

// libzip hands names out as C strings, so a NUL inside a name would hide
// the rest of it: look at the central directory's names themselves. An
// archive whose directory this cannot walk is left to libzip's own checks.
bool centralDirectoryHasNulInName(const QString &archiveFile)
{
    QFile file(archiveFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // The end record has 22 fixed bytes and a comment of up to 65535, and a ZIP64 locator of 20
    // bytes may stand before it. The last 65577 bytes therefore cover all three; a smaller file is
    // read whole.
    const qint64 tailStart = std::max<qint64>(0, size - (65535 + 22 + 20));
    file.seek(tailStart);
    const QByteArray tail = file.read(size - tailStart);
    // Searched from the end because the end record is the last structure in a zip file.
    const qsizetype end = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || tail.size() - end < 22)
        return false;
    const auto *eocd = reinterpret_cast<const uchar *>(tail.constData() + end);
    // In the end record the total entry count is at byte 10, the directory's length at 12 and its
    // offset at 16.
    quint64 count = quint16(eocd[10] | eocd[11] << 8);
    quint64 offset = le32(eocd + 16);
    quint64 length = le32(eocd + 12);
    // A ZIP64 locator directly before the end record holds, at its byte 8, the position of a
    // record with 64-bit values. Those replace the three numbers above, whose fields are too
    // narrow for large archives. If that record cannot be read, the narrow values stay.
    if (end >= 20 && tail.mid(end - 20, 4) == QByteArray("PK\x06\x07", 4)) {
        const quint64 zip64 = le64(reinterpret_cast<const uchar *>(tail.constData() + end - 20 + 8));
        file.seek(qint64(zip64));
        const QByteArray record = file.read(56);
        if (record.size() == 56 && record.startsWith(QByteArray("PK\x06\x06", 4))) {
            const auto *r = reinterpret_cast<const uchar *>(record.constData());
            count = le64(r + 32);
            length = le64(r + 40);
            offset = le64(r + 48);
        }
    }
    if (offset + length > quint64(size) || length > quint64(512) * 1024 * 1024)
        return false;
    file.seek(qint64(offset));
    const QByteArray directory = file.read(qint64(length));
    qsizetype at = 0;
    for (quint64 i = 0; i < count; ++i) {
        // The subtraction is signed: when the lengths of the previous header carry `at` past the
        // end, the rest is negative and the walk stops here.
        if (directory.size() - at < 46 || !directory.mid(at, 4).startsWith(QByteArray("PK\x01\x02", 4)))
            return false;
        const auto *h = reinterpret_cast<const uchar *>(directory.constData() + at);
        const int nameLength = h[28] | h[29] << 8;
        const int extraLength = h[30] | h[31] << 8;
        const int commentLength = h[32] | h[33] << 8;
        if (directory.size() - at - 46 < nameLength)
            return false;
        // The name follows the 46 fixed bytes of its header. The test above has made sure that all
        // of it lies inside the buffer.
        if (std::memchr(directory.constData() + at + 46, 0, size_t(nameLength)))
            return true;
        // A header is followed by its name, extra field and comment, so with lengths 13, 20 and 0
        // the next header starts 79 bytes further on.
        at += 46 + nameLength + extraLength + commentLength;
    }
    return false;
}

} // namespace

// Decides by the text after the last dot, ignoring case: "paper.PDF" and "data.tar.gz" are stored,
// "README" is compressed. Deflating such formats again would cost time for little gain. A relative
// path works as well as a bare name.
bool isStoredUncompressed(const QString &fileName)
{
    static const QSet<QString> compressed{
        // documents whose streams are compressed already
        QStringLiteral("pdf"), QStringLiteral("djvu"),
        // images
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("avif"),
        QStringLiteral("jp2"),
        // audio
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("ogg"),
        QStringLiteral("oga"), QStringLiteral("opus"), QStringLiteral("flac"),
        // video
        QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"), QStringLiteral("mkv"),
        QStringLiteral("webm"), QStringLiteral("avi"),
        // archives and zip-based documents
        QStringLiteral("zip"), QStringLiteral("gz"), QStringLiteral("tgz"), QStringLiteral("bz2"),
        QStringLiteral("xz"), QStringLiteral("zst"), QStringLiteral("7z"), QStringLiteral("rar"),
        QStringLiteral("epub"), QStringLiteral("docx"), QStringLiteral("xlsx"), QStringLiteral("pptx"),
        QStringLiteral("vesklore"),
    };
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && compressed.contains(fileName.mid(dot + 1).toLower());
}

std::optional<QString> compressDirectory(const QString &sourceFolder, const QString &destinationFile,
                                        const std::function<void(double)> &progress)
{
    // Only files are listed, so an empty folder leaves no entry in the archive.
    const QStringList files = regularFilesBelow(sourceFolder);
    // libzip deletes the destination when it closes an archive without
    // entries; an older backup of that name must survive.
    if (files.isEmpty())
        return QStringLiteral("there is nothing to archive");
    // A name that is not UTF-8 reads back with replacement characters, so
    // two such names can make one entry name; a reader would keep one.
    QSet<QByteArray> entryNames;
    for (const QString &relative : files) {
        const QByteArray name = relative.toUtf8();
        if (entryNames.contains(name))
            return QStringLiteral("the name %1 would be used by more than one entry").arg(quoted(relative));
        entryNames.insert(name);
    }

    int code = 0;
    // ZIP_TRUNCATE ignores what an existing destination holds, but the file itself is not replaced
    // before zip_close.
    ArchiveHandle archive(zip_open(QFile::encodeName(destinationFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive)
        return zipCodeText(code);
    for (const QString &relative : files) {
        const QByteArray path = QFile::encodeName(sourceFolder + QLatin1Char('/') + relative);
        // This only refers to the file; its data is read during zip_close, so the source folder
        // has to stay in place until then.
        zip_source_t *source = zip_source_file(archive.get(), path.constData(), 0, 0);
        if (!source)
            return QStringLiteral("%1: %2").arg(relative, archiveErrorText(archive.get()));
        // On success the archive takes over the source and frees it later. After a failure it is
        // still ours, hence the zip_source_free below.
        const zip_int64_t index = zip_file_add(archive.get(), relative.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return QStringLiteral("%1: %2").arg(relative, archiveErrorText(archive.get()));
        }
        if (isStoredUncompressed(relative))
            zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_STORE, 0);
        // Every entry gets the same mode, 0100644 shifted into the upper 16 bits (0x81A40000), not
        // the mode of its source file. checkKind reads the file type from there on a restore.
        zip_file_set_external_attributes(archive.get(), zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t(S_IFREG | 0644) << 16);
    }
    // libzip takes a C callback, so the lambda captures nothing and gets the caller's function
    // through the state pointer. The pointer stays valid because zip_close runs before this
    // function returns. The step of 0.01 keeps reports at least one percent apart.
    if (progress)
        zip_register_progress_callback_with_state(
            archive.get(), 0.01, [](zip_t *, double share, void *ud) { (*static_cast<const std::function<void(double)> *>(ud))(share); },
            nullptr, const_cast<std::function<void(double)> *>(&progress));
    // Writes a temporary file beside the destination, then renames it.
    if (zip_close(archive.get()) != 0)
        return archiveErrorText(archive.get()); // discarded by the handle
    (void)archive.release();
    // It holds notes, chats and the agent's memory.
    if (::chmod(QFile::encodeName(destinationFile).constData(), 0600) != 0)
        return QStringLiteral("the archive's mode cannot be set: %1").arg(systemErrorText(errno));
    return std::nullopt;
}

// None means unknown, which is not the same as 0. Given to extractArchive through
// limits.freeSpace, none skips the check for that volume, while 0 refuses an archive that declares
// even one byte.
std::optional<qint64> volumeFreeSpace(const QString &path)
{
    const QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady())
        return std::nullopt;
    const qint64 available = storage.bytesAvailable();
    if (available < 0)
        return std::nullopt;
    return available;
}

// The destination folder has to exist. A refusal in the checking pass leaves it untouched; a
// failure in the writing pass leaves the files written so far for the caller to remove.
std::optional<QString> extractArchive(const QString &archiveFile, const QString &destinationFolder,
                                      const ExtractionLimits &limits)
{
    int code = 0;
    ArchiveHandle archive(zip_open(QFile::encodeName(archiveFile).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    // The consistency check refuses a repeated name without saying which:
    // the checks below name it.
    if (!archive && code == ZIP_ER_EXISTS)
        archive.reset(zip_open(QFile::encodeName(archiveFile).constData(), ZIP_RDONLY, &code));
    if (!archive)
        return zipCodeText(code);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0)
        return archiveErrorText(archive.get());
    // Checked before the plan is reserved, so the limit also bounds the memory set aside for it.
    if (count > limits.maxEntries)
        return QStringLiteral("the archive holds %1 entries, more than %2").arg(count).arg(limits.maxEntries);

    if (centralDirectoryHasNulInName(archiveFile))
        return QStringLiteral("an entry name holds a NUL character");

    // Every check before the first write.
    std::vector<PlannedEntry> plan;
    plan.reserve(size_t(count));
    QSet<QString> names, files, folders;
    zip_uint64_t declared = 0;
    bool overflow = false;
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = zip_uint64_t(i);
        zip_stat_t status;
        zip_stat_init(&status);
        // ZIP_FL_ENC_RAW returns the stored name bytes without libzip's guess at their encoding,
        // so checkName itself can insist on UTF-8.
        if (zip_stat_index(archive.get(), index, ZIP_FL_ENC_RAW, &status) != 0 || !(status.valid & ZIP_STAT_NAME))
            return QStringLiteral("entry %1 cannot be read: %2").arg(i).arg(archiveErrorText(archive.get()));
        PlannedEntry entry;
        entry.index = index;
        if (std::optional<QString> problem = checkName(status.name, std::strlen(status.name), entry.path, entry.folder))
            return problem;
        if (std::optional<QString> problem = checkKind(archive.get(), index, entry.path, entry.folder))
            return problem;
        // No password is ever set, so such an entry could not be read. Refusing it here keeps the
        // failure from coming after other files were written.
        if ((status.valid & ZIP_STAT_ENCRYPTION_METHOD) && status.encryption_method != ZIP_EM_NONE)
            return QStringLiteral("the entry %1 is encrypted").arg(quoted(entry.path));
        // Folders are exempt because their data is never read.
        if (!entry.folder && (status.valid & ZIP_STAT_COMP_METHOD)
            && !zip_compression_method_supported(zip_int32_t(status.comp_method), 0))
            return QStringLiteral("the entry %1 uses an unsupported compression method").arg(quoted(entry.path));
        // Paths are compared without the trailing slash, so "notes" and "notes/" count as the same
        // name.
        if (names.contains(entry.path))
            return QStringLiteral("the name %1 is used by more than one entry").arg(quoted(entry.path));
        names.insert(entry.path);
        // Every folder above the entry, and the entry itself, must not be
        // a file of another entry (and the other way round).
        const QStringList parts = entry.path.split(QLatin1Char('/'));
        QString prefix;
        // "storage/A/x.pdf" records "storage" and "storage/A" as folders and the full path as a
        // file. Another entry that is a file named "storage/A" is then refused, whichever of the
        // two comes first. Folders may recur, since many files share them.
        for (qsizetype p = 0; p < parts.size(); ++p) {
            prefix = p == 0 ? parts[p] : prefix + QLatin1Char('/') + parts[p];
            const bool isFolder = p + 1 < parts.size() || entry.folder;
            if (isFolder ? files.contains(prefix) : folders.contains(prefix))
                return QStringLiteral("the entry %1 is both a file and a folder").arg(quoted(prefix));
            (isFolder ? folders : files).insert(prefix);
        }
        if (!entry.folder) {
            // An entry without a recorded size counts as 0 bytes, so writeEntry refuses it as soon
            // as it yields any data.
            entry.size = (status.valid & ZIP_STAT_SIZE) ? status.size : 0;
            // An unsigned sum that wraps comes out smaller than before. The flag stays set,
            // because later additions could make the wrapped total look plausible.
            if (declared + entry.size < declared)
                overflow = true;
            declared += entry.size;
        }
        plan.push_back(entry);
    }
    for (const QString &volume : {destinationFolder, limits.homePath}) {
        // A volume without a path, or with no way to ask for its free space, is not checked.
        if (volume.isEmpty() || !limits.freeSpace)
            continue;
        const std::optional<qint64> available = limits.freeSpace(volume);
        if (!available)
            continue;
        // Halving the free space instead of doubling the declared size avoids another overflow.
        // With 10 GB free, 5 GB of files pass and anything more is refused.
        if (overflow || declared > zip_uint64_t(*available) / 2)
            return QStringLiteral("the archive declares %1 of files, which needs twice that free, but only %2 is "
                                  "available on the volume of %3")
                .arg(overflow ? QStringLiteral("more than 16 EB") : formatBackupSize(qint64(std::min<zip_uint64_t>(declared, INT64_MAX))),
                     formatBackupSize(*available), volume);
    }

    const QByteArray root = QFile::encodeName(QDir::cleanPath(destinationFolder));
    // Progress counts files only, so entries for folders do not enter the total.
    const qint64 fileTotal = qint64(std::count_if(plan.cbegin(), plan.cend(), [](const PlannedEntry &e) { return !e.folder; }));
    qint64 filesWritten = 0;
    // Goes in the archive's own order. A file may precede the entry of its folder, because
    // makeFolders accepts folders that already exist.
    for (const PlannedEntry &entry : plan) {
        const qsizetype slash = entry.path.lastIndexOf(QLatin1Char('/'));
        // For "storage/A/x.pdf" the parent is "storage/A". "library.sqlite" has no slash, so -1 is
        // raised to 0 and the empty parent needs no folder.
        const QString parent = entry.folder ? entry.path : entry.path.left(std::max<qsizetype>(slash, 0));
        if (!parent.isEmpty())
            if (std::optional<QString> problem = makeFolders(root, parent))
                return problem;
        if (entry.folder)
            continue;
        if (std::optional<QString> problem = writeEntry(archive.get(), entry, root + '/' + QFile::encodeName(entry.path)))
            return problem;
        // Called after the file is complete, counting from 1, so the last call reports the total.
        if (limits.onFileWritten)
            limits.onFileWritten(++filesWritten, fileTotal);
    }
    return std::nullopt;
}

} // namespace vesk::backup
