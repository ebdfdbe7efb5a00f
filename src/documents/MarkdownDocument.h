#pragma once

// A Markdown file shown in a Markdown tab, read where it is.
//
// The text is kept exactly as decoded: a byte-order mark, CRLF line ends
// and no-break spaces stay in `content`, so writing an unedited text back
// gives the same bytes. A file that cannot be read, or is not valid UTF-8,
// opens read-only with a notice instead of empty: saving an empty text
// over it would destroy it. Any thread, one at a time.

#include <QString>
#include <QUrl>

#include <optional>

namespace vesk {

class MarkdownDocument final
{
public:
    // Reads the whole file. Throws VeskloreError fileNotFound when no file
    // exists at `fileURL`; blocks on the disk.
    explicit MarkdownDocument(QUrl fileURL);

    [[nodiscard]] const QUrl &fileURL() const { return m_fileURL; }
    // The text as last read or saved.
    [[nodiscard]] const QString &content() const { return m_content; }
    void setContent(const QString &text) { m_content = text; }

    // Set when the file could not be read or decoded: the viewer shows the
    // notice and never writes.
    [[nodiscard]] bool isReadOnly() const { return m_readOnlyNotice.has_value(); }
    [[nodiscard]] const std::optional<QString> &readOnlyNotice() const { return m_readOnlyNotice; }

    // Makes `text` the content and writes it as UTF-8 through a temporary
    // file that replaces the old one. Returns the failure's description, or
    // none when written. A read-only document writes nothing. Blocks.
    [[nodiscard]] std::optional<QString> write(const QString &text);

    // The file's text when another program changed it since it was last
    // read or written here; none while it holds what we know (or cannot be
    // read or decoded now). Blocks on the disk.
    [[nodiscard]] std::optional<QString> changedOnDisk() const;
    // Takes the text read from disk as the content, as if just read.
    void adopt(const QString &text);

private:
    QUrl m_fileURL;
    QByteArray m_stamp; // hash of the bytes last read or written
    QString m_content;
    std::optional<QString> m_readOnlyNotice;
};

// The title a Markdown text gives its library item: the first line (outside
// backtick fences, leading spaces and tabs ignored) that begins with "# "
// decides; its rest, trimmed, is the title. None when that rest is empty or
// no line qualifies. Pure.
[[nodiscard]] std::optional<QString> markdownTitleFromHeading(const QString &text);

} // namespace vesk
