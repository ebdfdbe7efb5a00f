#pragma once

// Stand-ins for the sub-models of a document tab whose areas are not built
// yet, under their real names, with the least the tab model and its views
// rely on; each holds its parent document model weakly and is owned by it:
//   SecurityViewModel       the parent; the document's passwords and
//                           permissions (none, everything allowed)
// The chat's model is the chat area's own (chat/ChatViewModel.h), the
// notes model the notes area's (documents/NotesViewModel.h), the
// read-aloud model the voice area's (voice/VoiceViewModel.h) and the
// translation model the translation area's
// (translation/TranslationViewModel.h), included here for the views that
// reach them through this header.
//
// installDocumentSubModels() installs the makers of all of them (the chat
// included) for every document model; the application state calls it when
// it is made. Main thread.

#include "documents/NotesViewModel.h"
#include "translation/TranslationViewModel.h"
#include "viewer/DocumentSecurity.h"
#include "voice/VoiceViewModel.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

namespace vesk {

class CatalogDatabase;
class DocumentViewModel;

void installDocumentSubModels();
// Sends `text` as its own message in the document's chat, keeping the
// composer's draft, chips, attachments and skill for later; false when there
// is no chat or an answer is still streaming (nothing sent).
bool sendInDocumentChat(DocumentViewModel &parent, const QString &text);

class SecurityViewModel final : public DocumentSecurity
{
    Q_OBJECT
public:
    explicit SecurityViewModel(DocumentViewModel *parent);
    [[nodiscard]] DocumentViewModel *parentModel() const;
    [[nodiscard]] const SecuritySettings &settings() const override { return m_settings; }
    void setSettings(const SecuritySettings &settings) override;

private:
    QPointer<QObject> m_parent;
    SecuritySettings m_settings;
};

} // namespace vesk
