/*
 * Builds the settings page for translation and moves its choices between the widgets, a set of
 * members and the preferences. A picked language is written at once, while the toggle, provider
 * and model stay in members until saveProviderSelection() runs as the page disappears. A change of
 * toggle, provider or key store goes through refreshLLMSection(), which rebuilds both LLM pickers
 * from those members. During such a rebuild m_filling is set, so the pickers' own signals are not
 * taken for choices by the user.
 */
#include "translation/views/TranslationSettingsView.h"

#include "VeskAI/ConfiguredProviderStore.h"
#include "VeskAI/ProviderRegistry.h"
#include "library/support/Preferences.h"
#include "translation/TranslationViewModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Reads the chat's own key, not the translation one, because the "Using" row describes what the
// chat is set to.
QString chatProviderId(const Preferences &prefs)
{
    return prefs.stringValue(prefkeys::aiProvider, Preferences::defaultAIProvider());
}

// Coloured through a palette role instead of a fixed colour, so the text follows a change of
// palette.
QLabel *secondaryLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

// A form row that can be shown and hidden as one widget.
QWidget *formRow(const QString &label, QWidget *field, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QFormLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // addRow() moves the field under the row widget, whatever parent it was created with; that is
    // why hiding the row hides the field too.
    layout->addRow(label, field);
    return row;
}

} // namespace

TranslationSettingsView::TranslationSettingsView(ai::ConfiguredProviderStore &store, QWidget *parent,
                                                 Preferences *preferences, ai::ProviderRegistry *registry)
    : SettingsPane(parent), m_store(store), m_preferences(preferences), m_registry(registry)
{
    // The constructor's parameters hide the accessors of the same name and may be null. Going
    // through this-> reaches the accessors, which fall back to the shared objects.
    Preferences &prefs = this->preferences();
    m_sourceLang = prefs.translationSourceLang();
    m_targetLang = prefs.translationTargetLang();
    // The toggle has no stored flag of its own: it is on exactly when the provider key is absent,
    // a state saveProviderSelection() produces by removing the key.
    m_useChatDefault = !prefs.hasStoredValue(TranslationViewModel::providerKey);
    m_providerId = TranslationViewModel::translationProviderId(prefs);
    m_model = TranslationViewModel::translationModelId(prefs, this->registry());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto *languages = new QGroupBox(tr("Default Languages"), this);
    auto *languageForm = new QFormLayout(languages);
    m_sourcePicker = new QComboBox(languages);
    for (TranslationLanguage language : allCases<TranslationLanguage>())
        m_sourcePicker->addItem(displayName(language), id(language));
    m_sourcePicker->setCurrentIndex(m_sourcePicker->findData(id(m_sourceLang)));
    languageForm->addRow(tr("Source Language"), m_sourcePicker);
    m_targetPicker = new QComboBox(languages);
    for (TranslationLanguage language : targetLanguages())
        m_targetPicker->addItem(displayName(language), id(language));
    // A stored "auto" target is kept but has no option to show.
    m_targetPicker->setCurrentIndex(m_targetPicker->findData(id(m_targetLang)));
    languageForm->addRow(tr("Target Language"), m_targetPicker);
    languageForm->addRow(secondaryLabel(tr("Used by the translation panel when selected text is sent for translation."),
                                        languages));
    layout->addWidget(languages);
    // Connected after the stored language has been selected, so opening the page writes nothing
    // back.
    connect(m_sourcePicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        const std::optional<TranslationLanguage> language =
            fromRawValue<TranslationLanguage>(m_sourcePicker->itemData(index).toString());
        // With no current item the index is -1 and itemData() is invalid. Text that maps to no
        // language leaves both the member and the preference as they were.
        if (!language)
            return;
        m_sourceLang = *language;
        this->preferences().setValue(prefkeys::translationSourceLang, toRawValue(*language));
    });
    connect(m_targetPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        const std::optional<TranslationLanguage> language =
            fromRawValue<TranslationLanguage>(m_targetPicker->itemData(index).toString());
        if (!language)
            return;
        m_targetLang = *language;
        this->preferences().setValue(prefkeys::translationTargetLang, toRawValue(*language));
    });

    auto *llm = new QGroupBox(tr("Translation LLM"), this);
    auto *llmLayout = new QVBoxLayout(llm);
    m_toggle = new QCheckBox(tr("Use Chat default"), llm);
    m_toggle->setChecked(m_useChatDefault);
    llmLayout->addWidget(m_toggle);
    m_using = secondaryLabel(QString(), llm);
    m_usingRow = formRow(tr("Using"), m_using, llm);
    // The whole row in the secondary style, its label included.
    if (auto *form = qobject_cast<QFormLayout *>(m_usingRow->layout()))
        if (QWidget *label = form->labelForField(m_using))
            label->setForegroundRole(QPalette::PlaceholderText);
    llmLayout->addWidget(m_usingRow);
    m_noProvider = secondaryLabel(tr("Configure a provider in AI Providers first."), llm);
    llmLayout->addWidget(m_noProvider);
    m_providerPicker = new QComboBox(llm);
    m_providerRow = formRow(tr("Provider"), m_providerPicker, llm);
    llmLayout->addWidget(m_providerRow);
    m_modelPicker = new QComboBox(llm);
    m_modelRow = formRow(tr("Model"), m_modelPicker, llm);
    llmLayout->addWidget(m_modelRow);
    layout->addWidget(llm);
    layout->addStretch(1);

    // Changes memory and visibility but stores nothing. m_providerId and m_model survive flipping
    // the toggle back and forth, and the state at the time the page disappears is what gets saved.
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        m_useChatDefault = on;
        refreshLLMSection();
    });
    connect(m_providerPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling || index < 0)
            return;
        m_providerId = m_providerPicker->itemData(index).toString();
        const std::optional<ai::ProviderInfo> info = this->registry().provider(m_providerId);
        // The old model belonged to another provider, so the choice restarts at the new provider's
        // default. It has to be set before the refresh, which selects m_model in the refilled
        // model picker. An id the registry does not know leaves the model empty.
        m_model = info ? info->defaultModelId : QString();
        refreshLLMSection();
    });
    connect(m_modelPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling || index < 0)
            return;
        m_model = m_modelPicker->itemData(index).toString();
    });
    connect(&m_store, &ai::ConfiguredProviderStore::changed, this, &TranslationSettingsView::refreshLLMSection);
    refreshLLMSection();
}

