#pragma once

#include <QString>

namespace vesk {

// The data folder: "Vesklore" in the current user's home folder. Recomputed
// from HOME on every call (tests point HOME elsewhere); never created here.
[[nodiscard]] QString dataFolderPath();

} // namespace vesk
