/*
 * Loads a file's text, writes it back, and detects changes made to the file in between by
 * comparing SHA-256 hashes of its raw bytes. The constructor, adopt() and a successful write()
 * each set the hash that changedOnDisk() compares with. A load that fails sets a notice instead,
 * and that notice then blocks both comparing and writing. Apart from this, a line scan derives a
 * title from a text's heading.
 */
#include "documents/MarkdownDocument.h"

#include "library/support/VeskloreError.h"
#include "platform/core/Files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace vesk {

namespace {

QByteArray stampOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

MarkdownDocument::MarkdownDocument(QUrl fileURL) : m_fileURL(std::move(fileURL))
{
    const QString path = m_fileURL.toLocalFile();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw VeskloreError::fileNotFound(path.isEmpty() ? m_fileURL.toString() : path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_readOnlyNotice = QStringLiteral("This file could not be read (%1). It is shown read-only.")
                               .arg(file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even after an error, so only error() tells a partial read from
    // a whole one; a partial text must not be saved back.
    if (file.error() != QFileDevice::NoError) {
        m_readOnlyNotice = QStringLiteral("This file could not be read (%1). It is shown read-only.")
                               .arg(file.errorString());
        return;
    }
    // The mark stays in the text, so the file saves back unchanged.
    std::optional<QString> text = files::decodeUtf8(bytes, {.keepInitialBom = true});
    if (!text) {
        m_readOnlyNotice = QStringLiteral("This file is not UTF-8 text. It is shown read-only, and nothing is saved.");
        return;
    }
    m_content = std::move(*text);
    m_stamp = stampOf(bytes);
}

std::optional<QString> MarkdownDocument::changedOnDisk() const
{
    if (isReadOnly())
        return std::nullopt;
    QFile file(m_fileURL.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || stampOf(bytes) == m_stamp)
        return std::nullopt;
    return files::decodeUtf8(bytes, {.keepInitialBom = true});
}

void MarkdownDocument::adopt(const QString &text)
{
    m_content = text;
    // Encoding the text again must give the file's own bytes, which relies on the byte-order mark
    // being kept on decoding; otherwise the next comparison would report a change.
    m_stamp = stampOf(text.toUtf8());
}

std::optional<QString> MarkdownDocument::write(const QString &text)
{
    if (isReadOnly())
        return *m_readOnlyNotice;
    m_content = text;
    const QByteArray bytes = text.toUtf8();
    if (std::optional<QString> failure = files::writeFileAtomically(m_fileURL.toLocalFile(), bytes))
        return failure;
    // Reached only after the write succeeded: after a failure the content is already the new text,
    // while the hash still stands for the bytes known before.
    m_stamp = stampOf(bytes);
    return std::nullopt;
}

std::optional<QString> markdownTitleFromHeading(const QString &text)
{
    bool inFence = false;
    qsizetype start = 0;
    const qsizetype n = text.size();
    auto isBreak = [](QChar c) {
        // CR and LF each end a line, so CRLF adds an empty line between, which matches nothing.
        return c == u'\n' || c == u'\r' || c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x85)
               || c == QChar(0x2028) || c == QChar(0x2029);
    };
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t' || c == QChar(0xA0) || c.category() == QChar::Separator_Space; };
    while (start <= n) {
        qsizetype end = start;
        while (end < n && !isBreak(text[end]))
            ++end;
        qsizetype from = start;
        while (from < end && isBlank(text[from]))
            ++from;
        const QStringView line = QStringView(text).mid(from, end - from);
        if (line.startsWith(u"```")) {
            // A line that starts with three backticks flips the state, so "# x" between two such
            // lines is passed over.
            inFence = !inFence;
        } else if (!inFence && line.startsWith(u"# ")) {
            const QString title = line.mid(2).toString().trimmed();
            if (title.isEmpty())
                return std::nullopt;
            return title;
        }
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace vesk