// The preferences must still exist at this point, because disappearing can save into them and the
// page holds them by plain pointer.
TranslationSettingsView::~TranslationSettingsView()
{
    // The base's destructor can no longer reach paneWillDisappear().
    disappear();
}

Preferences &TranslationSettingsView::preferences() const
{
    return m_preferences ? *m_preferences : Preferences::shared();
}

ai::ProviderRegistry &TranslationSettingsView::registry() const
{
    return m_registry ? *m_registry : ai::ProviderRegistry::shared();
}

QString TranslationSettingsView::usingText() const
{
    // Does not consult the stored translation keys: after the toggle is switched on they stay in
    // the preferences until the page disappears, and would name the earlier choice.
    const Preferences &prefs = preferences();
    const QString providerId = chatProviderId(prefs);
    const std::optional<ai::ProviderInfo> info = registry().provider(providerId);
    // The model translation uses with the toggle on: the translation keys
    // are absent then, so the chat provider's default, not "aiModel".
    const QString modelId = TranslationViewModel::modelIdFor(providerId, QString(), registry());
    // Ids stand in for names that cannot be found. A provider shown as "A" with model id "m1"
    // listed as "Model 1" gives "A / Model 1"; if "m1" is not in the list, the result is "A / m1".
    QString modelName = modelId;
    if (info) {
        for (const ai::ModelInfo &model : info->models) {
            if (model.id == modelId) {
                modelName = model.name;
                break;
            }
        }
    }
    return (info ? info->displayName : providerId) + QStringLiteral(" / ") + modelName;
}

void TranslationSettingsView::refreshLLMSection()
{
    // Must be set before the pickers are cleared. The first item added to an empty combo box
    // becomes current and emits currentIndexChanged, which would otherwise replace m_providerId
    // with the first configured provider before the right one is looked up.
    m_filling = true;
    const QList<ai::ProviderInfo> configured = m_store.configuredProviders();
    m_usingRow->setVisible(m_useChatDefault);
    m_using->setText(usingText());
    // Until the store's first read (on a worker) lands, its empty set is
    // not "no provider".
    m_noProvider->setText(m_store.hasRead() ? tr("Configure a provider in AI Providers first.")
                                            : tr("Reading the keys from the keyring…"));
    // With the toggle on, the "Using" row stands alone. With it off, either this notice or the
    // provider row appears, depending on whether the configured list is empty.
    m_noProvider->setVisible(!m_useChatDefault && configured.isEmpty());
    m_providerRow->setVisible(!m_useChatDefault && !configured.isEmpty());
    m_providerPicker->clear();
    for (const ai::ProviderInfo &provider : configured)
        m_providerPicker->addItem(provider.displayName, provider.id);
    // A provider missing from the configured list gives index -1 and a blank picker, but
    // m_providerId keeps its value, so it is still there when the store later reports that
    // provider.
    m_providerPicker->setCurrentIndex(m_providerPicker->findData(m_providerId));
    fillModels();
    // Depends on the registry knowing the provider, not on that provider being among the
    // configured ones.
    m_modelRow->setVisible(!m_useChatDefault && !configured.isEmpty() && registry().provider(m_providerId));
    m_filling = false;
}

// Relies on the caller having set m_filling; without it the first model added would overwrite
// m_model. A model the provider does not list leaves the picker blank and m_model unchanged.
void TranslationSettingsView::fillModels()
{
    m_modelPicker->clear();
    if (const std::optional<ai::ProviderInfo> info = registry().provider(m_providerId)) {
        for (const ai::ModelInfo &model : info->models)
            m_modelPicker->addItem(model.name, model.id);
    }
    m_modelPicker->setCurrentIndex(m_modelPicker->findData(m_model));
}

void TranslationSettingsView::saveProviderSelection()
{
    Preferences &prefs = preferences();
    // The keys are removed, not written empty, because the constructor reads the absence of the
    // provider key as "toggle on".
    if (m_useChatDefault) {
        prefs.remove(TranslationViewModel::providerKey);
        prefs.remove(TranslationViewModel::modelKey);
        return;
    }
    // Saves the members, not what the pickers show, so an id without a matching entry is kept.
    prefs.setValue(TranslationViewModel::providerKey, m_providerId);
    prefs.setValue(TranslationViewModel::modelKey, m_model);
}

void TranslationSettingsView::paneWillDisappear()
{
    saveProviderSelection();
}

} // namespace vesk
