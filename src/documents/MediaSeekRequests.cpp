/*
 * Passes a playback time to the receivers connected to one process-wide object, ignoring requests
 * without a document or a usable time.
 */
#include "documents/MediaSeekRequests.h"

#include <cmath>

namespace vesk {

MediaSeekRequests &MediaSeekRequests::shared()
{
    static MediaSeekRequests *centre = new MediaSeekRequests; // lives for the process
    return *centre;
}

void MediaSeekRequests::postSeek(const MediaDocument *document, double seconds)
{
    // NaN needs the isfinite test, as it is not below 0.
    if (!document || !std::isfinite(seconds) || seconds < 0)
        return;
    emit seekRequested(document, seconds);
}

} // namespace vesk
