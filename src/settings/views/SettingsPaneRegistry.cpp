#include "settings/views/SettingsPaneRegistry.h"

#include "ui/controls/PlaceholderPanel.h"
#include "library/support/Preferences.h"
#include "settings/views/SettingsForm.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

namespace {

// The quiz defaults, as the quiz settings page binds them.
struct QuizBindingRow
{
    const char *key;
    const char *label;
    QVariant defaultValue;
};

QList<QuizBindingRow> quizBindingRows()
{
    return {
        {"quizCard_targetRetention", "Target retention", QVariant(0.9)},
        {"quizCard_maxInterval", "Maximum interval (days)", QVariant(qint64(36500))},
        {"quizCard_dailyNewLimit", "New cards per day", QVariant(qint64(20))},
        {"quizCard_ratingButtonCount", "Rating buttons", QVariant(qint64(2))},
        {"quizCard_leechThreshold", "Leech threshold", QVariant(qint64(6))},
        {"quizCard_autoSuspendLeech", "Suspend leeches", QVariant(true)},
    };
}

QWidget *quizPlaceholder(const SettingsPaneContext &context, QWidget *parent)
{
    auto *pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("quizCardSettingsPlaceholder"));
    QVBoxLayout *column = settings_form::makeColumn(pane);
    QFormLayout *form = settings_form::addSection(column, QStringLiteral("Quiz Cards"));
    const QList<QuizBindingRow> rows = quizBindingRows();
    for (const SettingBinding &binding : context.quizCardBindings) {
        QString label = binding.key;
        for (const QuizBindingRow &row : rows)
            if (binding.key == QLatin1String(row.key))
                label = QString::fromLatin1(row.label);
        const QVariant stored = Preferences::shared().hasStoredValue(binding.key)
                                    ? Preferences::shared().value(binding.key)
                                    : binding.defaultValue;
        form->addRow(label, settings_form::secondaryValue(stored.toString(), pane));
    }
    form->addRow(settings_form::caption(QStringLiteral("The quiz settings page is not available yet."), pane));
    return pane;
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
    if (it == m_factories.cend() || !*it)
        return nullptr;
    return (*it)(context, parent);
}

QWidget *SettingsPaneRegistry::makePlaceholder(SettingsTab tab, const SettingsPaneContext &context, QWidget *parent)
{
    if (tab == SettingsTab::extensionQuizCards)
        return quizPlaceholder(context, parent);
    auto *panel = new PlaceholderPanel(settingsTabIcon(tab), settingsTabLabel(tab),
                                       QStringLiteral("These settings are not available yet."), parent);
    panel->setBackgroundRole(QPalette::Window);
    panel->setObjectName(QStringLiteral("settingsPlaceholder.") + toRawValue(tab));
    return panel;
}

} // namespace vesk
