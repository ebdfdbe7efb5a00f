/*
 * Lets one process own a session bus name and lets others pass it their arguments. claim() exports
 * this object and then takes the name; handOff() makes a blocking call to Open() on whoever owns
 * the name. Open() only queues openRequested(), so the sender's wait does not include the work of
 * opening.
 */
#include "app/SingleInstance.h"

#include "platform/core/AppIdentifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QRegularExpression>

namespace vesk {

QString SingleInstance::defaultServiceName() { return AppIdentifier + QStringLiteral(".Vesklore"); }

SingleInstance::SingleInstance(QString serviceName, QObject *parent)
    : QObject(parent), m_serviceName(std::move(serviceName))
{
}

SingleInstance::~SingleInstance()
{
    // An instance whose claim failed must not release a name that belongs to another process;
    // claim() has already withdrawn its object.
    if (!m_claimed)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(objectPath);
    bus.unregisterService(m_serviceName);
}

bool SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Exported before the name is taken, so a caller that sees the name finds Open() ready. Only
    // slots marked scriptable are reachable over the bus.
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots))
        return false;
    // No queueing: a second instance must not wait for the name.
    const auto reply = bus.interface()->registerService(m_serviceName, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    // An invalid reply is a bus error; any other result means the name was not obtained. Either
    // way the object is withdrawn, so a failed claim leaves nothing exported.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(objectPath);
        return false;
    }
    m_claimed = true;
    return true;
}

bool SingleInstance::handOff(const QStringList &arguments, const QString &serviceName, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const auto owner = bus.interface()->isServiceRegistered(serviceName);
    if (!owner.isValid() || !owner.value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Open"));
    // Paths must be resolved on this side, while the sender's working folder is still known.
    call << normalisedArguments(arguments);
    // An error or a time-out comes back as an error message and gives false. True means Open() has
    // returned, not that the files are open.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QStringList SingleInstance::normalisedArguments(const QStringList &arguments)
{
    static const QRegularExpression hasScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    QStringList result;
    for (const QString &argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(u'-') || hasScheme.match(argument).hasMatch())
            result.append(argument);
        else
            result.append(QFileInfo(argument).absoluteFilePath());
    }
    return result;
}

// The arguments are captured by value because the queued call runs after this slot has returned;
// it is dropped if the object is destroyed first.
void SingleInstance::Open(const QStringList &arguments)
{
    // Answer the caller first: a handler may open a modal dialog (a link's
    // import confirmation), and a caller kept waiting past its time-out
    // would hand off again, or start as a second instance.
    QMetaObject::invokeMethod(this, [this, arguments] { emit openRequested(arguments); }, Qt::QueuedConnection);
}

} // namespace vesk
