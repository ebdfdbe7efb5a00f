/*
 * Reads and writes the settings file through a QSettings object made for each call, so nothing is
 * cached here between calls. A key missing from the file falls back to the registered defaults,
 * and the typed getters add a second fallback for values of the wrong type. Writes reach the file
 * before changed() is emitted.
 */
#include "app/ShellSettings.h"

#include <QHash>
#include <QSettings>
#include <QStandardPaths>

namespace vesk {
namespace {

// A key that is neither stored nor listed here reads as an invalid QVariant.
const QHash<QString, QVariant> &registeredDefaults()
{
    static const QHash<QString, QVariant> defaults{
        {QStringLiteral("globalFontFamily"), QStringLiteral("system")},
        {QStringLiteral("globalFontSize"), 14.0},
        {QStringLiteral("appearanceMode"), QStringLiteral("system")},
        {QStringLiteral("sidebarMode"), QStringLiteral("thumbnails")},
        {QStringLiteral("compressionQuality"), QStringLiteral("medium")},
    };
    return defaults;
}

} // namespace

ShellSettings &ShellSettings::instance()
{
    static ShellSettings settings;
    return settings;
}

QString ShellSettings::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + QStringLiteral("/Vesklore/Vesklore.conf");
}

QVariant ShellSettings::value(const QString &key) const
{
    QSettings settings(filePath(), QSettings::IniFormat);
    // Testing for the key, not for a usable value, lets a stored empty text win over the default.
    if (settings.contains(key))
        return settings.value(key);
    return registeredDefaults().value(key);
}

void ShellSettings::setValue(const QString &key, const QVariant &value)
{
    {
        // The inner block syncs and closes the settings before the signal, so a slot that reads
        // the key back gets the new value. The signal is sent even when the value is the same as
        // before.
        QSettings settings(filePath(), QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
    }
    emit changed(key);
}

void ShellSettings::remove(const QString &key)
{
    {
        QSettings settings(filePath(), QSettings::IniFormat);
        settings.remove(key);
        settings.sync();
    }
    // A listener that reads the key now gets its registered default, if it has one.
    emit changed(key);
}

QStringList ShellSettings::stringList(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QVariantList) {
        // Elements that are not texts are dropped: "a", 3, "b" gives "a", "b".
        QStringList out;
        for (const QVariant &e : v.toList())
            if (e.typeId() == QMetaType::QString)
                out.append(e.toString());
        return out;
    }
    // INI stores a one-element list as a plain text.
    if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
        return {v.toString()};
    return {};
}

QString ShellSettings::globalFontFamily() const
{
    const QVariant v = value(QStringLiteral("globalFontFamily"));
    return v.typeId() == QMetaType::QString ? v.toString() : QStringLiteral("system");
}

double ShellSettings::globalFontSize() const
{
    bool ok = false;
    const double size = value(QStringLiteral("globalFontSize")).toDouble(&ok);
    return ok && size > 0 ? size : 14.0;
}

QString ShellSettings::appearanceMode() const
{
    const QVariant v = value(QStringLiteral("appearanceMode"));
    return v.typeId() == QMetaType::QString ? v.toString() : QStringLiteral("system");
}

} // namespace vesk
