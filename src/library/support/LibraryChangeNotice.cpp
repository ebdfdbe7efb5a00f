#include "library/support/LibraryChangeNotice.h"

#include "platform/core/AppIdentifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaType>

namespace vesk {

QString librarychange::interfaceName() { return AppIdentifier + QStringLiteral(".library"); }
QString librarychange::notificationName() { return interfaceName() + u'.' + member; }

namespace {

std::optional<QString> textEntry(const QVariantMap &userInfo, const QString &key)
{
    const auto it = userInfo.constFind(key);
    if (it == userInfo.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

} // namespace

std::optional<LibraryChange> interpretLibraryChange(const QVariantMap &userInfo)
{
    if (textEntry(userInfo, QStringLiteral("source")) != librarychange::acceptedSource)
        return std::nullopt;
    return LibraryChange{textEntry(userInfo, QStringLiteral("message")).value_or(librarychange::defaultMessage),
                         textEntry(userInfo, QStringLiteral("operation")).value_or(QStringLiteral("unknown"))};
}

bool postLibraryChange(const QVariantMap &userInfo)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage signal =
        QDBusMessage::createSignal(librarychange::objectPath, librarychange::interfaceName(), librarychange::member);
    signal << userInfo;
    return bus.send(signal);
}

LibraryChangeObserver::~LibraryChangeObserver() { stop(); }

bool LibraryChangeObserver::start()
{
    if (m_observing)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Any sender and any path: the tool is a separate process.
    m_observing = bus.connect(QString(), QString(), librarychange::interfaceName(), librarychange::member, this,
                              SLOT(onSignal(QVariantMap)));
    return m_observing;
}

void LibraryChangeObserver::stop()
{
    if (!m_observing)
        return;
    QDBusConnection::sessionBus().disconnect(QString(), QString(), librarychange::interfaceName(),
                                             librarychange::member, this, SLOT(onSignal(QVariantMap)));
    m_observing = false;
}

void LibraryChangeObserver::onSignal(const QVariantMap &userInfo)
{
    // D-Bus delivers on the main thread here; queue anyway so a handler
    // never runs inside the bus dispatch.
    QMetaObject::invokeMethod(this, [this, userInfo] { emit noticeReceived(userInfo); }, Qt::QueuedConnection);
}

} // namespace vesk

// The observer's meta-object here, in this object file, and not among the
// target's other moc output: that keeps D-Bus out of programs that link the
// support library without posting or observing (the `vesk` program).
#include "moc_LibraryChangeNotice.cpp"
