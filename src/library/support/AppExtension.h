#pragma once

#include "library/support/RawValue.h"

namespace vesk {

// The optional panels the user switches on and off in the settings. The
// preferences keep them as raw values in "explicitlyToggledPlugins" and
// "disabledPlugins"; quizCards keeps its earlier raw value "flashcards".
enum class AppExtension { notes, translation, quizCards };

[[nodiscard]] QString toRawValue(AppExtension extension);
template <>
[[nodiscard]] std::optional<AppExtension> fromRawValue<AppExtension>(const QString &raw);
template <>
[[nodiscard]] QList<AppExtension> allCases<AppExtension>();

[[nodiscard]] QString title(AppExtension extension);
// Symbol name (see the icon helper).
[[nodiscard]] QString icon(AppExtension extension);
[[nodiscard]] QString extensionDescription(AppExtension extension);

} // namespace vesk
