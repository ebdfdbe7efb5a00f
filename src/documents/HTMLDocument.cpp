/*
 * Records a stored page's URLs, first making sure that the page is a regular file on a local path;
 * otherwise construction ends in the throw.
 */
#include "documents/HTMLDocument.h"

#include "library/support/VeskloreError.h"

#include <QFileInfo>

namespace vesk {

HTMLDocument::HTMLDocument(QUrl htmlURL, std::optional<QUrl> sourceURL)
    : m_htmlURL(std::move(htmlURL)), m_sourceURL(std::move(sourceURL))
{
    const QString path = m_htmlURL.toLocalFile();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw VeskloreError::fileNotFound(path.isEmpty() ? m_htmlURL.toString() : path);
}

} // namespace vesk
