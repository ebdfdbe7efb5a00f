/*
 * Keeps one factory per settings tab in a hash and runs it whenever a pane is asked for, so no
 * pane is kept here. A null result from makePane() is the caller's cue to use makePlaceholder()
 * instead.
 */
#include "settings/views/SettingsPaneRegistry.h"

#include "ui/controls/PlaceholderPanel.h"


namespace vesk {

namespace {

// The quiz defaults, as the quiz settings page binds them.
struct QuizBindingRow
{
    const char *key;
    QVariant defaultValue;
};

// The order here is the order of the bindings handed to the pane. Whole numbers are wrapped as
// qint64, so their variants hold a 64-bit integer and not an int.
QList<QuizBindingRow> quizBindingRows()
{
    return {
        {"quizCard_targetRetention", QVariant(0.9)},
        {"quizCard_maxInterval", QVariant(qint64(36500))},
        {"quizCard_dailyNewLimit", QVariant(qint64(20))},
        {"quizCard_ratingButtonCount", QVariant(qint64(2))},
        {"quizCard_leechThreshold", QVariant(qint64(6))},
        {"quizCard_autoSuspendLeech", QVariant(true)},
    };
}

} // namespace

QList<SettingBinding> quizCardSettingBindings()
{
    QList<SettingBinding> bindings;
    for (const QuizBindingRow &row : quizBindingRows())
        bindings << SettingBinding{QString::fromLatin1(row.key), row.defaultValue};
    return bindings;
}

SettingsPaneRegistry &SettingsPaneRegistry::shared()
{
    // Constructed at the first call, so registration does not depend on the order of static
    // initialisation.
    static SettingsPaneRegistry registry;
    return registry;
}

void SettingsPaneRegistry::registerPane(SettingsTab tab, Factory factory)
{
    m_factories.insert(tab, std::move(factory));
}

void SettingsPaneRegistry::unregisterPane(SettingsTab tab) { m_factories.remove(tab); }

QWidget *SettingsPaneRegistry::makePane(SettingsTab tab, const SettingsPaneContext &context, QWidget *parent) const
{
    const auto it = m_factories.constFind(tab);
    // An empty std::function counts as no factory, since calling it would throw.
    if (it == m_factories.cend() || !*it)
        return nullptr;
    return (*it)(context, parent);
}

QWidget *SettingsPaneRegistry::makePlaceholder(SettingsTab tab, const SettingsPaneContext &, QWidget *parent)
{
    auto *panel = new PlaceholderPanel(settingsTabIcon(tab), settingsTabLabel(tab),
                                       QStringLiteral("These settings are not available yet."), parent);
    panel->setBackgroundRole(QPalette::Window);
    // The tab's raw value ends the object name, so each tab's placeholder can be found by name.
    panel->setObjectName(QStringLiteral("settingsPlaceholder.") + toRawValue(tab));
    return panel;
}

} // namespace vesk
