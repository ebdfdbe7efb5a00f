/*
 * Fetches a small version document from the configured address and turns the outcome into a kind
 * and a message to show. checkForUpdates reads the address through feedURL at each check, and
 * passes the fetched bytes to resultForFeed, which ranks the two versions with compareVersions.
 */
#include "app/UpdateController.h"

#include "library/support/Preferences.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>

namespace vesk {

UpdateController::UpdateController(QString currentVersion, QObject *parent)
    : QObject(parent), m_currentVersion(std::move(currentVersion))
{
}

void UpdateController::start() { m_started = true; }

QUrl UpdateController::feedURL() const
{
    const QString text = Preferences::shared().value(feedSettingKey).toString().trimmed();
    return text.isEmpty() ? QUrl() : QUrl(text, QUrl::StrictMode);
}

int UpdateController::compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    // Missing parts count as 0, so "1.2" equals "1.2.0". So do parts that are not whole numbers,
    // as toInt gives 0 for them.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int l = i < left.size() ? left.at(i).toInt() : 0;
        const int r = i < right.size() ? right.at(i).toInt() : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

UpdateCheckResult UpdateController::resultForFeed(const QByteArray &json, const QString &currentVersion)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    const QString latest = doc.object().value(QStringLiteral("version")).toString();
    // Unparsable text yields a null document with an empty object, so the version could be looked
    // up before this test.
    if (!doc.isObject() || latest.isEmpty())
        return {UpdateCheckResult::Kind::failed, QStringLiteral("The update feed could not be read."), {}};
    if (compareVersions(latest, currentVersion) > 0)
        return {UpdateCheckResult::Kind::updateAvailable,
                QStringLiteral("Vesklore %1 is available. Install it through your package manager.").arg(latest),
                latest};
    return {UpdateCheckResult::Kind::upToDate, QStringLiteral("Vesklore is up to date."), latest};
}

QCoro::Task<UpdateCheckResult> UpdateController::checkForUpdates()
{
    const QUrl feed = feedURL();
    if (feed.isEmpty())
        co_return UpdateCheckResult{UpdateCheckResult::Kind::notConfigured,
                                    QStringLiteral("No update feed is configured."), {}};
    // A feed over plain http could be rewritten on the way.
    if (!feed.isValid() || feed.scheme() != QLatin1String("https"))
        co_return UpdateCheckResult{UpdateCheckResult::Kind::failed,
                                    QStringLiteral("The update feed address must be an https address."), {}};
    // Made at the first check and reused afterwards; this object owns it as parent.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(feed);
    // In milliseconds: a transfer stalled for 15 s is aborted and ends in the error branch below.
    request.setTransferTimeout(15000);
    QNetworkReply *reply = m_network->get(request);
    co_await reply;
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        co_return UpdateCheckResult{UpdateCheckResult::Kind::failed,
                                    QStringLiteral("Checking for updates failed."), {}};
    // At most 1 << 20 = 1,048,576 bytes are parsed.
    co_return resultForFeed(reply->readAll().left(1 << 20), m_currentVersion);
}

} // namespace vesk
