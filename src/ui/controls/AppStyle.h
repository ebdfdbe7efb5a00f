#pragma once

#include "ui/ViewEnumerations.h"

namespace vesk {

// Installs the application's style (Fusion with our overflow chevrons),
// once, and our light or dark palette on the running application. Main
// thread; needs a QApplication.
void applyAppStyle(bool dark);

// Whether the application's style is the one applyAppStyle installs.
[[nodiscard]] bool appStyleInstalled();

// Light or dark for a stored appearance choice; "system" is light here; the
// window's appearance controller resolves it from the desktop.
[[nodiscard]] bool appearanceIsDark(AppearanceMode mode);

} // namespace vesk
