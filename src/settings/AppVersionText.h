#pragma once

// The version line of the General settings pane: "<version> (<build>)",
// with an em dash for a part that is missing.

#include <QString>

#include <optional>

namespace vesk {

// An absent or empty part shows as "—".
[[nodiscard]] QString versionText(const std::optional<QString> &version, const std::optional<QString> &build);
// The build id compiled in (the source's short commit id), none when the
// tree was built outside version control.
[[nodiscard]] std::optional<QString> compiledBuildId();
// The application's version (QCoreApplication::applicationVersion()) and
// the compiled build id.
[[nodiscard]] QString applicationVersionText();

} // namespace vesk
