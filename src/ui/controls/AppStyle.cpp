#include "ui/controls/AppStyle.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

#include "ui/VeskStyle.h"

namespace vesk {

void applyAppStyle(bool dark)
{
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(dark ? style::darkPalette() : style::lightPalette());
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
