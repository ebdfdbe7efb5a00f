/*
 * Searches widget trees for a web view, renders parts of one, and keeps two lazily made objects
 * that web pages share across the application.
 */
#include "web/views/WebViews.h"

#include "web/views/FolderScheme.h"
#include "web/views/RequestFilter.h"
#include "web/views/WebProfile.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace vesk::web {

QWebEngineView *findWebView(QWidget *root)
{
    if (!root)
        return nullptr;
    if (auto *view = qobject_cast<QWebEngineView *>(root))
        return view;
    // Layouts and other plain objects are children too; the cast skips them.
    for (QObject *child : root->children())
        if (auto *widget = qobject_cast<QWidget *>(child))
            if (QWebEngineView *found = findWebView(widget))
                return found;
    return nullptr;
}

QImage grabViewRect(QWebEngineView *view, const QRect &rect)
{
    if (!view)
        return {};
    // In an 800x600 view, a 200x200 rectangle at (700, 500) is cut to 100x100; one wholly outside
    // becomes empty.
    const QRect clipped = rect.intersected(view->rect());
    if (clipped.isEmpty())
        return {};
    // grab() renders at the widget's device pixel ratio.
    return view->grab(clipped).toImage();
}

QWebEngineProfile *webDocumentProfile()
{
    // The application owns the profile, so the static pointer must notice its deletion: QPointer
    // turns null then, and a later call makes a new profile instead of returning a dangling one.
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = makeOffTheRecordProfile({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("data"),
                                           QStringLiteral("blob"), QString::fromLatin1(kFolderScheme)},
                                          QCoreApplication::instance());
        (void)folderSchemeHandler(profile);
    }
    return profile;
}

RequestFilter *storedPageRequestFilter()
{
    static QPointer<RequestFilter> filter;
    if (!filter)
        filter = new RequestFilter({QStringLiteral("data"), QString::fromLatin1(kFolderScheme)},
                                   QCoreApplication::instance());
    return filter;
}

} // namespace vesk::web
