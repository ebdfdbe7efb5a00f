#pragma once

// The in-process notices every open web-page viewer observes: scroll to a
// heading, and find and mark a passage. They name no document: each open
// viewer acts on its own page. Posted by the chat's citation links.
//
// Every web-page tab's coordinator observes them; a notice with no web tab
// open is dropped. Main thread; signals are delivered directly on the
// posting thread.
//
// A link into a document also leaves its passage for that document alone,
// kept until the document's viewer takes it: a tab opened for the link has
// no page yet when the link is followed, and takes it once its page has
// loaded. A newer passage for the same document replaces an older one.

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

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

    // Where a link goes in one document: its heading, else its text.
    struct Passage
    {
        std::optional<QString> heading;
        std::optional<QString> text;
        friend bool operator==(const Passage &, const Passage &) = default;
    };
    // Keeps the passage for `document` (forgotten with it), then emits
    // passagePosted.
    void postPassage(QObject *document, Passage passage);
    // The passage kept for `document`, removed; none when there is none.
    [[nodiscard]] std::optional<Passage> takePassage(const QObject *document);

signals:
    void scrollToHeading(const QString &heading);
    void findText(const QString &text);
    void passagePosted(const QObject *document);

private:
    WebPageNotifications() = default;
    QHash<const QObject *, Passage> m_passages;
};

} // namespace vesk
