/*
 * Swaps the four home variables of the process for folders under a temporary directory on
 * construction, and puts the saved values back on destruction.
 */
#include "support/TempHome.h"

#include <QDir>
#include <QtGlobal>

namespace vesk::test {

namespace {
constexpr const char *kVars[4] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
}

TempHome::TempHome()
{
    for (int i = 0; i < 4; ++i) {
        m_saved[i] = {kVars[i], qgetenv(kVars[i]), qEnvironmentVariableIsSet(kVars[i])};
    }
    const QString home = m_dir.path();
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
}

TempHome::~TempHome()
{
    // An unset variable and an empty one both read as an empty value, so wasSet decides between
    // setting and removing; an unset one must not come back as empty.
    for (const auto &s : m_saved) {
        if (s.wasSet)
            qputenv(s.name, s.value);
        else
            qunsetenv(s.name);
    }
}

QString sourceDir()
{
    const QString fromEnv = qEnvironmentVariable("VESK_SOURCE_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStringLiteral(VESK_SOURCE_DIR_FALLBACK);
}

} // namespace vesk::test
