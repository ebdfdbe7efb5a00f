/*
 * Builds profiles with a request filter attached and finds that filter again from the profile
 * alone. The two functions share nothing but the filter's object name and its place as a direct
 * child of the profile.
 */
#include "web/views/WebProfile.h"

#include "web/views/RequestFilter.h"
#include "web/views/WebApplication.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace vesk::web {

QWebEngineProfile *makeOffTheRecordProfile(const QSet<QString> &allowedSchemes, QObject *parent)
{
    QWebEngineProfile *profile = newProfile(parent);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    // The profile does not take ownership of an interceptor, so the filter is parented to it and
    // lives as long as it does.
    auto *filter = new RequestFilter(allowedSchemes, profile);
    filter->setObjectName(QStringLiteral("vesk-request-filter"));
    profile->setUrlRequestInterceptor(filter);
    // Profile settings are the defaults for every page made on it; a page can still override them
    // in its own settings.
    QWebEngineSettings *settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    return profile;
}

RequestFilter *requestFilter(const QWebEngineProfile *profile)
{
    return profile ? profile->findChild<RequestFilter *>(QStringLiteral("vesk-request-filter"),
                                                         Qt::FindDirectChildrenOnly)
                   : nullptr;
}

} // namespace vesk::web
