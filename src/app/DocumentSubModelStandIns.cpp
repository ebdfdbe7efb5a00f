#include "app/DocumentSubModelStandIns.h"

#include "chat/ChatViewModel.h"
#include "library/catalog/CatalogDatabase.h"
#include "viewer/DocumentSubModels.h"
#include "viewer/DocumentViewModel.h"


namespace vesk {

void installDocumentSubModels()
{
    DocumentSubModelMakers makers;
    makers.chat = [](DocumentViewModel &parent) { return ChatViewModel::makeForDocument(parent); };
    makers.notes = [](DocumentViewModel &parent) {
        std::optional<NoteService> service;
        if (CatalogDatabase *database = parent.database())
            service.emplace(*database);
        return new NotesViewModel(&parent, service, parent.itemStorageKey());
    };
    makers.voice = [](DocumentViewModel &owner) { return new VoiceViewModel(&owner); };
    makers.translation = [](DocumentViewModel &parent) { return new TranslationViewModel(&parent); };
    makers.security = [](DocumentViewModel &parent) { return new SecurityViewModel(&parent); };
    installDocumentSubModelMakers(std::move(makers));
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

void TranslationViewModel::translate() { emit translationRequested(m_sourceText); }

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
