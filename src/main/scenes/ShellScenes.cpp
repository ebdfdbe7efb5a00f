// Screenshot scenes of the shell's own popovers.
#include "../ScreenshotScenes.h"

#include "ui/controls/FontPickerPopover.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"

#include <algorithm>

namespace vesk {
namespace shell_scenes {

// The font picker open below the window's top, on a chosen family.
void showFontPicker(AppDelegate &delegate)
{
    MainWindow *window = delegate.mainWindow();
    if (!window)
        return;
    auto *picker = new FontPickerPopover(window);
    const QStringList families = picker->filteredFamilies();
    if (!families.isEmpty())
        picker->setFontName(families.value(std::min<qsizetype>(2, families.size() - 1)));
    picker->setFontSize(14);
    picker->popup(QPoint(window->width() - picker->width() - 40, 90));
}

const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("font-picker"), .withDocuments = true, .apply = showFontPicker},
}};

} // namespace shell_scenes
} // namespace vesk
