/*
 * Builds the AI settings page: a stack with a root form at the bottom and provider pages pushed
 * above it. The form's controls write into m_values, and a choice that affects other rows ends in
 * renderRoot(), which discards the form and builds it again from m_values. m_loaded holds the
 * values as last read or saved, so that saving can tell what was edited. The two voice keys are
 * read through callbacks, which draw the form again when they answer. Edits made here are saved
 * when the pane goes away, not while the user types.
 */
#include "settings/views/AISettingsView.h"

#include "settings/views/AIProviderConfigView.h"
#include "settings/views/AddProviderSheet.h"
#include "settings/views/ProviderDetailView.h"
#include "settings/views/SettingsForm.h"

#include "VeskAI/ConfiguredProviderStore.h"
#include "VeskAI/ProviderRegistry.h"
#include "VeskVoice/VoiceProviderType.h"
#include "ui/VeskStyle.h"
#include "ui/controls/ProviderIconView.h"
#include "ui/controls/Symbols.h"
#include "library/support/Preferences.h"
#include "voice/VoiceProviderSelection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

using namespace ai_settings;
using settings_form::symbolLabel;

namespace {

// Selects the option whose value is id; none when no option has it.
void selectPickerValue(QComboBox *picker, const QString &id) { picker->setCurrentIndex(picker->findData(id)); }


// A whole-row button: icon, title, space, green check mark.
QPushButton *providerRow(const QString &id, QWidget *icon, const QString &title, QWidget *parent)
{
    auto *row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("providerRow:") + id);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(30);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(10);
    // The callers make the icon without a parent; from here the row owns it and deletes it with
    // itself.
    icon->setParent(row);
    // Presses over the icon and the title land on the button, so the whole row acts as one target.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);
    auto *label = new QLabel(title, row);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"), style::systemGreen(), 12, row));
    return row;
}

QString voiceRawLabel(const QString &raw)
{
    const std::optional<voice::VoiceProviderType> type = fromRawValue<voice::VoiceProviderType>(raw);
    return type ? voice::displayName(*type) : raw;
}

} // namespace

AISettingsView::AISettingsView(AIPageServices services, QWidget *parent)
    : SettingsPane(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("aiSettings"));
    // Both copies start equal, so a page that is opened and left without an edit has no difference
    // to save.
    m_loaded = loadAISettingsWithoutKeys(Preferences::shared(), configuredProviders(), registry());
    m_values = m_loaded;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);
    // The host stays in the stack as long as the page lives; renderRoot() replaces only the
    // content inside it, so pop() can go back to the same widget however often the form was
    // rebuilt.
    m_rootHost = new QWidget(m_stack);
    m_rootHost->setObjectName(QStringLiteral("aiRoot"));
    auto *hostLayout = new QVBoxLayout(m_rootHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_rootHost);
    if (m_services.store)
        connect(m_services.store, &ai::ConfiguredProviderStore::changed, this, &AISettingsView::renderRoot);
    // The form is drawn before the key reads start, so the page does not wait for the keyring.
    // Each callback draws it again with its answer.
    renderRoot();
    readElevenLabsKey();
    readFishAudioKey();
}

void AISettingsView::readElevenLabsKey()
{
    // Each read takes a new number and its callback remembers it. If read 1 answers after read 2
    // was started by pop(), 1 is no longer the latest number and the old answer is dropped.
    const quint64 generation = ++m_elevenLabsRead;
    voice::readVoiceKeyLater(voice::VoiceProviderType::elevenLabs, this,
                             [this, generation](const voice::VoiceKeyReading &read) {
                                 if (generation != m_elevenLabsRead)
                                     return;
                                 using Outcome = voice::VoiceKeyReading::Outcome;
                                 // A key that is not stored still counts as read: the answer is
                                 // known, and it is that there is none. Only an unreadable one
                                 // leaves the question open.
                                 const KeyState state =
                                     read.outcome == Outcome::unreadable ? KeyState::unreadable : KeyState::read;
                                 // A stored but empty key is the same as no key, so neither the
                                 // provider row nor the voice fields appear for it.
                                 const bool set = read.outcome == Outcome::found && !read.text.isEmpty();
                                 // Rebuilding the form takes the focus from a field being edited,
                                 // so an answer that changes nothing draws nothing.
                                 if (state == m_elevenLabsKeyState && set == m_elevenLabsKeySet)
                                     return;
                                 m_elevenLabsKeyState = state;
                                 m_elevenLabsKeySet = set;
                                 renderRoot();
                             });
}

