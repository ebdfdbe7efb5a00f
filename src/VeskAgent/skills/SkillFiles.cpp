#include "VeskAgent/skills/SkillFiles.h"

#include "platform/core/Files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::agent::skillfiles {
namespace {

// Closes a descriptor on every way out.
struct SkillFileDescriptor
{
    int fd = -1;
    ~SkillFileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens without blocking (a FIFO with no writer would otherwise hang the
// open), then reads only a regular file within the cap. With noFollow a
// link in the last component fails the open with ELOOP.
std::optional<QByteArray> readSkillFileOpened(const QString &path, bool noFollow, int *openErrno = nullptr)
{
    const QByteArray native = QFile::encodeName(path);
    SkillFileDescriptor file;
    file.fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0));
    if (file.fd < 0) {
        if (openErrno)
            *openErrno = errno;
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxFileBytes)
        return std::nullopt;

    // Read to the end rather than trusting the size: the file may change
    // meanwhile. One byte past the cap is enough to know it is too big.
    QByteArray bytes;
    bytes.resize(qsizetype(status.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > kMaxFileBytes)
                return std::nullopt;
            bytes.resize(qMin<qsizetype>(bytes.size() * 2, kMaxFileBytes + 1));
        }
        const ssize_t got = ::read(file.fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > kMaxFileBytes)
        return std::nullopt;
    bytes.truncate(filled);
    return bytes;
}

// A file among the application's resources: compiled in, so no link, FIFO
// or device can stand there.
std::optional<QByteArray> readSkillResource(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxFileBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return std::nullopt;
    return bytes;
}

} // namespace

bool isResourcePath(const QString &path)
{
    return path.startsWith(QLatin1String(":/"));
}

std::optional<QByteArray> readRegularFile(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    if (isResourcePath(path))
        return readSkillResource(path);
    return readSkillFileOpened(path, false);
}

std::optional<QByteArray> readFileInFolder(const QString &folder, const QString &name, QString *realPath,
                                           const QString &realFolder)
{
    if (folder.isEmpty())
        return std::nullopt;
    const QString path = folder + QLatin1Char('/') + name;
    if (isResourcePath(path)) {
        auto bytes = readSkillResource(path);
        if (bytes && realPath)
            *realPath = path;
        return bytes;
    }
    int openErrno = 0;
    if (auto bytes = readSkillFileOpened(path, true, &openErrno)) {
        if (realPath) {
            const QString base = realFolder.isEmpty() ? QFileInfo(folder).canonicalFilePath() : realFolder;
            *realPath = base.isEmpty() ? path : base + QLatin1Char('/') + name;
        }
        return bytes;
    }
    if (openErrno != ELOOP)
        return std::nullopt;
    // A link: followed only when it stays inside the folder. The real path
    // is opened, so the check and the read concern the same file.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QString resolvedFolder = realFolder.isEmpty() ? QFileInfo(folder).canonicalFilePath() : realFolder;
    if (target.isEmpty() || resolvedFolder.isEmpty() || !liesInside(target, resolvedFolder))
        return std::nullopt;
    auto bytes = readSkillFileOpened(target, true);
    if (bytes && realPath)
        *realPath = target;
    return bytes;
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    // A byte-order mark stays in the text, so it stands before a "---"
    // instead of vanishing.
    return files::decodeUtf8(bytes, {.keepInitialBom = true});
}

bool itemExists(const QString &path)
{
    if (isResourcePath(path))
        return QFileInfo::exists(path);
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

bool liesInside(const QString &path, const QString &folder)
{
    if (folder == QLatin1String("/"))
        return path.size() > 1 && path.startsWith(QLatin1Char('/'));
    return path.size() > folder.size() + 1 && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

} // namespace vesk::agent::skillfiles
