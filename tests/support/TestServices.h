// Tests that need a service of scripts/test-env (the session bus, the
// Secret Service keyring, mutool): run outside it, they skip; run under it
// (VESK_TEST_ENV is set), a missing service is a failure, since the test
// command is meant to provide it and a skip there would hide a broken setup.
#pragma once

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStandardPaths>
#include <QString>

namespace vesk::test {

inline bool underTestEnvironment()
{
    return qEnvironmentVariableIsSet("VESK_TEST_ENV");
}

inline bool sessionBusAvailable()
{
    return QDBusConnection::sessionBus().isConnected();
}

// The Secret Service answers on the session bus. Only the throwaway keyring
// of scripts/test-env counts: a test must never write into the user's own.
inline bool keyringAvailable()
{
    if (!underTestEnvironment())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()
           && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
}

inline bool programAvailable(const char *name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

} // namespace vesk::test

// Use at the top of a test body or SetUp: skips or fails as described above.
#define VESK_REQUIRE_SERVICE(available, what)                                              \
    do {                                                                                   \
        if (!(available)) {                                                                \
            if (::vesk::test::underTestEnvironment())                                      \
                GTEST_FAIL() << "scripts/test-env should provide " << (what);              \
            GTEST_SKIP() << "needs " << (what) << " (run under scripts/test-env)";         \
        }                                                                                  \
    } while (false)
