/*
 * Keeps one light-or-dark preference in step with the desktop's settings portal over D-Bus. The
 * constructor subscribes to changes and sends one asynchronous read; the reply and later change
 * signals go through the same value parser into setPreference(), which emits only on a difference.
 * Until the reply comes, the remembered preference holds. Without a session bus the object settles
 * at once on no preference.
 */
#include "app/DesktopColorScheme.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace vesk {

ColorSchemePreference colorSchemeFromPortalValue(const QVariant &value)
{
    // Unwraps at most four layers, so a deeply nested value cannot hold the loop; what is left is
    // then judged by its type.
    QVariant inner = value;
    // Read() wraps the value in one more variant than ReadOne() does.
    for (int depth = 0; depth < 4 && inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>();
         ++depth)
        inner = inner.value<QDBusVariant>().variant();
    // A QDBusArgument is a compound value still in wire form, not a plain number.
    if (inner.userType() == qMetaTypeId<QDBusArgument>())
        return ColorSchemePreference::noPreference;
    bool ok = false;
    const uint number = inner.toUInt(&ok);
    // toUInt would accept the text "1" as 1, so strings are turned away by type.
    if (!ok || inner.typeId() == QMetaType::QString)
        return ColorSchemePreference::noPreference;
    switch (number) {
    case 1:
        return ColorSchemePreference::preferDark;
    case 2:
        return ColorSchemePreference::preferLight;
    default:
        return ColorSchemePreference::noPreference;
    }
}

bool appearanceIsDark(const QString &appearanceMode, ColorSchemePreference desktop)
{
    // The match is exact and case-sensitive: "Dark" falls through to the desktop's preference.
    if (appearanceMode == QLatin1String("dark"))
        return true;
    if (appearanceMode == QLatin1String("light"))
        return false;
    return desktop == ColorSchemePreference::preferDark;
}

ColorSchemePreference colorSchemeFromStored(const QVariant &value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok)
        return ColorSchemePreference::noPreference;
    // Listing the values keeps a stored number such as 7 from becoming an enum value that has no
    // name.
    switch (number) {
    case int(ColorSchemePreference::preferDark):
        return ColorSchemePreference::preferDark;
    case int(ColorSchemePreference::preferLight):
        return ColorSchemePreference::preferLight;
    default:
        return ColorSchemePreference::noPreference;
    }
}

DesktopColorScheme::DesktopColorScheme(QString service, ColorSchemePreference remembered, QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_preference(remembered)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        m_read = true;
        // Not emitted from the constructor: the caller reads preference().
        m_preference = ColorSchemePreference::noPreference;
        return;
    }
    // The slot's QDBusVariant parameter must have its type id before the
    // connection is made; in a process that has not used the type yet the
    // connection is refused without a word and changes are never followed.
    qRegisterMetaType<QDBusVariant>();
    // Subscribed before the read is sent, so a change made while the read is under way is still
    // heard.
    bus.connect(m_service, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceNamespace << colorSchemeKey;
    // The call gives up after 2000 milliseconds. As a child of this object the watcher goes with
    // it if no reply has come.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusMessage reply = w->reply();
        // No portal, an error or no answer in time: light, whatever was
        // remembered.
        const bool answered = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
        // Set before the preference, so a slot on preferenceChanged already finds hasRead() true.
        m_read = true;
        setPreference(answered ? colorSchemeFromPortalValue(reply.arguments().first())
                               : ColorSchemePreference::noPreference);
        w->deleteLater();
    });
}

void DesktopColorScheme::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // The portal announces every setting through this one signal, so others are filtered out here.
    if (group != appearanceNamespace || key != colorSchemeKey)
        return;
    setPreference(colorSchemeFromPortalValue(QVariant::fromValue(value)));
}

void DesktopColorScheme::setPreference(ColorSchemePreference preference)
{
    // If dark was remembered and the portal answers 1, nothing is emitted and the window is not
    // restyled for nothing.
    if (preference == m_preference)
        return;
    m_preference = preference;
    emit preferenceChanged(preference);
}

} // namespace vesk
