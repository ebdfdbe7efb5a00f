#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vesk {

// The settings the shell's views read, over the same INI file and keys as
// the shared preferences store (config folder, "Vesklore/Vesklore.conf"),
// with the registered defaults of the keys read here. Main thread.
//
// Stand-in: once the shared preferences store exists, this forwards to it.
class ShellSettings final : public QObject
{
    Q_OBJECT
public:
    static ShellSettings &instance();

    // The file the settings live in (under the current HOME's config folder).
    [[nodiscard]] static QString filePath();

    [[nodiscard]] QVariant value(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // A missing or non-list value reads as empty.
    [[nodiscard]] QStringList stringList(const QString &key) const;
    // "globalFontFamily", default "system".
    [[nodiscard]] QString globalFontFamily() const;
    // "globalFontSize", default 14; a value that is not a number reads as 14.
    [[nodiscard]] double globalFontSize() const;
    // "appearanceMode", default "system".
    [[nodiscard]] QString appearanceMode() const;

signals:
    // Any key written through this object (the desktop equivalent of the
    // user-defaults change notification).
    void changed(const QString &key);

private:
    ShellSettings() = default;
};

} // namespace vesk
