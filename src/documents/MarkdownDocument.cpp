#include "documents/MarkdownDocument.h"

#include "library/support/VeskloreError.h"

#include <QFile>
#include <QFileInfo>

namespace vesk {

MarkdownDocument::MarkdownDocument(QUrl fileURL) : m_fileURL(std::move(fileURL))
{
    const QString path = m_fileURL.toLocalFile();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw VeskloreError::fileNotFound(path.isEmpty() ? m_fileURL.toString() : path);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        m_content = QString::fromUtf8(file.readAll());
}

} // namespace vesk
