#include "VeskAgent/SessionStore.h"

#include "VeskAgent/AgentLog.h"
#include "platform/core/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vesk::agent {

Q_LOGGING_CATEGORY(lcAgentStore, "org.vesklore.Vesklore.store")

namespace {

QString imageFileName(const QUuid &attachmentId)
{
    return uuidText(attachmentId) + QStringLiteral(".png");
}

// A name read from a file must be a bare file name: no folder, no climb.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

bool isUtf8(QByteArrayView bytes)
{
    // The round trip refuses what the reading keeps from the bytes without
    // holding it (a sequence cut off at the end, a byte order mark).
    const std::optional<QString> text = files::decodeUtf8(bytes, {.endMayBeCut = true});
    return text && text->toUtf8() == bytes;
}

// True for UTF-8 text whose last character was cut in the middle of its
// bytes: what a write broken off mid-line (a crash while appending) leaves.
bool isUtf8CutAtTheEnd(QByteArrayView bytes)
{
    for (qsizetype drop = 1; drop <= 3 && drop < bytes.size(); ++drop) {
        const auto lead = static_cast<unsigned char>(bytes.at(bytes.size() - drop));
        if ((lead & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead
        const qsizetype length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        return length > drop && isUtf8(bytes.first(bytes.size() - drop));
    }
    return false;
}

} // namespace

SessionStore::SessionStore(QString baseDirectory)
    : m_base(QDir::cleanPath(std::move(baseDirectory)))
{
    QDir().mkpath(m_base);
}

QString SessionStore::sessionFilePath(const QUuid &sessionId) const
{
    return m_base + QLatin1Char('/') + uuidText(sessionId) + QStringLiteral(".jsonl");
}

QString SessionStore::imageDirectory(const QUuid &sessionId) const
{
    return m_base + QStringLiteral("/attachments/") + uuidText(sessionId);
}

QString SessionStore::legacyDirectory(const QUuid &sessionId) const
{
    return m_base + QLatin1Char('/') + uuidText(sessionId) + QStringLiteral("_attachments");
}

Turn SessionStore::persistAttachments(const Turn &turn, const QUuid &sessionId)
{
    QMutexLocker lock(&m_mutex);
    return persistAttachmentsLocked(turn, sessionId);
}

Turn SessionStore::persistAttachmentsLocked(const Turn &turn, const QUuid &sessionId) const
{
    Turn written = turn;
    for (TurnAttachment &attachment : written.attachments) {
        if (attachment.type != TurnAttachment::AttachmentType::imageCapture || !attachment.imageData)
            continue;
        const QString folder = imageDirectory(sessionId);
        if (!QDir().mkpath(folder))
            throw SessionStoreError(QStringLiteral("Could not create the folder ") + folder);
        const QString name = imageFileName(attachment.id);
        const QString path = folder + QLatin1Char('/') + name;
        if (!QFileInfo::exists(path))
            writeWholeFile(path, *attachment.imageData);
        attachment.filePath = name;
        attachment.imageData.reset();
    }
    return written;
}

QByteArray SessionStore::encodeLine(const Turn &turn, const QUuid &sessionId) const
{
    return persistAttachmentsLocked(turn, sessionId).toJsonLine();
}

void SessionStore::writeWholeFile(const QString &path, const QByteArray &bytes) const
{
    if (const std::optional<QString> failure = files::writeFileAtomically(path, bytes))
        throw SessionStoreError(QStringLiteral("Could not write ") + path + QStringLiteral(": ") + *failure);
}

void SessionStore::appendTurn(const Turn &turn, const QUuid &sessionId)
{
    QMutexLocker lock(&m_mutex);
    const QByteArray line = encodeLine(turn, sessionId) + '\n';
    const QString path = sessionFilePath(sessionId);
    if (!QFileInfo::exists(path)) {
        writeWholeFile(path, line);
        return;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw SessionStoreError(QStringLiteral("Could not open ") + path + QStringLiteral(": ") + file.errorString());
    const qint64 originalSize = file.size();
    QByteArray bytes;
    if (originalSize > 0) {
        // A file whose last line was cut off (a crash mid-append) gets its
        // line feed first, so the new turn does not merge into the broken
        // line; the broken line itself stays as it is.
        file.seek(originalSize - 1);
        if (file.read(1) != "\n")
            bytes.append('\n');
    }
    bytes.append(line);
    file.seek(originalSize);
    const qint64 written = file.write(bytes);
    const bool flushed = written == bytes.size() && file.flush();
    if (!flushed) {
        const QString reason = file.errorString();
        // Leave no half line behind.
        file.resize(originalSize);
        throw SessionStoreError(QStringLiteral("Could not append to ") + path + QStringLiteral(": ") + reason);
    }
}

QList<SessionStore::Line> SessionStore::readLines(const QUuid &sessionId) const
{
    const QString path = sessionFilePath(sessionId);
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw SessionStoreError(QStringLiteral("Could not read ") + path + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw SessionStoreError(QStringLiteral("Could not read ") + path + QStringLiteral(": ") + file.errorString());
    if (isUtf8(bytes))
        return splitLines(bytes);
    // A line cut off in the middle of a character is one damaged line, like
    // any other cut-off line: it must not make the whole conversation
    // unreadable. Bytes that are not UTF-8 anywhere else still are.
    const QList<Line> lines = splitLines(bytes);
    for (const Line &line : lines) {
        if (!isUtf8(line.bytes) && !isUtf8CutAtTheEnd(line.bytes))
            throw SessionStoreError(QStringLiteral("Could not read ") + path + QStringLiteral(": the file is not UTF-8 text"));
    }
    return lines;
}

QList<SessionStore::Line> SessionStore::splitLines(const QByteArray &bytes)
{
    QList<Line> lines;
    const QList<QByteArray> pieces = bytes.split('\n');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (!pieces.at(i).isEmpty())
            lines.append(Line{i + 1, pieces.at(i)});
    }
    return lines;
}

std::optional<QByteArray> SessionStore::readImage(const QString &fileName, const QUuid &sessionId) const
{
    if (!isPlainFileName(fileName)) {
        qCWarning(lcAgentStore) << "Ignored an attachment file name that leaves its folder in session"
                                << uuidText(sessionId);
        return std::nullopt;
    }
    const QString folder = QFileInfo(imageDirectory(sessionId)).canonicalFilePath();
    const QFileInfo info(imageDirectory(sessionId) + QLatin1Char('/') + fileName);
    // A link in the image folder must not lead the read elsewhere.
    if (folder.isEmpty() || QFileInfo(info.canonicalFilePath()).absolutePath() != folder) {
        if (info.exists())
            qCWarning(lcAgentStore) << "Ignored an attachment file outside its folder in session"
                                    << uuidText(sessionId);
        return std::nullopt;
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QList<Turn> SessionStore::loadTurns(const QUuid &sessionId) const
{
    QMutexLocker lock(&m_mutex);
    QList<Turn> turns;
    for (const Line &line : readLines(sessionId)) {
        auto turn = Turn::fromJsonLine(line.bytes);
        if (!turn) {
            // The line stays on disk untouched; its text is not logged, it
            // is the user's conversation.
            qCWarning(lcAgentStore).noquote() << QStringLiteral("Skipped unreadable line %1 of conversation %2")
                                                     .arg(line.number)
                                                     .arg(uuidText(sessionId));
            continue;
        }
        for (TurnAttachment &attachment : turn->attachments) {
            if (attachment.type != TurnAttachment::AttachmentType::imageCapture || attachment.imageData
                || !attachment.filePath)
                continue;
            if (auto bytes = readImage(*attachment.filePath, sessionId))
                attachment.imageData = std::move(*bytes);
        }
        turns.append(std::move(*turn));
    }
    return turns;
}

void SessionStore::saveTurns(const QList<Turn> &turns, const QUuid &sessionId)
{
    QMutexLocker lock(&m_mutex);
    QByteArray text;
    for (const Turn &turn : turns)
        text += encodeLine(turn, sessionId) + '\n';
    writeWholeFile(sessionFilePath(sessionId), text);
}

void SessionStore::updateTurn(const Turn &turn, const QUuid &sessionId)
{
    QMutexLocker lock(&m_mutex);
    QList<QByteArray> lines;
    for (const Line &line : readLines(sessionId))
        lines.append(line.bytes);
    const QByteArray replacement = encodeLine(turn, sessionId);
    bool replaced = false;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const auto stored = Turn::fromJsonLine(lines.at(i));
        if (stored && stored->id == turn.id) {
            lines[i] = replacement;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        lines.append(replacement);
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + '\n';
    writeWholeFile(sessionFilePath(sessionId), text);
}

void SessionStore::deleteSession(const QUuid &sessionId)
{
    QMutexLocker lock(&m_mutex);
    QFile::remove(sessionFilePath(sessionId));
    QDir(imageDirectory(sessionId)).removeRecursively();
    QDir(legacyDirectory(sessionId)).removeRecursively();
}

} // namespace vesk::agent
