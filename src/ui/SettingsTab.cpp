/*
 * A constant table ties each settings tab to its raw name, label and symbol. The name, label and
 * icon functions index that table by the enumerator's value, while parsing a raw name and listing
 * the cases scan it from the top. The list of tabs to show is built separately, from a fixed order
 * plus the extension switches in Preferences.
 */
#include "ui/SettingsTab.h"

#include "library/support/AppExtension.h"
#include "library/support/Preferences.h"

namespace vesk {

namespace {

struct SettingsTabRow
{
    SettingsTab tab;
    const char *raw;
    const char *label;
    const char *icon;
};

// Rows must stand in the enum's declaration order, since rowOf uses the enumerator as the index:
// webSearch is 7 and must be row 7. A misplaced row still compiles but gives two tabs each other's
// texts.
constexpr SettingsTabRow kSettingsTabs[] = {
    {SettingsTab::general, "general", "General", "gearshape"},
    {SettingsTab::library, "library", "Library", "books.vertical"},
    {SettingsTab::ai, "ai", "AI", "sparkles.2"},
    {SettingsTab::agent, "agent", "Agent", "wrench.and.screwdriver"},
    {SettingsTab::audio, "audio", "Audio", "speaker.wave.2"},
    {SettingsTab::extensions, "extensions", "Extensions", "square.grid.2x2"},
    {SettingsTab::skills, "skills", "Skills", "hammer"},
    {SettingsTab::webSearch, "webSearch", "Web Search", "magnifyingglass.circle"},
    {SettingsTab::extensionNotes, "extensionNotes", "Notes", "note.text"},
    {SettingsTab::extensionTranslation, "extensionTranslation", "Translation", "translate"},
    {SettingsTab::extensionQuizCards, "extensionQuizCards", "Quiz Cards", "rectangle.on.rectangle.angled"},
};

const SettingsTabRow &rowOf(SettingsTab tab) { return kSettingsTabs[int(tab)]; }

} // namespace

QString toRawValue(SettingsTab tab) { return QString::fromLatin1(rowOf(tab).raw); }

template<> std::optional<SettingsTab> fromRawValue<SettingsTab>(const QString &raw)
{
    // The match is exact and case-sensitive, so "websearch" finds no row.
    for (const SettingsTabRow &row : kSettingsTabs)
        if (raw == QLatin1String(row.raw))
            return row.tab;
    return std::nullopt;
}

template<> QList<SettingsTab> allCases<SettingsTab>()
{
    QList<SettingsTab> out;
    for (const SettingsTabRow &row : kSettingsTabs)
        out << row.tab;
    return out;
}

QString settingsTabLabel(SettingsTab tab) { return QString::fromLatin1(rowOf(tab).label); }
QString settingsTabIcon(SettingsTab tab) { return QString::fromLatin1(rowOf(tab).icon); }

QList<SettingsTab> computeVisibleSettingsTabs()
{
    // Here skills comes before extensions, unlike in the enum. A new tab added to the table alone
    // is not shown until it is listed here.
    QList<SettingsTab> tabs{SettingsTab::general, SettingsTab::library, SettingsTab::ai,        SettingsTab::agent,
                            SettingsTab::audio,   SettingsTab::skills,  SettingsTab::extensions};
    const Preferences &prefs = Preferences::shared();
    if (prefs.isPluginEnabled(AppExtension::notes))
        tabs << SettingsTab::extensionNotes;
    if (prefs.isPluginEnabled(AppExtension::translation))
        tabs << SettingsTab::extensionTranslation;
    if (prefs.isPluginEnabled(AppExtension::quizCards))
        tabs << SettingsTab::extensionQuizCards;
    tabs << SettingsTab::webSearch;
    return tabs;
}

} // namespace vesk
