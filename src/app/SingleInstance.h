#pragma once

// One running instance per user. The first instance owns a D-Bus name on
// the session bus derived from AppIdentifier and serves Open(as); a later
// launch (a vesklore:// link, a file manager's "Open with", the command
// line) hands its arguments to that instance and exits. When no instance
// answers, the launch starts normally.
//
// Arguments travel as given, except that relative file paths are made
// absolute by the sender (the receiver has another working folder).
//
// Main thread; the calls block for at most their time-out.

#include <QObject>
#include <QString>
#include <QStringList>

namespace vesk {

class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vesklore.Vesklore.Instance")
public:
    static inline const QString objectPath = QStringLiteral("/org/vesklore/Vesklore");
    static inline const QString interfaceName = QStringLiteral("org.vesklore.Vesklore.Instance");
    // AppIdentifier + ".Vesklore".
    [[nodiscard]] static QString defaultServiceName();

    explicit SingleInstance(QString serviceName = defaultServiceName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the name and serves Open; false when another process holds it
    // or there is no session bus.
    [[nodiscard]] bool claim();
    [[nodiscard]] bool isPrimary() const { return m_claimed; }

    // Hands the arguments to the instance that owns `serviceName`; true
    // when it accepted them.
    [[nodiscard]] static bool handOff(const QStringList &arguments, const QString &serviceName = defaultServiceName(),
                                      int timeoutMs = 5000);
    // File paths made absolute; URLs (anything with a scheme) and options
    // kept as they are.
    [[nodiscard]] static QStringList normalisedArguments(const QStringList &arguments);

public slots:
    Q_SCRIPTABLE void Open(const QStringList &arguments);

signals:
    // A later launch's URLs and files, on the main thread, queued after the
    // caller has had its answer.
    void openRequested(const QStringList &arguments);

private:
    QString m_serviceName;
    bool m_claimed = false;
};

} // namespace vesk
