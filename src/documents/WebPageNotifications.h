#pragma once

// The in-process notices every open web-page viewer observes: scroll to a
// heading, and find and mark a passage. They name no document: each open
// viewer acts on its own page. Posted by the chat's citation links.
//
// Every web-page tab's coordinator observes them; a notice with no web tab
// open is dropped. Main thread; signals are delivered directly on the
// posting thread.

#include <QObject>
#include <QString>

namespace vesk {

namespace notification {
inline const QString webViewScrollToHeading = QStringLiteral("webViewScrollToHeading");
inline const QString webViewFindText = QStringLiteral("webViewFindText");
} // namespace notification

class WebPageNotifications final : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] static WebPageNotifications &shared();

    // The heading's text, as the link gave it.
    void postScrollToHeading(const QString &heading) { emit scrollToHeading(heading); }
    // The passage's text, as the link gave it.
    void postFindText(const QString &text) { emit findText(text); }

signals:
    void scrollToHeading(const QString &heading);
    void findText(const QString &text);

private:
    WebPageNotifications() = default;
};

} // namespace vesk
