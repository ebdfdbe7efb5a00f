// The other process of the bus tests.
//   bus_helper handoff <service> <args...>   exit 0 when the instance took them, 3 when none answered
//   bus_helper claim <service>               exit 0 when the name was free, 4 when it is held
//   bus_helper notify <key=value...>         sends the library-change notice
#include "app/LibraryChangeNotice.h"
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() >= 2 && args[0] == QLatin1String("handoff"))
        return vesk::SingleInstance::handOff(args.mid(2), args[1]) ? 0 : 3;
    if (args.size() == 2 && args[0] == QLatin1String("claim")) {
        vesk::SingleInstance instance(args[1]);
        return instance.claim() ? 0 : 4;
    }
    if (!args.isEmpty() && args[0] == QLatin1String("notify")) {
        QVariantMap info;
        for (const QString &pair : args.mid(1)) {
            const qsizetype eq = pair.indexOf(u'=');
            info.insert(pair.left(eq), pair.mid(eq + 1));
        }
        if (!vesk::postLibraryChange(info))
            return 5;
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"))); // flushes the signal
        return 0;
    }
    return 2;
}