void AISettingsView::readFishAudioKey()
{
    // This read is started once, by the constructor, so it needs no generation number as the
    // ElevenLabs read does. With the page as context, it is tied to the page's lifetime.
    voice::readVoiceKeyLater(voice::VoiceProviderType::fishAudio, this, [this](const voice::VoiceKeyReading &read) {
        using Outcome = voice::VoiceKeyReading::Outcome;
        // The text in m_values is left alone here; saveSettings() puts the loaded value back over
        // it for as long as the state is not read.
        if (read.outcome == Outcome::unreadable) {
            m_fishKeyState = KeyState::unreadable;
        } else {
            // The key goes into both copies below. Put into m_values alone, it would look like an
            // edit and be written back on leaving.
            m_fishKeyState = KeyState::read;
            // The field took no edit while the key was read.
            m_loaded.fishAudioAPIKey = m_values.fishAudioAPIKey = read.text;
        }
        // Both outcomes need a new form: the state decides whether the key field can be edited and
        // which hint stands below it.
        renderRoot();
    });
}

AISettingsView::~AISettingsView()
{
    // Quitting with the tab shown still keeps the edits.
    disappear();
}

ai::ProviderRegistry &AISettingsView::registry() const
{
    return m_services.registry ? *m_services.registry : ai::ProviderRegistry::shared();
}

QList<ai::ProviderInfo> AISettingsView::configuredProviders() const
{
    // Without a store, or once it is destroyed, the page behaves as if no provider were configured
    // and shows its hints in place of the pickers.
    return m_services.store ? m_services.store->configuredProviders() : QList<ai::ProviderInfo>();
}

bool AISettingsView::isConfigured(const QString &providerId) const
{
    return m_services.store && m_services.store->configuredLLMProviderIds().contains(providerId);
}

bool AISettingsView::elevenLabsKeySet() const { return m_elevenLabsKeySet; }

std::optional<QString> AISettingsView::providerIdForModel(const QString &modelId) const
{
    return ai_settings::providerIdForModel(configuredProviders(), modelId);
}

void AISettingsView::paneWillDisappear()
{
    // The controls change only m_values, so this is where edits reach the preferences.
    const AISaveOutcome outcome = saveSettings();
    // The delayed message needs the application object as its context, so without one nothing is
    // shown.
    if (outcome.fishKeyRefused && QCoreApplication::instance()) {
        // The page is leaving: say it once it has gone.
        const AIPageServices services = m_services;
        // The page may be destroyed before this runs. The lambda therefore holds its own copy of
        // the services, uses the application as context and gives the box no parent; tied to the
        // page, the message would be lost with it.
        QTimer::singleShot(0, qApp, [services] {
            if (services.showAlert)
                services.showAlert(nullptr, keySaveFailedText);
            else
                QMessageBox::warning(nullptr, QString(), keySaveFailedText);
        });
    }
}

AISaveOutcome AISettingsView::saveSettings()
{
    // A key the keyring has not given is not the empty text shown: it stays.
    if (m_fishKeyState != KeyState::read)
        m_values.fishAudioAPIKey = m_loaded.fishAudioAPIKey;
    // This must come before the two copies are made equal, since the difference between them is
    // what counts as edited.
    AISaveOutcome outcome = saveAISettings(Preferences::shared(), m_loaded, m_values);
    // A second save writes only what changed after the first.
    m_loaded = m_values;
    return outcome;
}

// --- navigation ------------------------------------------------------------

