// "vesk-post-notice SOURCE OPERATION MESSAGE": posts the library-change
// notice on the session bus for `vesk`, which after a write runs this
// rather than link Qt D-Bus (and libdbus with what it pulls in) into every
// start of every command. Exit 0 sent, 1 no session bus, 2 bad arguments.

#include "library/support/LibraryChangeNotice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() != 3) {
        std::fputs("usage: vesk-post-notice SOURCE OPERATION MESSAGE\n", stderr);
        return 2;
    }
    const QVariantMap userInfo{{QStringLiteral("source"), arguments.at(0)},
                               {QStringLiteral("operation"), arguments.at(1)},
                               {QStringLiteral("message"), arguments.at(2)}};
    if (!vesk::postLibraryChange(userInfo))
        return 1;
    // The signal leaves from the bus connection's own thread; a blocking
    // round trip behind it makes sure it is out before the program exits.
    QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    (void)QDBusConnection::sessionBus().call(ping, QDBus::Block, 2000);
    return 0;
}
