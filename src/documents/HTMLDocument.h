#pragma once

// A stored web page shown in a web tab: the HTML file and the address it
// came from. The tab's viewer serves the file's folder to the page through
// the folder scheme. Any thread; immutable once made.

#include <QString>
#include <QUrl>

#include <optional>

namespace vesk {

class HTMLDocument final
{
public:
    // Throws VeskloreError fileNotFound when no file exists at `htmlURL`.
    HTMLDocument(QUrl htmlURL, std::optional<QUrl> sourceURL);

    [[nodiscard]] const QUrl &htmlURL() const { return m_htmlURL; }
    [[nodiscard]] const std::optional<QUrl> &sourceURL() const { return m_sourceURL; }

private:
    QUrl m_htmlURL;
    std::optional<QUrl> m_sourceURL;
};

} // namespace vesk
