#pragma once

// A Markdown file shown in a Markdown tab, read where it is.
//
// Stand-in: the Markdown documents' own class replaces this; it keeps
// these names. Any thread.

#include <QString>
#include <QUrl>

namespace vesk {

class MarkdownDocument final
{
public:
    // Reads the file as UTF-8 (empty content when reading fails). Throws
    // VeskloreError fileNotFound when no file exists at `fileURL`.
    explicit MarkdownDocument(QUrl fileURL);

    [[nodiscard]] const QUrl &fileURL() const { return m_fileURL; }
    [[nodiscard]] const QString &content() const { return m_content; }

private:
    QUrl m_fileURL;
    QString m_content;
};

} // namespace vesk
