#pragma once

// The desktop's light or dark preference, read from the XDG settings portal
// (org.freedesktop.appearance color-scheme) on the session bus and followed
// through its SettingChanged signal. No portal, or no preference: light.
// Main thread; the first read is asynchronous so launch never waits on it,
// and until it answers the scheme is the one the desktop last reported
// (given by the caller, who keeps it between runs), so the first frame is
// already in the desktop's appearance.

#include <QObject>
#include <QString>
#include <QDBusVariant>
#include <QVariant>

namespace vesk {

enum class ColorSchemePreference { noPreference = 0, preferDark = 1, preferLight = 2 };

// The portal's value (a uint, possibly wrapped in D-Bus variants) as a
// preference; anything unreadable is no preference.
[[nodiscard]] ColorSchemePreference colorSchemeFromPortalValue(const QVariant &value);

// A preference kept as a number (the portal's own values); anything else is
// no preference.
[[nodiscard]] ColorSchemePreference colorSchemeFromStored(const QVariant &value);

// Whether the window is dark for an "appearanceMode" value: "dark" and
// "light" decide; "system", empty and any other text follow the desktop.
[[nodiscard]] bool appearanceIsDark(const QString &appearanceMode, ColorSchemePreference desktop);

class DesktopColorScheme final : public QObject
{
    Q_OBJECT
public:
    static inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
    static inline const QString colorSchemeKey = QStringLiteral("color-scheme");
    // The setting that keeps the desktop's last answer between runs.
    static inline const QString rememberedSettingKey = QStringLiteral("desktopColorScheme");

    // `service` is the portal's bus name (tests run their own); `remembered`
    // is what it answered last time, held until it answers now.
    explicit DesktopColorScheme(QString service = portalService,
                                ColorSchemePreference remembered = ColorSchemePreference::noPreference,
                                QObject *parent = nullptr);

    [[nodiscard]] ColorSchemePreference preference() const { return m_preference; }
    // Whether the first read has answered (or failed).
    [[nodiscard]] bool hasRead() const { return m_read; }

signals:
    void preferenceChanged(vesk::ColorSchemePreference preference);

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void setPreference(ColorSchemePreference preference);

    QString m_service;
    ColorSchemePreference m_preference = ColorSchemePreference::noPreference;
    bool m_read = false;
};

} // namespace vesk
