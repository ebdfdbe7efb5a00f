#include "platform/core/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace vesk::files {

void removeItemIgnoringErrors(const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir()) {
        QFile::remove(path);
        return;
    }
    // removeRecursively does not follow links inside the folder.
    QDir(path).removeRecursively();
}

std::optional<QString> decodeUtf8(QByteArrayView bytes, Utf8Reading reading)
{
    QStringDecoder::Flags flags = QStringDecoder::Flag::Default;
    // Stateless: a sequence cut off at the end is an error, not held back
    // for a next call that never comes.
    if (!reading.endMayBeCut)
        flags |= QStringDecoder::Flag::Stateless;
    if (reading.keepInitialBom)
        flags |= QStringDecoder::Flag::ConvertInitialBom;
    QStringDecoder decoder(QStringDecoder::Utf8, flags);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> readUtf8File(const QString &path, Utf8Reading reading)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return decodeUtf8(bytes, reading);
}

std::optional<QString> writeFileAtomically(const QString &path, QByteArrayView bytes)
{
    QSaveFile file(path);
    // Never a direct write that a failure could leave half done.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace vesk::files
