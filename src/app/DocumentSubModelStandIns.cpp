#include "app/DocumentSubModelStandIns.h"

#include "chat/ChatViewModel.h"
#include "viewer/DocumentSubModels.h"
#include "viewer/DocumentViewModel.h"

namespace vesk {

void installDocumentSubModels()
{
    DocumentSubModelMakers makers;
    makers.chat = [](DocumentViewModel &parent) { return ChatViewModel::makeForDocument(parent); };
    makers.notes = [](DocumentViewModel &parent) {
        return new NotesViewModel(&parent, parent.database(), parent.itemStorageKey());
    };
    makers.voice = [](DocumentViewModel &owner) { return new VoiceViewModel(&owner); };
    makers.translation = [](DocumentViewModel &parent) { return new TranslationViewModel(&parent); };
    makers.accessibility = [](DocumentViewModel &parent) { return new AccessibilityViewModel(&parent); };
    makers.runAccessibilityCheck = [](AccessibilityViewModel &model) {
        QCoro::connect(model.runCheck(), &model, [] {});
    };
    makers.security = [](DocumentViewModel &parent) { return new SecurityViewModel(&parent); };
    installDocumentSubModelMakers(std::move(makers));
}

NotesViewModel::NotesViewModel(DocumentViewModel *parent, CatalogDatabase *database, std::optional<QString> storageKey)
    : QObject(parent), m_parent(parent), m_database(database), m_storageKey(std::move(storageKey))
{
}

DocumentViewModel *NotesViewModel::parentModel() const { return static_cast<DocumentViewModel *>(m_parent.data()); }

void NotesViewModel::setEditorContent(const QString &text)
{
    if (text == m_editorContent)
        return;
    m_editorContent = text;
    emit editorContentChanged();
}

void VoiceViewModel::speak(const QString &) { stop(); }

void VoiceViewModel::stop()
{
    if (!m_speaking)
        return;
    m_speaking = false;
    emit isSpeakingChanged();
}

TranslationViewModel::TranslationViewModel(DocumentViewModel *parent) : QObject(parent), m_parent(parent) {}

DocumentViewModel *TranslationViewModel::parentModel() const
{
    return static_cast<DocumentViewModel *>(m_parent.data());
}

void TranslationViewModel::setSourceText(const QString &text)
{
    if (text == m_sourceText)
        return;
    m_sourceText = text;
    emit sourceTextChanged();
}

AccessibilityViewModel::AccessibilityViewModel(DocumentViewModel *parent) : QObject(parent), m_parent(parent) {}

DocumentViewModel *AccessibilityViewModel::parentModel() const
{
    return static_cast<DocumentViewModel *>(m_parent.data());
}

QCoro::Task<void> AccessibilityViewModel::runCheck() { co_return; }

SecurityViewModel::SecurityViewModel(DocumentViewModel *parent) : DocumentSecurity(parent), m_parent(parent) {}

DocumentViewModel *SecurityViewModel::parentModel() const { return static_cast<DocumentViewModel *>(m_parent.data()); }

void SecurityViewModel::setSettings(const SecuritySettings &settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    emit settingsChanged();
}

} // namespace vesk
