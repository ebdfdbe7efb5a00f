#pragma once

// The updater behind "Check for Updates...". Its feed address comes from
// the "updateFeedURL" setting, empty by default: then there is nothing to
// check and the command says so. With a feed it fetches a small JSON
// document {"version": "...", "url": "...", "signature": "..."} over https
// and reports whether a newer version exists. It never downloads or runs
// code itself: installing is left to the system's package manager, so
// nothing whose signature we have not verified is ever installed.
//
// Main thread; the check is asynchronous.

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace vesk {

struct UpdateCheckResult
{
    enum class Kind { notConfigured, upToDate, updateAvailable, failed };
    Kind kind = Kind::notConfigured;
    QString message;       // what the command shows
    QString latestVersion; // updateAvailable and upToDate
    bool operator==(const UpdateCheckResult &) const = default;
};

class UpdateController final : public QObject
{
    Q_OBJECT
public:
    static inline const QString feedSettingKey = QStringLiteral("updateFeedURL");

    explicit UpdateController(QString currentVersion, QObject *parent = nullptr);

    // Starts the updater: reads the feed setting; never checks on its own
    // without a feed.
    void start();
    [[nodiscard]] bool isStarted() const { return m_started; }
    [[nodiscard]] QUrl feedURL() const;

    [[nodiscard]] QCoro::Task<UpdateCheckResult> checkForUpdates();

    // Compares dotted version texts numerically ("1.10" > "1.9").
    [[nodiscard]] static int compareVersions(const QString &a, const QString &b);
    // The result for a fetched feed document.
    [[nodiscard]] static UpdateCheckResult resultForFeed(const QByteArray &json, const QString &currentVersion);

private:
    QString m_currentVersion;
    QNetworkAccessManager *m_network = nullptr;
    bool m_started = false;
};

} // namespace vesk
