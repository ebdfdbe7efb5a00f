#pragma once

#include <QSet>
#include <QString>

class QObject;
class QWebEngineProfile;

namespace vesk::web {

class RequestFilter;

// A profile that keeps nothing on disk (no cookies, cache or storage) and
// passes only requests of the given schemes; the filter is the profile's
// child. Main thread.
[[nodiscard]] QWebEngineProfile *makeOffTheRecordProfile(const QSet<QString> &allowedSchemes, QObject *parent);

// The profile's filter (null for a profile not made here).
[[nodiscard]] RequestFilter *requestFilter(const QWebEngineProfile *profile);

} // namespace vesk::web
