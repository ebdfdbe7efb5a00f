#pragma once

// The AI tab: the configured providers (each opens its page), the
// add-provider sheet, the default chat provider and model with the model's
// facts, the extended-thinking budget, and the voice sections (the voice
// chat model, transcription and speech). A stack: the root form, then the
// pushed provider pages with a back control.
//
// The values are read when the page is built and edited in view state;
// the two voice keys (ElevenLabs, Fish Audio) are read from the keyring
// without waiting: the page shows at once with their rows saying they are
// being read, and fills them in when the answer comes. A key that could
// not be read is said so, its field takes no edit, and it is never written
// (so a stored key is never replaced by the empty text the page shows);
// likewise the providers while the store's first read is on its way.
// they are written when the page leaves (another tab, the window closing,
// quitting, its destruction), and then only the keys the page changed plus
// the keys not stored yet, so what another writer stored meanwhile (the
// chat panel's provider and model, the ElevenLabs page's voice) survives.
// The root form follows the store's configured set. Main thread.

#include "settings/AIProviderSettings.h"
#include "settings/views/AIPageServices.h"
#include "settings/views/SettingsPane.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace vesk {

class AddProviderSheet;
class AIProviderConfigView;

class AISettingsView final : public SettingsPane
{
    Q_OBJECT
public:
    // The delay between closing the sheet and pushing the picked page.
    static constexpr int kPushDelayMs = 300;

    explicit AISettingsView(AIPageServices services, QWidget *parent = nullptr);
    ~AISettingsView() override;

    // What pages pushed from now on are given.
    [[nodiscard]] AIPageServices &services() { return m_services; }

    [[nodiscard]] const QStringList &navigationPath() const { return m_path; }
    void push(const QString &providerId);
    // Back to the page below; the root form is drawn afresh.
    void pop();
    [[nodiscard]] AIProviderConfigView *topPage() const;

    void showAddProviderSheet();
    [[nodiscard]] AddProviderSheet *addProviderSheet() const;
    // The sheet's pick: the sheet closes, the page is pushed 0.3 s later.
    void selectFromSheet(const QString &id);

    [[nodiscard]] const ai_settings::AISettingsValues &values() const { return m_values; }
    // Where the page's reads of the two voice keys are.
    enum class KeyState { reading, read, unreadable };
    [[nodiscard]] KeyState elevenLabsKeyState() const { return m_elevenLabsKeyState; }
    [[nodiscard]] KeyState fishAudioKeyState() const { return m_fishKeyState; }
    [[nodiscard]] std::optional<QString> providerIdForModel(const QString &modelId) const;
    ai_settings::AISaveOutcome saveSettings();

protected:
    void paneWillDisappear() override;

private:
    void renderRoot();
    void readElevenLabsKey();
    void readFishAudioKey();
    // A section's line for a key not read (yet); false when it was read.
    bool addKeyStateHint(QVBoxLayout *rows, KeyState state);
    void takeStoredElevenLabsVoice();
    void buildProviders(QVBoxLayout *column);
    void buildChat(QVBoxLayout *column);
    void buildThinking(QVBoxLayout *column);
    void buildVoiceLLM(QVBoxLayout *column);
    void buildTranscribe(QVBoxLayout *column);
    void buildTextToSpeech(QVBoxLayout *column);
    // A speech service's picker and the rows of the service picked.
    void buildServiceSection(QVBoxLayout *column, const QString &title, const QString &name,
                             const QString &pickerName, QString *service, bool speech);
    void addServiceRows(QVBoxLayout *rows, const QString &rawProvider, bool speech);
    void addFishAudioFields(QVBoxLayout *rows);
    void addHint(QVBoxLayout *rows, const QString &text);
    [[nodiscard]] bool elevenLabsKeySet() const;
    [[nodiscard]] bool isConfigured(const QString &providerId) const;
    [[nodiscard]] QList<ai::ProviderInfo> configuredProviders() const;
    [[nodiscard]] ai::ProviderRegistry &registry() const;
    // A picker over the configured providers, or a provider's models.
    QComboBox *providerPicker(const QString &name, const QString &selected);
    // A "Provider" row whose change resets the model to the provider's
    // default; the form for the rows that follow.
    QFormLayout *addProviderChoice(QVBoxLayout *rows, const QString &name, QString *providerId, QString *model);
    QComboBox *modelPicker(const QString &name, const ai::ProviderInfo &provider, const QString &selected);

    AIPageServices m_services;
    ai_settings::AISettingsValues m_loaded;
    ai_settings::AISettingsValues m_values;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_rootHost = nullptr;
    QWidget *m_rootContent = nullptr;
    QStringList m_path;
    QList<QWidget *> m_pages;
    QPointer<AddProviderSheet> m_sheet;
    QList<QPointer<QLineEdit>> m_fishKeyFields;
    QList<QPointer<QLineEdit>> m_fishReferenceFields;
    // From the last answer of the keyring.
    bool m_elevenLabsKeySet = false;
    KeyState m_elevenLabsKeyState = KeyState::reading;
    KeyState m_fishKeyState = KeyState::reading;
    quint64 m_elevenLabsRead = 0; // the read whose answer counts
};

} // namespace vesk