void AISettingsView::push(const QString &providerId)
{
    // The page is a child of the stack and holds a back bar above the provider's view. The stack
    // switches to it, and the root form stays alive underneath.
    auto *page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("pushedPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 4);
    auto *back = new QToolButton(page);
    back->setObjectName(QStringLiteral("backButton"));
    back->setText(QStringLiteral("AI"));
    back->setIcon(symbols::icon(QStringLiteral("chevron.left"), style::accent(), 14));
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, &AISettingsView::pop);
    bar->addWidget(back);
    auto *config = new AIProviderConfigView(providerId, m_services, page);
    // An id that neither the registry nor the ElevenLabs page knows gets an empty title in place
    // of whatever name the detail view would give.
    const bool known = providerId == elevenLabsPageId || registry().provider(providerId);
    auto *title = new QLabel(known ? config->detail()->displayName() : QString(), page);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setFont(style::systemFont(13, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    bar->addWidget(title, 1);
    // An empty space as wide as the back button balances it, so the title is centred on the page
    // and not on the room left over.
    bar->addSpacing(back->sizeHint().width());
    column->addLayout(bar);
    column->addWidget(config, 1);
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    // m_pages and m_path grow and shrink together: the last entry of one is the widget for the
    // last provider id of the other.
    m_pages.append(page);
    m_path.append(providerId);
}

void AISettingsView::pop()
{
    // Taking the last entry of an empty list is not allowed, so a call with only the root form
    // showing must end here.
    if (m_pages.isEmpty())
        return;
    QWidget *page = m_pages.takeLast();
    m_path.removeLast();
    // The next page is chosen before the old one is removed; otherwise the stack would pick a page
    // to show by itself.
    m_stack->setCurrentWidget(m_pages.isEmpty() ? m_rootHost : m_pages.last());
    // Removing a page from the stack does not delete it and leaves it a child of the stack, hence
    // the hide and the deletion that follow.
    m_stack->removeWidget(page);
    page->hide();
    page->deleteLater(); // the back button's click is still running
    // The root is refreshed only when it is on top again. With two pages pushed, the first pop
    // shows the lower page and the second one does this work.
    if (m_pages.isEmpty()) {
        // The stored voice is taken over before the form is built, so the form already shows what
        // the ElevenLabs page saved.
        takeStoredElevenLabsVoice();
        renderRoot();
        readElevenLabsKey(); // the ElevenLabs page may have changed it
    }
}

void AISettingsView::takeStoredElevenLabsVoice()
{
    // The ElevenLabs page saves its voice and model itself. A value stored
    // since this page loaded is shown and kept as loaded, so leaving does
    // not write the old one back; an edit made here and not saved stays.
    const Preferences &prefs = Preferences::shared();
    // A voice id that was never stored counts as empty here, whatever stringValue() would answer
    // for it.
    const QString voiceId =
        prefs.hasStoredValue(prefkeys::elevenLabsVoiceId) ? prefs.stringValue(prefkeys::elevenLabsVoiceId) : QString();
    const QString modelId = prefs.elevenLabsTTSModelId();
    // The stored value is compared with the loaded one, not with the edited one. Loaded "a",
    // edited to "b" and still stored as "a": equal, so "b" stays. Stored as "c" meanwhile: both
    // copies become "c", and the edit gives way.
    if (voiceId != m_loaded.elevenLabsVoiceId)
        m_loaded.elevenLabsVoiceId = m_values.elevenLabsVoiceId = voiceId;
    if (modelId != m_loaded.elevenLabsTTSModelId)
        m_loaded.elevenLabsTTSModelId = m_values.elevenLabsTTSModelId = modelId;
}

AIProviderConfigView *AISettingsView::topPage() const
{
    // Null while the root form is showing. The view is a child of the pushed page, not the page
    // itself, so it has to be looked up.
    return m_pages.isEmpty() ? nullptr : m_pages.last()->findChild<AIProviderConfigView *>();
}

AddProviderSheet *AISettingsView::addProviderSheet() const { return m_sheet; }

void AISettingsView::showAddProviderSheet()
{
    // One sheet at a time: asking again while one is up changes nothing.
    if (m_sheet)
        return;
    m_sheet = new AddProviderSheet(m_services.store, [this](const QString &id) { selectFromSheet(id); }, this);
    // The sheet deletes itself when closed, so each opening makes a new one.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once; the choice comes back later through the callback given above.
    m_sheet->open();
}

void AISettingsView::selectFromSheet(const QString &id)
{
    if (m_sheet)
        m_sheet->close();
    // The push waits a moment so that the sheet can close first. With the page as context, the
    // timer does nothing if the page is destroyed in between.
    QTimer::singleShot(kPushDelayMs, this, [this, id] { push(id); });
}

// --- the root form ---------------------------------------------------------

void AISettingsView::renderRoot()
{
    // A new form starts at the top, so the old offset is carried over; otherwise each choice in a
    // picker would throw the user back to the first section.
    int scroll = 0;
    if (m_rootContent) {
        if (auto *area = m_rootContent->findChild<QScrollArea *>())
            scroll = area->verticalScrollBar()->value();
        // The old content lives until control returns to the event loop. Hidden, it takes no room
        // in the host's layout beside the new one.
        m_rootContent->hide();
        m_rootContent->deleteLater(); // a control of it may be the caller
    }
    // The old fields still exist at this point, so their pointers are not null yet. Left in the
    // lists, they would go on receiving text typed into the new ones.
    m_fishKeyFields.clear();
    m_fishReferenceFields.clear();
    // The builders use m_rootContent as the parent of what they create, so it has to be the new
    // widget before the first of them runs.
    m_rootContent = new QWidget(m_rootHost);
    m_rootHost->layout()->addWidget(m_rootContent);
    QVBoxLayout *column = settings_form::makeColumn(m_rootContent);
    buildProviders(column);
    buildChat(column);
    buildThinking(column);
    buildVoiceLLM(column);
    buildTranscribe(column);
    buildTextToSpeech(column);
    m_rootContent->show();
    if (auto *area = m_rootContent->findChild<QScrollArea *>()) {
        // The scroll bar limits a value to its range, and the range follows the size of the
        // content. Before the content has its size, an offset of 400 against a range ending at 0
        // would become 0.
        area->widget()->adjustSize();
        area->verticalScrollBar()->setValue(scroll);
    }
}

void AISettingsView::buildProviders(QVBoxLayout *column)
{
    QVBoxLayout *rows = settings_form::addStackSection(column, QStringLiteral("Providers"), QStringLiteral("providersSection"));
    rows->setSpacing(2);
    // Until the store's first read lands its empty set is not "none".
    if (m_services.store && !m_services.store->hasRead()) {
        // The notice stands above whatever rows follow, and the add button stays available during
        // the read. It goes when a later rebuild finds that the store has read.
        QLabel *reading = settings_form::caption(providersReadingText, m_rootContent);
        reading->setObjectName(QStringLiteral("providersReading"));
        rows->addWidget(reading);
    }
    for (const ai::ProviderInfo &provider : configuredProviders()) {
        auto *icon = new ProviderIconView(QStringLiteral("provider-") + provider.id,
                                          provider.isLocal ? QStringLiteral("desktopcomputer") : QStringLiteral("cpu"),
                                          24);
        QPushButton *row = providerRow(provider.id, icon, provider.displayName, m_rootContent);
        // The click comes long after the loop, so the handler gets its own copy of the id and not
        // the loop's reference.
        const QString id = provider.id;
        connect(row, &QPushButton::clicked, this, [this, id] { push(id); });
        rows->addWidget(row);
    }
    // ElevenLabs does not come from the store's list: its row depends on a key being set, and its
    // page has an id of its own.
    if (elevenLabsKeySet()) {
        auto *icon = new ProviderIconView(QStringLiteral("provider-elevenlabs"), QStringLiteral("cpu"), 24);
        QPushButton *row = providerRow(elevenLabsPageId, icon, QStringLiteral("ElevenLabs"), m_rootContent);
        connect(row, &QPushButton::clicked, this, [this] { push(elevenLabsPageId); });
        rows->addWidget(row);
    }
    auto *add = new QPushButton(m_rootContent);
    add->setObjectName(QStringLiteral("addProviderButton"));
    add->setFlat(true);
    add->setCursor(Qt::PointingHandCursor);
    add->setMinimumHeight(30);
    auto *layout = new QHBoxLayout(add);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(10);
    QLabel *plus = symbolLabel(QStringLiteral("plus.circle"), style::accent(), 16, add);
    // As wide as the 24 pixel provider icons, so the text lines up with the titles above.
    plus->setFixedSize(24, 24);
    plus->setAlignment(Qt::AlignCenter);
    layout->addWidget(plus);
    auto *text = new QLabel(QStringLiteral("Add Provider..."), add);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, style::accent());
    text->setPalette(palette);
    layout->addWidget(text);
    layout->addStretch(1);
    connect(add, &QPushButton::clicked, this, &AISettingsView::showAddProviderSheet);
    rows->addWidget(add);
}

QComboBox *AISettingsView::providerPicker(const QString &name, const QString &selected)
{
    auto *picker = new QComboBox(m_rootContent);
    picker->setObjectName(name);
    for (const ai::ProviderInfo &provider : configuredProviders())
        picker->addItem(provider.displayName, provider.id);
    // A selected id that is no longer configured is not found, findData() gives -1 and the picker
    // is blank. The value in m_values stays until the user picks another.
    selectPickerValue(picker, selected);
    return picker;
}

QFormLayout *AISettingsView::addProviderChoice(QVBoxLayout *rows, const QString &name, QString *providerId,
                                               QString *model)
{
    // providerId and model must point to members that outlive the form, as the handler below
    // writes through them later. The callers pass fields of m_values.
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    rows->addLayout(form);
    QComboBox *providers = providerPicker(name, *providerId);
    // activated comes only from the user's choice, so filling the picker and selecting its first
    // value write nothing back.
    connect(providers, &QComboBox::activated, this, [this, providers, providerId, model](int index) {
        const QString id = providers->itemData(index).toString();
        // Choosing the same provider again keeps the chosen model; without this it would fall back
        // to the default.
        if (id == *providerId)
            return;
        // Another provider starts at its default model.
        *providerId = id;
        // The new id is already in place, so the rebuild shows this provider's models. A provider
        // the registry does not know leaves the model empty.
        const std::optional<ai::ProviderInfo> provider = registry().provider(id);
        *model = provider ? provider->defaultModelId : QString();
        renderRoot();
    });
    form->addRow(QStringLiteral("Provider"), providers);
    return form;
}

QComboBox *AISettingsView::modelPicker(const QString &name, const ai::ProviderInfo &provider, const QString &selected)
{
    auto *picker = new QComboBox(m_rootContent);
    picker->setObjectName(name);
    for (const ai::ModelInfo &model : provider.models)
        picker->addItem(model.name, model.id);
    // A model id the provider does not list leaves the picker blank, and the stored id is kept.
    selectPickerValue(picker, selected);
    return picker;
}

void AISettingsView::buildChat(QVBoxLayout *column)
{
    QVBoxLayout *rows = settings_form::addStackSection(column, QStringLiteral("Chat"), QStringLiteral("chatSection"));
    // With no provider there is nothing to pick from. The chosen provider and model stay in
    // m_values and are not cleared.
    if (configuredProviders().isEmpty()) {
        rows->addWidget(settings_form::secondaryValue(QStringLiteral("Add a provider above to select a default LLM."),
                                                      m_rootContent));
        return;
    }
    QFormLayout *form = addProviderChoice(rows, QStringLiteral("chatProviderPicker"), &m_values.chatProviderId,
                                          &m_values.chatModel);
    // The models come from the registry, not from the configured list, so a chosen provider the
    // registry knows still shows its models when it is not configured.
    const std::optional<ai::ProviderInfo> provider = registry().provider(m_values.chatProviderId);
    if (!provider)
        return;
    QComboBox *models = modelPicker(QStringLiteral("chatModelPicker"), *provider, m_values.chatModel);
    connect(models, &QComboBox::activated, this, [this, models](int index) {
        m_values.chatModel = models->itemData(index).toString();
        // The facts below, the thinking section and the "Using" row of the voice section all
        // depend on the chat model, so the whole form is drawn again.
        renderRoot();
    });
    form->addRow(QStringLiteral("Model"), models);
    // The facts are those of the chosen model; if its id is not in the list, no fact rows are
    // added.
    for (const ai::ModelInfo &model : provider->models) {
        if (model.id != m_values.chatModel)
            continue;
        const auto fact = [this, form](const QString &label, const QString &value) {
            QLabel *text = settings_form::secondaryValue(value, m_rootContent);
            text->setObjectName(QStringLiteral("fact:") + label);
            form->addRow(label, text);
        };
        fact(QStringLiteral("Context Window"), formatTokenCount(model.contextWindow));
        fact(QStringLiteral("Max Output"), formatTokenCount(model.maxTokens));
        fact(QStringLiteral("Vision"), model.supportsVision ? QStringLiteral("Yes") : QStringLiteral("No"));
        fact(QStringLiteral("Reasoning"), model.reasoning ? QStringLiteral("Yes") : QStringLiteral("No"));
        break;
    }
}

void AISettingsView::buildThinking(QVBoxLayout *column)
{
    const std::optional<ai::ProviderInfo> provider = registry().provider(m_values.chatProviderId);
    if (!provider)
        return;
    // The section exists only while the chosen chat model can reason. The budget itself is kept
    // when the section is absent, so it is back when such a model is chosen again.
    const bool reasoning = std::any_of(provider->models.cbegin(), provider->models.cend(), [this](const auto &m) {
        return m.id == m_values.chatModel && m.reasoning;
    });
    if (!reasoning)
        return;
    QVBoxLayout *rows = settings_form::addStackSection(column, QStringLiteral("Extended Thinking"), QStringLiteral("thinkingSection"));
    QHBoxLayout *row = new QHBoxLayout;
    rows->addLayout(row);
    auto *label = new QLabel(m_rootContent);
    label->setObjectName(QStringLiteral("thinkingBudgetLabel"));
    // Steps change the label in place. A rebuild would replace the button under the pointer at
    // each click.
    const auto show = [this, label] {
        label->setText(QStringLiteral("Budget: ") + formatTokenCount(m_values.thinkingBudget) + QStringLiteral(" tokens"));
    };
    show();
    row->addWidget(label);
    row->addStretch(1);
    // A stepper over 1000 to 128000 by 1000; a stored value outside the
    // range is shown as it is until a step.
    static constexpr qint64 kMin = 1000, kMax = 128000, kStep = 1000;
    for (const auto &[text, name, delta] : {std::tuple{QStringLiteral("−"), QStringLiteral("thinkingBudgetDown"), -kStep},
                                            std::tuple{QStringLiteral("+"), QStringLiteral("thinkingBudgetUp"), kStep}}) {
        auto *step = new QToolButton(m_rootContent);
        step->setObjectName(name);
        step->setText(text);
        step->setFixedSize(22, 22);
        // The step size is copied into the handler, since the tuple it is bound to is gone when
        // the loop ends.
        connect(step, &QToolButton::clicked, this, [this, show, delta = delta] {
            // The sum is limited, not rounded: 128000 up stays 128000, 1500 down gives 1000, and a
            // stored 200000 goes to 128000 with either button.
            m_values.thinkingBudget = std::clamp(m_values.thinkingBudget + delta, kMin, kMax);
            show();
        });
        row->addWidget(step);
    }
    rows->addWidget(settings_form::caption(QStringLiteral("Token budget for model reasoning. Higher values allow deeper "
                                                          "thinking but increase latency and cost."),
                                           m_rootContent));
}

void AISettingsView::buildVoiceLLM(QVBoxLayout *column)
{
    QVBoxLayout *rows = settings_form::addStackSection(column, QStringLiteral("Voice Chat LLM"), QStringLiteral("voiceLLMSection"));
    auto *useDefault = new QCheckBox(QStringLiteral("Use Chat default"), m_rootContent);
    useDefault->setObjectName(QStringLiteral("useChatDefault"));
    useDefault->setChecked(m_values.voiceLLMUseChatDefault);
    // Connected after setChecked(), so showing the stored state does not start another rebuild
    // from within this one.
    connect(useDefault, &QCheckBox::toggled, this, [this](bool on) {
        m_values.voiceLLMUseChatDefault = on;
        // The switch decides between a single line of text and two pickers, so the section has to
        // be built anew.
        renderRoot();
    });
    rows->addWidget(useDefault);
    if (m_values.voiceLLMUseChatDefault) {
        const std::optional<ai::ProviderInfo> provider = registry().provider(m_values.chatProviderId);
        // The id stands in for the name when the provider or the model is not known; an unknown
        // provider "x" with model "y" reads "x / y".
        QString modelText = m_values.chatModel;
        if (provider)
            for (const ai::ModelInfo &model : provider->models)
                if (model.id == m_values.chatModel) {
                    modelText = model.name;
                    break;
                }
        auto *form = new QFormLayout;
        QLabel *using_ = settings_form::secondaryValue(
            (provider ? provider->displayName : m_values.chatProviderId) + QStringLiteral(" / ") + modelText,
            m_rootContent);
        using_->setObjectName(QStringLiteral("usingRow"));
        form->addRow(settings_form::secondaryValue(QStringLiteral("Using"), m_rootContent), using_);
        rows->addLayout(form);
        // The voice section's own provider and model stay in m_values unseen and return when the
        // box is unticked.
        return;
    }
    if (configuredProviders().isEmpty()) {
        rows->addWidget(
            settings_form::secondaryValue(QStringLiteral("Add a provider above to select a model."), m_rootContent));
        return;
    }
    QFormLayout *form = addProviderChoice(rows, QStringLiteral("voiceProviderPicker"), &m_values.voiceLLMProviderId,
                                          &m_values.voiceLLMModel);
    if (const std::optional<ai::ProviderInfo> provider = registry().provider(m_values.voiceLLMProviderId)) {
        QComboBox *models = modelPicker(QStringLiteral("voiceModelPicker"), *provider, m_values.voiceLLMModel);
        // No other row depends on the voice model, so this choice needs no rebuild, unlike the
        // chat model's.
        connect(models, &QComboBox::activated, this,
                [this, models](int index) { m_values.voiceLLMModel = models->itemData(index).toString(); });
        form->addRow(QStringLiteral("Model"), models);
    }
}

static QComboBox *servicePicker(const QString &name, const QString &selected, QWidget *parent)
{
    auto *picker = new QComboBox(parent);
    picker->setObjectName(name);
    // The name is for the user, while the raw value travels as the item's data and is what
    // m_values stores.
    for (voice::VoiceProviderType type : allCases<voice::VoiceProviderType>())
        picker->addItem(voice::displayName(type), toRawValue(type));
    selectPickerValue(picker, selected);
    return picker;
}

void AISettingsView::buildServiceSection(QVBoxLayout *column, const QString &title, const QString &name,
                                         const QString &pickerName, QString *service, bool speech)
{
    // Transcribing and speaking share this section. They differ in the setting that service points
    // to and in speech, which adds the voice rows and the note.
    QVBoxLayout *rows = settings_form::addStackSection(column, title, name);
    auto *form = new QFormLayout;
    rows->addLayout(form);
    QComboBox *picker = servicePicker(pickerName, *service, m_rootContent);
    connect(picker, &QComboBox::activated, this, [this, picker, service](int index) {
        *service = picker->itemData(index).toString();
        // The rows below belong to the chosen service, so another choice needs the form built
        // again.
        renderRoot();
    });
    form->addRow(QStringLiteral("Provider"), picker);
    addServiceRows(rows, *service, speech);
    if (speech) {
        QLabel *note = settings_form::caption(referenceVoiceNoteText, m_rootContent);
        note->setObjectName(QStringLiteral("referenceVoiceNote"));
        rows->addWidget(note);
    }
}

void AISettingsView::buildTranscribe(QVBoxLayout *column)
{
    buildServiceSection(column, QStringLiteral("Transcribe"), QStringLiteral("transcribeSection"),
                        QStringLiteral("sttProviderPicker"), &m_values.sttProvider, false);
}

void AISettingsView::buildTextToSpeech(QVBoxLayout *column)
{
    buildServiceSection(column, QStringLiteral("Text-to-Speech"), QStringLiteral("ttsSection"),
                        QStringLiteral("ttsProviderPicker"), &m_values.ttsProvider, true);
}

void AISettingsView::addHint(QVBoxLayout *rows, const QString &text)
{
    // The icon and the text share one widget, so a hint is a single row in its section.
    auto *hint = new QWidget(m_rootContent);
    hint->setObjectName(QStringLiteral("hint"));
    auto *row = new QHBoxLayout(hint);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle"), style::secondaryText(), 12, hint));
    QLabel *label = settings_form::caption(text, hint);
    label->setObjectName(QStringLiteral("hintText"));
    row->addWidget(label, 1);
    rows->addWidget(hint);
}

void AISettingsView::addServiceRows(QVBoxLayout *rows, const QString &rawProvider, bool speech)
{
    // A stored value that names no known service gets the ElevenLabs rows, so the switch below
    // always has a case to take.
    const voice::VoiceProviderType type =
        fromRawValue<voice::VoiceProviderType>(rawProvider).value_or(voice::VoiceProviderType::elevenLabs);
    const QString openAIHint = QStringLiteral("Add an OpenAI provider in Providers above; its API key is reused here.");
    const QString geminiHint =
        QStringLiteral("Add a Google Gemini provider in Providers above; its API key is reused here.");
    switch (type) {
    case voice::VoiceProviderType::elevenLabs: {
        // The state comes first: until the key is read, "not set" means nothing, and asking the
        // user to add ElevenLabs could be wrong.
        if (addKeyStateHint(rows, m_elevenLabsKeyState))
            return;
        if (!elevenLabsKeySet()) {
            addHint(rows, QStringLiteral("Add ElevenLabs in Providers above to use it."));
            return;
        }
        // Transcribing needs only the key; the voice and the model concern speech alone.
        if (!speech)
            return;
        auto *form = new QFormLayout;
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        rows->addLayout(form);
        auto *voiceId = new QLineEdit(m_values.elevenLabsVoiceId, m_rootContent);
        voiceId->setObjectName(QStringLiteral("voiceIdField"));
        // Each keystroke goes into m_values without a rebuild, which would destroy the field while
        // the user types in it.
        connect(voiceId, &QLineEdit::textChanged, this, [this](const QString &text) { m_values.elevenLabsVoiceId = text; });
        form->addRow(QStringLiteral("Voice ID"), voiceId);
        auto *models = new QComboBox(m_rootContent);
        models->setObjectName(QStringLiteral("ttsModelPicker"));
        for (const auto &[label, id] : elevenLabsModels())
            models->addItem(label, id);
        selectPickerValue(models, m_values.elevenLabsTTSModelId);
        connect(models, &QComboBox::activated, this,
                [this, models](int index) { m_values.elevenLabsTTSModelId = models->itemData(index).toString(); });
        form->addRow(QStringLiteral("TTS Model"), models);
        return;
    }
    case voice::VoiceProviderType::openAI: {
        if (speech) {
            auto *form = new QFormLayout;
            rows->addLayout(form);
            auto *voices = new QComboBox(m_rootContent);
            voices->setObjectName(QStringLiteral("openAIVoicePicker"));
            // The user sees the capitalised name, but the item's data keeps the name as listed,
            // and that is what is stored and looked up.
            for (const QString &name : openAIVoices())
                voices->addItem(capitalised(name), name);
            selectPickerValue(voices, m_values.openAITTSVoice);
            connect(voices, &QComboBox::activated, this,
                    [this, voices](int index) { m_values.openAITTSVoice = voices->itemData(index).toString(); });
            form->addRow(QStringLiteral("Voice"), voices);
        }
        // The voice can be chosen before the provider is there; the hint only tells what is still
        // needed.
        if (!isConfigured(QStringLiteral("openai")))
            addHint(rows, openAIHint);
        return;
    }
    case voice::VoiceProviderType::gemini: {
        if (speech) {
            auto *form = new QFormLayout;
            rows->addLayout(form);
            auto *voices = new QComboBox(m_rootContent);
            voices->setObjectName(QStringLiteral("geminiVoicePicker"));
            for (const QString &name : geminiVoices())
                voices->addItem(name, name);
            selectPickerValue(voices, m_values.geminiTTSVoice);
            connect(voices, &QComboBox::activated, this,
                    [this, voices](int index) { m_values.geminiTTSVoice = voices->itemData(index).toString(); });
            form->addRow(QStringLiteral("Voice"), voices);
        }
        // The voice service is called gemini, but the provider whose key it uses is configured
        // under the id "google".
        if (!isConfigured(QStringLiteral("google")))
            addHint(rows, geminiHint);
        return;
    }
    // Fish Audio has its key field right here, so it needs no hint about the provider list above.
    case voice::VoiceProviderType::fishAudio: addFishAudioFields(rows); return;
    }
}

bool AISettingsView::addKeyStateHint(QVBoxLayout *rows, KeyState state)
{
    // True means a hint was added and the caller should show nothing more, as the key is still
    // being read or could not be.
    if (state == KeyState::read)
        return false;
    addHint(rows, state == KeyState::reading ? keyReadingText : keyUnreadableText);
    return true;
}

void AISettingsView::addFishAudioFields(QVBoxLayout *rows)
{
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    rows->addLayout(form);
    auto *key = new QLineEdit(m_values.fishAudioAPIKey, m_rootContent);
    key->setObjectName(QStringLiteral("fishAudioKeyField"));
    key->setEchoMode(QLineEdit::Password);
    auto *reference = new QLineEdit(m_values.fishAudioReferenceId, m_rootContent);
    reference->setObjectName(QStringLiteral("fishAudioReferenceField"));
    // With Fish Audio chosen for both transcribing and speech, this runs twice in one rebuild and
    // each list holds two fields.
    m_fishKeyFields.append(key);
    m_fishReferenceFields.append(reference);
    // Both sections may show the fields; they edit the same values.
    const auto follow = [this](QLineEdit *field, QString *value, QList<QPointer<QLineEdit>> *all) {
        // The handler keeps pointers to the value and to the list, both members of the page. As
        // the list is looked through at each edit, the first section's field also reaches the
        // second's, which is built after it.
        connect(field, &QLineEdit::textChanged, this, [field, value, all](const QString &text) {
            *value = text;
            for (const QPointer<QLineEdit> &other : std::as_const(*all))
                if (other && other != field) {
                    // Without the blocker, the other field would answer with its own change and
                    // set the text here again, moving the cursor to the end while the user types.
                    // Nothing is lost by it, as the shared value is already written.
                    const QSignalBlocker blocker(other);
                    other->setText(text);
                }
        });
    };
    // Not read (yet): nothing to edit, and nothing typed replaces the
    // stored key unseen.
    if (m_fishKeyState != KeyState::read) {
        // Only the key waits for the keyring; the reference id can be edited at once.
        key->setEnabled(false);
        key->setPlaceholderText(m_fishKeyState == KeyState::reading ? keyReadingText : QString());
    }
    // Connected after the fields have their first text, so building the form does not count as an
    // edit.
    follow(key, &m_values.fishAudioAPIKey, &m_fishKeyFields);
    follow(reference, &m_values.fishAudioReferenceId, &m_fishReferenceFields);
    form->addRow(QStringLiteral("Fish Audio API Key"), key);
    form->addRow(QStringLiteral("Voice Reference ID (optional)"), reference);
    // While the key is being read the placeholder says so; only a failed read gets a row of its
    // own.
    if (m_fishKeyState == KeyState::unreadable)
        addHint(rows, keyUnreadableText);
}

} // namespace vesk
