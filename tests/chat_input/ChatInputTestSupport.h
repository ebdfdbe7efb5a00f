/*
 * Produces the inputs the tests feed in, with images encoded in memory so that no sample files are
 * needed, and waits for results by running the event loop.
 */
#pragma once

// Shared pieces of the input bar's tests: images encoded in memory, files
// written into a temporary folder, attachments and waiting on conditions.

#include "VeskAgent/Turn.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>

namespace vesk::chat_input_test {

// The format is a name known to QImage, such as "PNG". If the image cannot be encoded, the
// returned bytes are not an image and nothing is reported.
inline QByteArray encodedImage(const char *format, QSize size = {40, 30}, QColor color = Qt::red)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    // The file is closed as it goes out of scope, so its bytes are written out by the time the
    // caller uses the path.
    return path;
}

inline agent::TurnAttachment selection(const QString &text, std::optional<qint64> page)
{
    agent::TurnAttachment a;
    a.id = QUuid::createUuid();
    a.type = agent::TurnAttachment::AttachmentType::textSelection;
    a.label = QStringLiteral("Selection");
    a.textContent = text;
    a.pageIndex = page;
    return a;
}

inline agent::TurnAttachment capture(const QByteArray &data, std::optional<qint64> page = std::nullopt)
{
    agent::TurnAttachment a;
    a.id = QUuid::createUuid();
    a.type = agent::TurnAttachment::AttachmentType::imageCapture;
    a.label = QStringLiteral("Region");
    a.imageData = data;
    a.pageIndex = page;
    return a;
}

inline bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        // Results that arrive through the event loop could never come if this only slept, so each
        // round handles events for up to about 10 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace vesk::chat_input_test
