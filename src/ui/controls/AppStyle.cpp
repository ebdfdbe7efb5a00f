#include "ui/controls/AppStyle.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"

namespace vesk {

namespace {

// Fusion, but the overflow buttons of menu bars and toolbars draw our
// chevrons: Fusion's own are image files, and the first image file read
// loads every image format plugin, which the menu bar would otherwise do
// while the window is being made.
class AppStyle final : public QProxyStyle
{
public:
    explicit AppStyle(QStyle *fusion) : QProxyStyle(fusion) { setObjectName(QStringLiteral("VeskAppStyle")); }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const override
    {
        if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) {
            const QPalette palette = widget ? widget->palette() : option ? option->palette : QApplication::palette();
            return symbols::icon(icon == SP_ToolBarHorizontalExtensionButton ? QStringLiteral("chevron.right")
                                                                             : QStringLiteral("chevron.down"),
                                 palette.color(QPalette::WindowText), 16);
        }
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

} // namespace

void applyAppStyle(bool dark)
{
    if (!appStyleInstalled())
        if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(new AppStyle(fusion));
    QApplication::setPalette(dark ? style::darkPalette() : style::lightPalette());
}

bool appStyleInstalled()
{
    return qApp && dynamic_cast<AppStyle *>(QApplication::style());
}

bool appearanceIsDark(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::light: return false;
    case AppearanceMode::dark: return true;
    case AppearanceMode::system: break;
    }
    // Qt 6.4 has no colour-scheme hint; the shell's appearance controller
    // reads the desktop's choice from the settings portal. Light until then.
    return false;
}

} // namespace vesk
