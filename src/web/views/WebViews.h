#pragma once

// Small helpers over web views: finding the one in a view tree, grabbing a
// rectangle of it, and the profile the web-page documents share.

#include <QImage>
#include <QRect>

class QObject;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace vesk::web {

// The first web view in `root`'s tree, `root` included, depth first in
// child order; none when there is none.
[[nodiscard]] QWebEngineView *findWebView(QWidget *root);

// The part `rect` (view coordinates, clipped to the view) of what the view
// shows, at the screen's device pixel ratio; a null image for an empty
// rectangle.
[[nodiscard]] QImage grabViewRect(QWebEngineView *view, const QRect &rect);

// The one off-the-record profile of the web-page documents, made on first
// use as the application's child: it passes http, https, data, blob and
// our folder scheme, whose handler it holds. Main thread.
[[nodiscard]] QWebEngineProfile *webDocumentProfile();

class RequestFilter;

// The filter of a stored page: only data: and our folder scheme pass, so a
// saved page reaches nothing beyond its own folder. Made on first use as
// the application's child; pages take it per page. Main thread.
[[nodiscard]] RequestFilter *storedPageRequestFilter();

} // namespace vesk::web
