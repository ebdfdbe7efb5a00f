#pragma once

#include <QString>

namespace vesk {

// The application's reverse-domain identifier. It prefixes the keyring
// service names, the file log's queue label, the D-Bus names and the
// library-change notice.
inline const QString AppIdentifier = QStringLiteral("org.vesklore");

// The bundle identifier the log uses as its subsystem.
inline const QString BundleIdentifier = AppIdentifier + QStringLiteral(".Vesklore");

} // namespace vesk
