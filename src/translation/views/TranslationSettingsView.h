#pragma once

// The settings page of the translation extension. "Default Languages":
// the source and target pickers, each stored at once under
// "translationSourceLang" / "translationTargetLang". "Translation LLM":
// the "Use Chat default" toggle; while on, a "Using" row naming the chat's
// provider and the model translation then uses (the provider's default);
// while off, the configured providers and the chosen provider's models.
// The provider and model are stored when the page disappears (another tab,
// the window closing, the application quitting): both keys removed while
// the toggle is on, else both written, the empty text included.
//
// Main thread only.

#include "settings/views/SettingsPane.h"

#include "library/support/TranslationLanguage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QWidget;

namespace vesk {

class Preferences;

namespace ai {
class ConfiguredProviderStore;
class ProviderRegistry;
}

class TranslationSettingsView final : public SettingsPane
{
    Q_OBJECT
public:
    // preferences and registry null: the shared ones.
    explicit TranslationSettingsView(ai::ConfiguredProviderStore &store, QWidget *parent = nullptr,
                                     Preferences *preferences = nullptr, ai::ProviderRegistry *registry = nullptr);
    ~TranslationSettingsView() override;

    [[nodiscard]] TranslationLanguage sourceLang() const { return m_sourceLang; }
    [[nodiscard]] TranslationLanguage targetLang() const { return m_targetLang; }
    [[nodiscard]] bool useChatDefault() const { return m_useChatDefault; }
    [[nodiscard]] const QString &providerId() const { return m_providerId; }
    [[nodiscard]] const QString &model() const { return m_model; }

    // The "Using" row's value: provider name, " / ", model name.
    [[nodiscard]] QString usingText() const;
    void saveProviderSelection();

    [[nodiscard]] QComboBox *sourcePicker() const { return m_sourcePicker; }
    [[nodiscard]] QComboBox *targetPicker() const { return m_targetPicker; }
    [[nodiscard]] QCheckBox *useChatDefaultToggle() const { return m_toggle; }
    [[nodiscard]] QLabel *usingLabel() const { return m_using; }
    [[nodiscard]] QLabel *noProviderLabel() const { return m_noProvider; }
    [[nodiscard]] QComboBox *providerPicker() const { return m_providerPicker; }
    [[nodiscard]] QComboBox *modelPicker() const { return m_modelPicker; }
    [[nodiscard]] QWidget *providerRow() const { return m_providerRow; }
    [[nodiscard]] QWidget *modelRow() const { return m_modelRow; }

protected:
    void paneWillDisappear() override;

private:
    void refreshLLMSection();
    void fillModels();
    [[nodiscard]] Preferences &preferences() const;
    [[nodiscard]] ai::ProviderRegistry &registry() const;

    ai::ConfiguredProviderStore &m_store;
    Preferences *m_preferences;
    ai::ProviderRegistry *m_registry;

    TranslationLanguage m_sourceLang;
    TranslationLanguage m_targetLang;
    bool m_useChatDefault = true;
    QString m_providerId;
    QString m_model;

    QComboBox *m_sourcePicker;
    QComboBox *m_targetPicker;
    QCheckBox *m_toggle;
    QWidget *m_usingRow;
    QLabel *m_using;
    QLabel *m_noProvider;
    QWidget *m_providerRow;
    QComboBox *m_providerPicker;
    QWidget *m_modelRow;
    QComboBox *m_modelPicker;
    bool m_filling = false;
};

} // namespace vesk
