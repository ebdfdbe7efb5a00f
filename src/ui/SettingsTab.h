#pragma once

// The settings window's tabs, in their order, with the label and symbol
// each shows. The raw values are the case names; they travel in the
// settings-navigation notice ("tab").

#include "library/support/RawValue.h"

#include <QList>
#include <QString>

namespace vesk {

enum class SettingsTab {
    general,
    library,
    ai,
    agent,
    audio,
    extensions,
    skills,
    webSearch,
    extensionNotes,
    extensionTranslation,
    extensionQuizCards,
};

[[nodiscard]] QString toRawValue(SettingsTab tab);
template<> [[nodiscard]] std::optional<SettingsTab> fromRawValue<SettingsTab>(const QString &raw);
template<> [[nodiscard]] QList<SettingsTab> allCases<SettingsTab>();

[[nodiscard]] QString settingsTabLabel(SettingsTab tab);
[[nodiscard]] QString settingsTabIcon(SettingsTab tab);

// The tabs the settings window shows: general, library, ai, agent, audio,
// skills, extensions, one per enabled extension, then webSearch. Reads the
// extension switches.
[[nodiscard]] QList<SettingsTab> computeVisibleSettingsTabs();

} // namespace vesk
