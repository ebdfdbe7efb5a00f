#pragma once

// Requests to move a media document's playback to a time: the chat's
// citation links with a "time" anchor in an audio or link document. The
// request names the document, so only the player showing it moves.
//
// Stand-in: the media documents' player observes these once it is built;
// until then a request without a receiver is dropped. Main thread; signals
// are delivered directly on the posting thread.

#include <QObject>

namespace vesk {

class MediaDocument;

class MediaSeekRequests final : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] static MediaSeekRequests &shared();

    // `seconds` from the start; negative and non-finite times are not
    // posted (a player cannot go there).
    void postSeek(const MediaDocument *document, double seconds);

signals:
    void seekRequested(const vesk::MediaDocument *document, double seconds);

private:
    MediaSeekRequests() = default;
};

} // namespace vesk
