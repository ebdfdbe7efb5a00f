#pragma once

#include "ui/ViewEnumerations.h"

namespace vesk {

// Installs the Fusion style and our light or dark palette on the running
// application. Main thread; needs a QApplication.
void applyAppStyle(bool dark);

// Light or dark for a stored appearance choice; "system" is light here; the
// window's appearance controller resolves it from the desktop.
[[nodiscard]] bool appearanceIsDark(AppearanceMode mode);

} // namespace vesk
